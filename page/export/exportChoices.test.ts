import { describe, expect, it } from 'vitest';

import { exportBaseName, framesToExport, playRangeUsable, shownFps } from './exportChoices';
import { pictureName } from './pictures';

describe('the frames an export writes', () => {
  it.each([
    ['off', { on: false, from: 2, to: 5 }, 10, false, { from: 0, to: 9 }],
    ['ending before it starts', { on: true, from: 6, to: 5 }, 10, false, { from: 0, to: 9 }],
    ['starting after the last frame', { on: true, from: 10, to: 12 }, 10, false, { from: 0, to: 9 }],
    ['inside the animation', { on: true, from: 2, to: 5 }, 10, true, { from: 2, to: 5 }],
    ['ending beyond the last frame, cut there', { on: true, from: 7, to: 40 }, 10, true, { from: 7, to: 9 }],
    ['one frame', { on: true, from: 3, to: 3 }, 10, true, { from: 3, to: 3 }],
  ])('a play range %s', (_, loop, length, usable, range) => {
    expect(playRangeUsable(loop, length)).toBe(usable);
    expect(framesToExport(true, loop, length)).toEqual(range);
    expect(framesToExport(false, loop, length)).toEqual({ from: 0, to: length - 1 });
  });
});

describe('what the dialog shows', () => {
  it.each([
    [{ num: 24, den: 1 }, '24'],
    [{ num: 30000, den: 1001 }, '29.97'],
    [{ num: 24000, den: 1001 }, '23.976'],
    [{ num: 25, den: 2 }, '12.5'],
  ])('frames per second %j read %s', (fps, text) => {
    expect(shownFps(fps)).toBe(text);
  });

  it.each([
    ['Untitled', 'Untitled'],
    ['Walk.KIVO', 'Walk'],
    ['walk.kivo', 'walk'],
    ['walk.kivo.kivo', 'walk.kivo'],
    ['walk.kivos', 'walk.kivos'],
  ])('the drawing %s is offered as %s', (name, base) => {
    expect(exportBaseName(name)).toBe(base);
  });
});

describe('picture names of a sequence', () => {
  it.each([
    [1, 12, '/f/walk_0001.png'],
    [12, 12, '/f/walk_0012.png'],
    [1, 10_000, '/f/walk_00001.png'],
    [10_000, 10_000, '/f/walk_10000.png'],
    [7, 9999, '/f/walk_0007.png'],
  ])('picture %i of %i is %s', (n, count, name) => {
    expect(pictureName('/f', 'walk_', n, count)).toBe(name);
  });
});
