import { describe, expect, it } from 'vitest';

import { MAX_SIZE, MIN_SIZE, positionOf, SLIDER_STEPS, sizeAt } from './sizeScale';

describe('the brush size slider', () => {
  it('runs from the smallest size to the largest', () => {
    expect(sizeAt(0)).toBe(MIN_SIZE);
    expect(sizeAt(SLIDER_STEPS)).toBe(MAX_SIZE);
    expect(positionOf(MIN_SIZE)).toBe(0);
    expect(positionOf(MAX_SIZE)).toBe(SLIDER_STEPS);
  });

  it('shows every whole size at a position that gives it back', () => {
    for (let size = MIN_SIZE; size <= MAX_SIZE; size++) expect(sizeAt(positionOf(size))).toBe(size);
  });

  it('grows geometrically: the line-art sizes up to 10 take over two fifths of the slider', () => {
    expect(positionOf(10)).toBeGreaterThan(0.4 * SLIDER_STEPS);
    // Doubling the size takes the same stretch of slider wherever it starts (to a position).
    expect(Math.abs(positionOf(20) - positionOf(10) - (positionOf(200) - positionOf(100)))).toBeLessThanOrEqual(1);
  });

  it('keeps sizes outside the range at its ends', () => {
    expect(positionOf(0)).toBe(0);
    expect(positionOf(500)).toBe(SLIDER_STEPS);
    expect(sizeAt(-5)).toBe(MIN_SIZE);
    expect(sizeAt(SLIDER_STEPS * 2)).toBe(MAX_SIZE);
  });
});
