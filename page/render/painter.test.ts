import { describe, expect, it } from 'vitest';

import { MOST_SQUASH_STEPS, squashSteps } from './painter';

const m = (a: number, b: number, c: number, d: number) => ({ a, b, c, d, tx: 0, ty: 0 });

describe('squashSteps', () => {
  // On a 2 × 2 canvas clip space is one device pixel a unit.
  it.each([
    ['the identity', m(1, 0, 0, 1), 0],
    ['a uniform scale, turned and mirrored', m(0, -3, -3, 0), 0],
    ['a slight squash', m(1.1, 0, 0, 1), 1],
    ['two to one', m(2, 0, 0, 1), 1],
    ['four to one, the mean scale kept', m(2, 0, 0, 0.5), 2],
    ['sixteen to one', m(4, 0, 0, 0.25), 4],
    ['a shear', m(1, 0, 1, 1), 2],
    ['a flattening', m(1, 0, 0, 0), 0],
    ['all but a flattening', m(100, 0, 0, 0.01), MOST_SQUASH_STEPS],
  ])('%s', (_, matrix, steps) => {
    expect(squashSteps(matrix, 2, 2)).toBe(steps);
  });

  it('is at least the square root of the two scales’ ratio', () => {
    // 2^(k/2) ≥ mean scale / smallest scale, which the fringe grows by.
    for (const [a, d] of [[3, 1], [1, 5], [7, 0.5], [1.0001, 1]] as const) expect(2 ** (squashSteps(m(a, 0, 0, d), 2, 2) / 2)).toBeGreaterThanOrEqual(Math.sqrt(Math.max(a, d) / Math.min(a, d)) - 1e-12);
  });
});
