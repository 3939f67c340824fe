import { describe, expect, it } from 'vitest';

import { segmentDistance } from './pathDistance';

describe('segment distance', () => {
  it.each([
    ['crossing', [0, 0, 10, 10, 0, 10, 10, 0], 0],
    ['parallel', [0, 0, 10, 0, 0, 3, 10, 3], 3],
    ['end to end', [0, 0, 1, 0, 4, 4, 5, 4], 5],
    ['a point and a segment', [5, 2, 5, 2, 0, 0, 10, 0], 2],
  ])('%s', (_name, c, expected) => {
    expect(segmentDistance(...(c as [number, number, number, number, number, number, number, number]))).toBeCloseTo(expected as number);
  });
});
