// The fill tool's inside test: a click inside a closed stroke fills the area that the stroke
// bounds with a shape of the fill colour, laid under the lines.
import { SAMPLE_STRIDE } from '../geometry/strokeMesh';
import type { Colour, Element, Id, Shape, Stroke } from '../model/types';

/** Whether (x, y) lies inside the polygon of x, y pairs (even-odd rule). */
export function insidePolygon(ring: ArrayLike<number>, x: number, y: number): boolean {
  const n = Math.floor(ring.length / 2);
  let inside = false;
  for (let i = 0, j = n - 1; i < n; j = i++) {
    const xi = ring[i * 2]!;
    const yi = ring[i * 2 + 1]!;
    const xj = ring[j * 2]!;
    const yj = ring[j * 2 + 1]!;
    if (yi > y !== yj > y && x < ((xj - xi) * (y - yi)) / (yj - yi) + xi) inside = !inside;
  }
  return inside;
}

/** The area a polygon of x, y pairs encloses (always positive). */
export function polygonArea(ring: ArrayLike<number>): number {
  const n = Math.floor(ring.length / 2);
  let twice = 0;
  for (let i = 0, j = n - 1; i < n; j = i++) twice += ring[j * 2]! * ring[i * 2 + 1]! - ring[i * 2]! * ring[j * 2 + 1]!;
  return Math.abs(twice) / 2;
}

/** The centre line of a stroke as a polygon of x, y pairs. */
export function strokeRing(stroke: Stroke): Float32Array {
  const samples = stroke.points.length / SAMPLE_STRIDE;
  const ring = new Float32Array(samples * 2);
  for (let i = 0; i < samples; i++) {
    ring[i * 2] = stroke.points[i * SAMPLE_STRIDE]!;
    ring[i * 2 + 1] = stroke.points[i * SAMPLE_STRIDE + 1]!;
  }
  return ring;
}

/**
 * Whether a stroke closes on itself: its two ends meet within the width of its line, or
 * within `gap` (document units; the tool gives a few screen pixels' worth).
 */
export function strokeCloses(stroke: Stroke, gap: number): boolean {
  const p = stroke.points;
  const samples = p.length / SAMPLE_STRIDE;
  if (samples < 3) return false;
  const last = (samples - 1) * SAMPLE_STRIDE;
  const scale = stroke.style.widthScale ?? 1;
  const reach = Math.max(gap, Math.max(p[2]!, p[last + 2]!) * scale);
  if (Math.hypot(p[last]! - p[0]!, p[last + 1]! - p[1]!) > reach) return false;
  return polygonArea(strokeRing(stroke)) > 0;
}

/** The innermost closed stroke among `elements` whose inside holds (x, y), or null. */
export function closedStrokeAround(elements: readonly Element[], x: number, y: number, gap: number): Stroke | null {
  let best: Stroke | null = null;
  let bestArea = Infinity;
  for (const element of elements) {
    if (element.type !== 'stroke' || !strokeCloses(element, gap)) continue;
    const ring = strokeRing(element);
    if (!insidePolygon(ring, x, y)) continue;
    const area = polygonArea(ring);
    if (area < bestArea) {
      best = element;
      bestArea = area;
    }
  }
  return best;
}

/** The fill of a closed stroke's inside. */
export function fillShape(stroke: Stroke, colour: Colour, id: Id): Shape {
  return { type: 'shape', id, rings: [strokeRing(stroke)], style: { color: colour } };
}

/**
 * The elements with the fill laid under the lines: after the fills and other elements at the
 * bottom of the list, before the first stroke.
 */
export function withFillUnderLines(elements: readonly Element[], fill: Shape): Element[] {
  const at = elements.findIndex((e) => e.type === 'stroke');
  const index = at < 0 ? elements.length : at;
  return [...elements.slice(0, index), fill, ...elements.slice(index)];
}
