import { describe, expect, it } from 'vitest';

import { stepFrame } from './stepFrame';

const off = { on: false, from: 0, to: 0 };

describe('stepFrame', () => {
  it.each([
    [0, 0, 10, off, 0],
    [0, 9, 10, off, 9],
    [0, 10, 10, off, 0],
    [4, 7, 10, off, 1],
    [3, 2.9, 10, off, 5],
    [0, 5, 1, off, 0],
    [12, 0, 10, off, 0],
    [2, 0, 10, { on: true, from: 2, to: 4 }, 2],
    [2, 3, 10, { on: true, from: 2, to: 4 }, 2],
    [3, 1, 10, { on: true, from: 2, to: 4 }, 4],
    [3, 2, 10, { on: true, from: 2, to: 4 }, 2],
    [0, 0, 10, { on: true, from: 2, to: 4 }, 2],
    [8, 1, 10, { on: true, from: 2, to: 4 }, 3],
    [5, 7, 10, { on: true, from: 5, to: 5 }, 5],
    [3, 1, 10, { on: true, from: 4, to: 2 }, 4],
  ])('from %i after %d frames in %i frames with loop %o shows %i', (start, elapsed, length, loop, frame) => {
    expect(stepFrame(start, elapsed, length, loop)).toBe(frame);
  });

  it('may run past the timeline inside a loop range', () => {
    expect(stepFrame(0, 25, 10, { on: true, from: 20, to: 30 })).toBe(23);
  });
});
