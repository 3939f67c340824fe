import { describe, expect, it } from 'vitest';

import type { Element, Shape } from '../model/types';
import { closedLoopAround, fillShape, insidePolygon, strokeLoops, withFillUnderLines } from './fill';
import { stroke } from './testing/strokes';

const square = (id: string, x: number, y: number, size: number, width = 2) =>
  stroke(id, [x, y, x + size, y, x + size, y + size, x, y + size, x, y + 0.5], width);

describe('the fill inside test', () => {
  it('tells inside from outside of a polygon, concave ones too', () => {
    const ell = [0, 0, 20, 0, 20, 10, 10, 10, 10, 20, 0, 20];
    expect(insidePolygon(ell, 5, 5)).toBe(true);
    expect(insidePolygon(ell, 15, 5)).toBe(true);
    expect(insidePolygon(ell, 15, 15)).toBe(false);
    expect(insidePolygon(ell, -1, 5)).toBe(false);
  });

  // A hand-drawn loop that overshoots its start: the last segment crosses the first at (10, 10).
  const overshoot = stroke('overshoot', [0, 10, 50, 10, 50, 50, 10, 50, 10, 0], 2);
  // A figure eight: the second pass through the middle crosses the first at (20, 10) and the
  // way back at about (19.5, 10.2).
  const figureEight = stroke('eight', [0, 0, 40, 20, 40, 0, 0, 20, 0, 0, 20, 10.5], 2);

  it.each([
    ['ends that meet', square('a', 0, 0, 50), [2500]],
    ['ends three line widths apart', stroke('near', [0, 0, 50, 0, 50, 50, 0, 50, 0, 6], 2), [2500]],
    ['ends further apart than three widths', stroke('open', [0, 0, 50, 0, 50, 50, 0, 50, 0, 20], 2), []],
    ['a wider line reaches further', stroke('wide', [0, 0, 50, 0, 50, 50, 0, 50, 0, 20], 2, 4), [2500]],
    ['a line that overshoots its start', overshoot, [1600]],
    ['a line back over itself', stroke('line', [0, 0, 10, 0, 0, 0], 2), []],
    ['a single dot', stroke('dot', [5, 5], 2), []],
  ])('finds the regions a stroke closes: %s', (_name, s, areas) => {
    expect(strokeLoops(s).map((loop) => Math.round(loop.extent))).toEqual(areas);
  });

  it('keeps the crossing point as the corner of a self-crossing loop', () => {
    const [loop] = strokeLoops(overshoot);
    expect(Array.from(loop!.ring)).toEqual([10, 10, 50, 10, 50, 50, 10, 50]);
  });

  it('finds the innermost closed region around the click, and none outside', () => {
    const outer = square('outer', 0, 0, 100);
    const inner = square('inner', 40, 40, 20);
    const elements: Element[] = [outer, inner, stroke('open', [0, 0, 200, 200])];
    expect(closedLoopAround(elements, 50, 50)?.extent).toBe(400);
    expect(closedLoopAround(elements, 10, 10)?.extent).toBe(10000);
    expect(closedLoopAround(elements, 150, 150)).toBeNull();
    expect(closedLoopAround([overshoot], 30, 30)?.extent).toBe(1600);
    expect(closedLoopAround([overshoot], 5, 5)).toBeNull();
  });

  it('tells the two loops of a figure eight apart', () => {
    const left = closedLoopAround([figureEight], 5, 10);
    const right = closedLoopAround([figureEight], 35, 10);
    expect(left).not.toBeNull();
    expect(right).not.toBeNull();
    expect(insidePolygon(left!.ring, 35, 10)).toBe(false);
    expect(insidePolygon(right!.ring, 5, 10)).toBe(false);
  });

  it('lays the fill under the lines, above earlier fills', () => {
    const outline = square('outline', 0, 0, 10);
    const old: Shape = { type: 'shape', id: 'old', rings: [new Float32Array([0, 0, 1, 0, 1, 1])], style: { color: '#00ff00ff' } };
    const fill = fillShape(strokeLoops(outline)[0]!, '#ff0000ff', 'fill');
    expect(fill.style.color).toBe('#ff0000ff');
    expect(Array.from(fill.rings[0]!).slice(0, 4)).toEqual([0, 0, 10, 0]);
    expect(withFillUnderLines([old, outline], fill).map((e) => e.id)).toEqual(['old', 'fill', 'outline']);
    expect(withFillUnderLines([], fill).map((e) => e.id)).toEqual(['fill']);
  });
});
