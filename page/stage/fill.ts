// The fill tool's inside test: a click inside a region that a stroke closes fills that region
// with a shape of the fill colour, laid under the lines.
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

/** How many line widths apart a stroke's two ends may stay and still close it. */
const CLOSING_WIDTHS = 3;

/**
 * A closed region a stroke bounds: a ring of x, y pairs and the area of its bounding box. The
 * box orders nested regions even when a ring crosses itself, where the polygon's own signed
 * area cancels out.
 */
export interface StrokeLoop {
  ring: Float32Array;
  extent: number;
}

function loopOf(ring: Float32Array): StrokeLoop | null {
  if (polygonArea(ring) <= 0) return null;
  let minX = Infinity, minY = Infinity, maxX = -Infinity, maxY = -Infinity;
  for (let i = 0; i + 1 < ring.length; i += 2) {
    minX = Math.min(minX, ring[i]!);
    maxX = Math.max(maxX, ring[i]!);
    minY = Math.min(minY, ring[i + 1]!);
    maxY = Math.max(maxY, ring[i + 1]!);
  }
  return { ring, extent: (maxX - minX) * (maxY - minY) };
}

/** Where the segments a–b and c–d cross properly, as the fraction along a–b, or null. */
function crossing(ax: number, ay: number, bx: number, by: number, cx: number, cy: number, dx: number, dy: number): number | null {
  const rx = bx - ax;
  const ry = by - ay;
  const sx = dx - cx;
  const sy = dy - cy;
  const denominator = rx * sy - ry * sx;
  if (denominator === 0) return null;
  const t = ((cx - ax) * sy - (cy - ay) * sx) / denominator;
  const u = ((cx - ax) * ry - (cy - ay) * rx) / denominator;
  return t >= 0 && t < 1 && u >= 0 && u < 1 ? t : null;
}

/**
 * The regions a stroke closes: the whole line when its two ends meet within a few widths of
 * the line (document units, so the same drawing fills alike at every zoom), and every loop
 * where the line crosses itself, bounded by the crossing point and the samples between.
 */
export function strokeLoops(stroke: Stroke): StrokeLoop[] {
  const ring = strokeRing(stroke);
  const n = ring.length / 2;
  if (n < 3) return [];
  const loops: StrokeLoop[] = [];
  const p = stroke.points;
  const last = (n - 1) * SAMPLE_STRIDE;
  const reach = CLOSING_WIDTHS * Math.max(p[2]!, p[last + 2]!) * (stroke.style.widthScale ?? 1);
  if (Math.hypot(ring[n * 2 - 2]! - ring[0]!, ring[n * 2 - 1]! - ring[1]!) <= reach) {
    const whole = loopOf(ring);
    if (whole) loops.push(whole);
  }
  for (let i = 0; i + 1 < n; i++) {
    const ax = ring[i * 2]!, ay = ring[i * 2 + 1]!, bx = ring[i * 2 + 2]!, by = ring[i * 2 + 3]!;
    const minX = Math.min(ax, bx), maxX = Math.max(ax, bx), minY = Math.min(ay, by), maxY = Math.max(ay, by);
    for (let j = i + 2; j + 1 < n; j++) {
      const cx = ring[j * 2]!, cy = ring[j * 2 + 1]!, dx = ring[j * 2 + 2]!, dy = ring[j * 2 + 3]!;
      if (Math.max(cx, dx) < minX || Math.min(cx, dx) > maxX || Math.max(cy, dy) < minY || Math.min(cy, dy) > maxY) continue;
      const t = crossing(ax, ay, bx, by, cx, cy, dx, dy);
      if (t === null) continue;
      // The loop runs from the crossing point through samples i + 1 .. j and back.
      const loop = new Float32Array((j - i + 1) * 2);
      loop[0] = ax + t * (bx - ax);
      loop[1] = ay + t * (by - ay);
      loop.set(ring.subarray((i + 1) * 2, (j + 1) * 2), 2);
      const found = loopOf(loop);
      if (found) loops.push(found);
    }
  }
  return loops;
}

function strokeBoxHolds(stroke: Stroke, x: number, y: number): boolean {
  const p = stroke.points;
  let minX = Infinity, minY = Infinity, maxX = -Infinity, maxY = -Infinity;
  for (let i = 0; i + 1 < p.length; i += SAMPLE_STRIDE) {
    minX = Math.min(minX, p[i]!);
    maxX = Math.max(maxX, p[i]!);
    minY = Math.min(minY, p[i + 1]!);
    maxY = Math.max(maxY, p[i + 1]!);
  }
  return x >= minX && x <= maxX && y >= minY && y <= maxY;
}

/** The innermost region closed by a stroke among `elements` that holds (x, y), or null. */
export function closedLoopAround(elements: readonly Element[], x: number, y: number): StrokeLoop | null {
  let best: StrokeLoop | null = null;
  for (const element of elements) {
    if (element.type !== 'stroke' || !strokeBoxHolds(element, x, y)) continue;
    for (const loop of strokeLoops(element)) {
      if (loop.extent < (best?.extent ?? Infinity) && insidePolygon(loop.ring, x, y)) best = loop;
    }
  }
  return best;
}

/** The fill of a closed region's inside. */
export function fillShape(loop: StrokeLoop, colour: Colour, id: Id): Shape {
  return { type: 'shape', id, rings: [loop.ring], style: { color: colour } };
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
