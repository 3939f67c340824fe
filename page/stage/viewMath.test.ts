import { describe, expect, it } from 'vitest';

import { FIT_MARGIN, fitView, toDocument, toScreen, wheelFactor, zoomAround } from './viewMath';

describe('the Stage view', () => {
  const view = { x: 30, y: -10, zoom: 2, turn: 0.3 };

  it('maps document points to the screen and back', () => {
    const [sx, sy] = toScreen(view, 12, 34);
    const [x, y] = toDocument(view, sx, sy);
    expect(x).toBeCloseTo(12);
    expect(y).toBeCloseTo(34);
  });

  it('zooms about the pointer: the point under it stays put', () => {
    const before = toDocument(view, 200, 150);
    const zoomed = zoomAround(view, 200, 150, 1.7);
    expect(zoomed.zoom).toBeCloseTo(3.4);
    const after = toDocument(zoomed, 200, 150);
    expect(after[0]).toBeCloseTo(before[0]);
    expect(after[1]).toBeCloseTo(before[1]);
  });

  it('fits the page centred inside the margin', () => {
    const fitted = fitView(1000, 600, 1920, 1080);
    expect(fitted.zoom).toBeCloseTo(Math.min((1000 - 2 * FIT_MARGIN) / 1920, (600 - 2 * FIT_MARGIN) / 1080));
    const [left, top] = toScreen(fitted, 0, 0);
    const [right, bottom] = toScreen(fitted, 1920, 1080);
    expect(left + right).toBeCloseTo(1000);
    expect(top + bottom).toBeCloseTo(600);
    expect(Math.min(left, top)).toBeGreaterThanOrEqual(FIT_MARGIN - 1e-9);
  });

  it('zooms in for a wheel turned away, out for one turned back', () => {
    expect(wheelFactor(-100, 0)).toBeGreaterThan(1);
    expect(wheelFactor(3, 1)).toBeLessThan(1);
    expect(wheelFactor(100, 0) * wheelFactor(-100, 0)).toBeCloseTo(1);
  });
});
