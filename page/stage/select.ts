// The select tool's pieces: which placed symbol lies under a point, and its outline.
import { elementsBox } from '../geometry/bounds';
import { applyMatrix } from '../model/matrix';
import { hiddenLayers, elementsAt, symbolFrame, spanAt, timelineLength, scopedDocument } from '../model';
import type { Document, Instance, Layer, Matrix } from '../model/types';
import { insidePolygon } from './fill';

/** The four corners (x, y pairs) of what a placed symbol shows at the frame, in document units. */
export function instanceOutline(doc: Document, instance: Instance, offset: number): Float32Array | null {
  const symbol = Object.hasOwn(doc.library, instance.symbolId) ? doc.library[instance.symbolId] : undefined;
  if (!symbol) return null;
  const inner = scopedDocument(doc, instance.symbolId);
  const bounds = elementsBox(elementsAt(inner, symbolFrame(instance, timelineLength(symbol), offset)));
  if (!bounds || !(bounds[0] <= bounds[2])) return null;
  const [minX, minY, maxX, maxY] = bounds;
  const m = instance.transform;
  const corners = new Float32Array(8);
  [
    [minX, minY],
    [maxX, minY],
    [maxX, maxY],
    [minX, maxY],
  ].forEach(([x, y], i) => {
    const [px, py] = applyMatrix(m, x!, y!);
    corners[i * 2] = px;
    corners[i * 2 + 1] = py;
  });
  return corners;
}

export interface PlacedInstance {
  readonly layer: Layer;
  readonly instance: Instance;
  /** The frames since the key frame that holds it. */
  readonly offset: number;
}

/** Finds a placed symbol by id on the layers at the frame. */
export function findInstance(doc: Document, frame: number, id: string): PlacedInstance | null {
  for (const layer of doc.root.layers) {
    const span = spanAt(layer, frame);
    const found = span?.elements.find((e): e is Instance => e.type === 'instance' && e.id === id);
    if (span && found) return { layer, instance: found, offset: frame - span.start };
  }
  return null;
}

/**
 * The topmost placed symbol under (x, y) at the frame, on a layer that is shown and not
 * locked, or null.
 */
export function instanceAt(doc: Document, frame: number, x: number, y: number): PlacedInstance | null {
  const hidden = hiddenLayers(doc.root.layers);
  for (const layer of doc.root.layers) {
    if (hidden.has(layer.id) || layer.locked) continue;
    const span = spanAt(layer, frame);
    if (!span) continue;
    for (let i = span.elements.length - 1; i >= 0; i--) {
      const element = span.elements[i]!;
      if (element.type !== 'instance') continue;
      const outline = instanceOutline(doc, element, frame - span.start);
      if (outline && insidePolygon(outline, x, y)) return { layer, instance: element, offset: frame - span.start };
    }
  }
  return null;
}

/** The transform moved by (dx, dy) document units. */
export function movedBy(m: Matrix, dx: number, dy: number): Matrix {
  return { ...m, tx: m.tx + dx, ty: m.ty + dy };
}
