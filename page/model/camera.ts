// The camera: keys on a camera layer, moving toward the next key unless they cut, and the
// matrix that films the frame through a key.
import { isHidden, spanIndexAt, timelineLength } from './document';
import { along, eased, lerp } from './easing';
import type { Matrix } from './matrix';
import { sceneAt, scenePlacement } from './scenes';
import type { CameraKey, Document, Layer, Symbol, Timeline } from './types';

/** The camera key of a camera layer at a frame, or null where no key has begun yet. */
export function cameraAt(layer: Layer, frame: number): CameraKey | null {
  const index = spanIndexAt(layer, frame);
  if (index < 0) return null;
  let keyIndex = index;
  while (keyIndex >= 0 && !layer.spans[keyIndex]!.camera) keyIndex--;
  if (keyIndex < 0) return null;
  const span = layer.spans[keyIndex]!;
  const key = span.camera!;
  if (key.cut) return key;
  let nextIndex = keyIndex + 1;
  while (nextIndex < layer.spans.length && !layer.spans[nextIndex]!.camera) nextIndex++;
  const nextSpan = layer.spans[nextIndex];
  if (!nextSpan) return key;
  const next = nextSpan.camera!;
  const t = eased((frame - span.start) / (nextSpan.start - span.start), key.easing, key.ease);
  if (t === 0) return key;
  const [x, y] = along([key.x, key.y], [next.x, next.y], key.out, next.in, t);
  // Zoom moves by equal ratios per frame, so zooming in and out feel alike.
  const zoom = key.zoom > 0 && next.zoom > 0 ? key.zoom * Math.pow(next.zoom / key.zoom, t) : lerp(key.zoom, next.zoom, t);
  return { ...key, x, y, zoom, rotation: lerp(key.rotation, next.rotation, t) };
}

function timelineCamera(timeline: Timeline, frame: number): CameraKey | null | undefined {
  const layer = timeline.layers.find((l) => l.kind === 'camera');
  if (!layer) return undefined;
  return isHidden(timeline.layers, layer) ? null : cameraAt(layer, frame);
}

function sceneCamera(symbol: Symbol, frame: number): CameraKey | null {
  return timelineCamera(symbol.timeline, frame) ?? null;
}

/** The camera key that films an output frame of the document, or null. */
export function shotAt(doc: Document, frame: number): CameraKey | null {
  const own = timelineCamera(doc.root, frame);
  if (own !== undefined) return own;
  const play = sceneAt(doc, frame);
  if (!play) return null;
  if (!play.symbol.transition) return sceneCamera(play.symbol, play.frame);
  const leaving = scenePlacement(doc, play.layer, play.spanIndex - 1);
  const leavingKey = leaving ? sceneCamera(leaving.symbol, timelineLength(leaving.symbol) - 1) : null;
  if (leavingKey) return leavingKey;
  const entering = scenePlacement(doc, play.layer, play.spanIndex + 1);
  return entering ? sceneCamera(entering.symbol, 0) : null;
}

/** Films through a key: turn by minus its rotation, scale by its zoom, its point to the centre. */
export function cameraMatrix(key: CameraKey, width: number, height: number): Matrix {
  const turn = (-key.rotation * Math.PI) / 180;
  const a = key.zoom * Math.cos(turn);
  const b = key.zoom * Math.sin(turn);
  const c = -b;
  const d = a;
  return { a, b, c, d, tx: width / 2 - (a * key.x + c * key.y), ty: height / 2 - (b * key.x + d * key.y) };
}
