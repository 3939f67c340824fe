import { describe, expect, it } from 'vitest';

import type { Element, Shape } from '../model/types';
import { closedStrokeAround, fillShape, insidePolygon, strokeCloses, withFillUnderLines } from './fill';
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

  it('takes a stroke as closed when its ends meet within its width or the gap', () => {
    expect(strokeCloses(square('a', 0, 0, 50), 1)).toBe(true);
    const open = stroke('open', [0, 0, 50, 0, 50, 50, 0, 50, 0, 20], 2);
    expect(strokeCloses(open, 4)).toBe(false);
    expect(strokeCloses(open, 30)).toBe(true);
    expect(strokeCloses(stroke('line', [0, 0, 10, 0, 0, 0], 2), 4)).toBe(false);
  });

  it('finds the innermost closed stroke around the click, and none outside', () => {
    const outer = square('outer', 0, 0, 100);
    const inner = square('inner', 40, 40, 20);
    const elements: Element[] = [outer, inner, stroke('open', [0, 0, 200, 200])];
    expect(closedStrokeAround(elements, 50, 50, 2)?.id).toBe('inner');
    expect(closedStrokeAround(elements, 10, 10, 2)?.id).toBe('outer');
    expect(closedStrokeAround(elements, 150, 150, 2)).toBeNull();
  });

  it('lays the fill under the lines, above earlier fills', () => {
    const outline = square('outline', 0, 0, 10);
    const old: Shape = { type: 'shape', id: 'old', rings: [new Float32Array([0, 0, 1, 0, 1, 1])], style: { color: '#00ff00ff' } };
    const fill = fillShape(outline, '#ff0000ff', 'fill');
    expect(fill.style.color).toBe('#ff0000ff');
    expect(Array.from(fill.rings[0]!).slice(0, 4)).toEqual([0, 0, 10, 0]);
    expect(withFillUnderLines([old, outline], fill).map((e) => e.id)).toEqual(['old', 'fill', 'outline']);
    expect(withFillUnderLines([], fill).map((e) => e.id)).toEqual(['fill']);
  });
});
