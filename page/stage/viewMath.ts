// The Stage's view maths: document points to screen points (CSS pixels of the drawing view)
// and back, zooming about a point, and fitting the page.
import { applyMatrix, invert } from '../model/matrix';
import { viewMatrix, type View } from '../geometry/view';

export const MIN_ZOOM = 0.02;
export const MAX_ZOOM = 64;
/** Room left around the page when it is fitted, CSS pixels. */
export const FIT_MARGIN = 24;

export function toScreen(view: View, x: number, y: number): [number, number] {
  return applyMatrix(viewMatrix(view), x, y);
}

export function toDocument(view: View, sx: number, sy: number): [number, number] {
  const inverse = invert(viewMatrix(view));
  return inverse ? applyMatrix(inverse, sx, sy) : [sx, sy];
}

/** The view zoomed by `factor`, keeping the document point under (sx, sy) where it is. */
export function zoomAround(view: View, sx: number, sy: number, factor: number): View {
  const zoom = Math.min(MAX_ZOOM, Math.max(MIN_ZOOM, view.zoom * factor));
  const [x, y] = toDocument(view, sx, sy);
  const turned = { ...view, zoom, x: 0, y: 0 };
  const [px, py] = toScreen(turned, x, y);
  return { ...turned, x: sx - px, y: sy - py };
}

/** The view that shows the whole page (width × height document units) centred in the area. */
export function fitView(areaWidth: number, areaHeight: number, pageWidth: number, pageHeight: number): View {
  const room = (length: number) => Math.max(1, length - 2 * FIT_MARGIN);
  const zoom = Math.min(MAX_ZOOM, Math.max(MIN_ZOOM, Math.min(room(areaWidth) / Math.max(1, pageWidth), room(areaHeight) / Math.max(1, pageHeight))));
  return { zoom, turn: 0, x: (areaWidth - pageWidth * zoom) / 2, y: (areaHeight - pageHeight * zoom) / 2 };
}

/** The wheel's zoom factor: a notch of a mouse wheel zooms by about 15 %. */
export function wheelFactor(deltaY: number, deltaMode: number): number {
  const pixels = deltaMode === 1 ? deltaY * 16 : deltaMode === 2 ? deltaY * 400 : deltaY;
  return Math.exp(-pixels * 0.0015);
}
