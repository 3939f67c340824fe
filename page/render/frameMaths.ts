// The arithmetic of a frame: clip space, clip boxes, device-pixel rectangles and where an
// element can paint.
import { type Box, boxThrough, elementsBox } from '../geometry/bounds';
import { type Matrix, multiply } from '../model/matrix';
import { type View, viewMatrix } from '../geometry/view';
import type { Element } from '../model/types';
import type { Rgba } from './colour';
import type { ClipRect } from './renderSpec';

export const premultiplied = ([r, g, b, a]: Readonly<Rgba>): Rgba => [r * a, g * a, b * a, a];

/** A device-pixel rectangle: x, y (from the bottom left), width, height. */
export type Rect = [number, number, number, number];

export function intersect(a: Rect | null, b: Rect | null): Rect | null {
  if (!a) return b;
  if (!b) return a;
  const x = Math.max(a[0], b[0]);
  const y = Math.max(a[1], b[1]);
  return [x, y, Math.max(0, Math.min(a[0] + a[2], b[0] + b[2]) - x), Math.max(0, Math.min(a[1] + a[3], b[1] + b[3]) - y)];
}

export function overlaps(a: Rect, b: Rect): boolean {
  return a[0] < b[0] + b[2] && b[0] < a[0] + a[2] && a[1] < b[1] + b[3] && b[1] < a[1] + a[3];
}

/** The parts of `box` outside `inner`, which lies within it: up to four strips. */
export function stripsAround(box: Rect, inner: Rect): Rect[] {
  const [x, y, w, h] = box;
  const [ix, iy, iw, ih] = inner;
  const strips: Rect[] = [
    [x, y, w, iy - y],
    [x, iy + ih, w, y + h - (iy + ih)],
    [x, iy, ix - x, ih],
    [ix + iw, iy, x + w - (ix + iw), ih],
  ];
  return strips.filter((r) => r[2] > 0 && r[3] > 0);
}

const itemBoxes = new WeakMap<Element, Box | null>();

/** Where an element can paint, in its own space: its box, grown for boil and for brush dabs. */
export function paintBox(element: Element): Box | null {
  let box = itemBoxes.get(element);
  if (box === undefined) {
    box = elementsBox([element]);
    if (box && element.type === 'stroke') {
      let widest = 0;
      for (let i = 2; i < element.points.length; i += 4) widest = Math.max(widest, element.points[i]!);
      const brush = element.style.brush?.def;
      // A dab is a square turned any way (half diagonal 0.71 of its size) and may scatter.
      const margin = Math.max(0, element.style.boil ?? 0) + (brush ? widest * (element.style.widthScale ?? 1) * (0.25 + Math.max(0, brush.scatter)) : 0);
      box = [box[0] - margin, box[1] - margin, box[2] + margin, box[3] + margin];
    }
    itemBoxes.set(element, box);
  }
  return box;
}

/** Document units → clip space for a canvas of `width` × `height` device pixels. */
export function ndcMatrix(view: View, width: number, height: number, ratio: number): Matrix {
  const toNdc: Matrix = { a: (2 * ratio) / width, b: 0, c: 0, d: (-2 * ratio) / height, tx: -1, ty: 1 };
  return multiply(toNdc, viewMatrix(view));
}

/** Document units → the clip box's own square, inside where both coordinates lie in [-0.5, 0.5]. */
export function clipMatrix(clip: ClipRect): Matrix {
  const cos = Math.cos(-clip.turn);
  const sin = Math.sin(-clip.turn);
  const sx = 1 / (clip.width || 1e-9);
  const sy = 1 / (clip.height || 1e-9);
  const rotate: Matrix = { a: cos * sx, b: sin * sy, c: -sin * sx, d: cos * sy, tx: 0, ty: 0 };
  return multiply(rotate, { a: 1, b: 0, c: 0, d: 1, tx: -clip.x, ty: -clip.y });
}

/**
 * The pixels [x, y, width, height] whose centres lie inside the clip box, when the box lies
 * square to the window (`windowClip` takes window pixels to its square): a scissor then clips
 * as the shaders' test does, without a test per pixel. Null when the box is turned or sheared.
 */
export function squareClip(windowClip: Matrix, width: number, height: number): Rect | null {
  const m = windowClip;
  if (m.b !== 0 || m.c !== 0 || !(m.a !== 0 && m.d !== 0) || ![m.a, m.d, m.tx, m.ty].every(Number.isFinite)) return null;
  // Along each axis the centres c with |scale c + offset| <= 1/2, as whole pixels within the window.
  const span = (scale: number, offset: number, size: number): [number, number] => {
    const ends = [(-0.5 - offset) / scale, (0.5 - offset) / scale];
    const from = Math.max(0, Math.ceil(Math.min(ends[0]!, ends[1]!) - 0.5));
    const to = Math.min(size, Math.floor(Math.max(ends[0]!, ends[1]!) - 0.5) + 1);
    return [from, Math.max(from, to)];
  };
  const [x0, x1] = span(m.a, m.tx, width);
  const [y0, y1] = span(m.d, m.ty, height);
  return [x0, y0, x1 - x0, y1 - y0];
}

/** [minX, minY, maxX, maxY] in device pixels (from the bottom left) of a box seen through `toNdc`. */
export function deviceBounds(toNdc: Matrix, box: Box, width: number, height: number): Box {
  // Clip space to pixels keeps the order of values, so the corners' extremes map to the pixels'.
  const [minX, minY, maxX, maxY] = boxThrough(toNdc, box);
  const px = (nx: number) => ((nx + 1) / 2) * width;
  const py = (ny: number) => ((ny + 1) / 2) * height;
  return [px(minX), py(minY), px(maxX), py(maxY)];
}

/** The whole pixels of the canvas that bounds grown by `pad` touch, or 'nothing' when none. */
export function toRect(bounds: Box, pad: number, width: number, height: number): Rect | 'nothing' {
  const x0 = Math.max(0, Math.floor(bounds[0] - pad));
  const y0 = Math.max(0, Math.floor(bounds[1] - pad));
  const x1 = Math.min(width, Math.ceil(bounds[2] + pad));
  const y1 = Math.min(height, Math.ceil(bounds[3] + pad));
  return x1 > x0 && y1 > y0 ? [x0, y0, x1 - x0, y1 - y0] : 'nothing';
}

/** Places redrawn one by one at most; beyond that one box around them all costs less than scanning for each. */
const MOST_PLACES = 16;

const area = (r: Rect) => r[2] * r[3];

/** The box around both. */
export function unionRect(a: Rect, b: Rect): Rect {
  const x = Math.min(a[0], b[0]);
  const y = Math.min(a[1], b[1]);
  return [x, y, Math.max(a[0] + a[2], b[0] + b[2]) - x, Math.max(a[1] + a[3], b[1] + b[3]) - y];
}

/**
 * Boxes that together cover `rects`: two are joined when the box around both is no larger than
 * the two apart, so boxes far from each other stay apart and nothing between them is redrawn.
 */
export function placesToRedraw(rects: readonly Rect[]): Rect[] {
  // Joining looks at every pair: many boxes (a whole layer moved) go into one straight away.
  if (rects.length > 4 * MOST_PLACES) return [rects.reduce(unionRect)];
  const places = rects.map((r): Rect => [...r]);
  for (let joined = true; joined; ) {
    joined = false;
    for (let i = 0; i < places.length && !joined; i++) {
      for (let j = i + 1; j < places.length; j++) {
        const both = unionRect(places[i]!, places[j]!);
        if (area(both) <= area(places[i]!) + area(places[j]!)) {
          places[i] = both;
          places.splice(j, 1);
          joined = true;
          break;
        }
      }
    }
  }
  return places.length > MOST_PLACES ? [places.reduce(unionRect)] : places;
}
