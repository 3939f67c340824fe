// Whether a session peer's pointer means something on this window's Stage: it does when both
// look at the same frame, or when a drawing on the frame shown here also holds at theirs.
import { spanAt } from '../model/document';
import type { Document, LayerKind } from '../model/types';

const DRAWN: ReadonlySet<LayerKind> = new Set(['line', 'raster', 'guide']);

export function peerCursorVisible(doc: Document, ownFrame: number, peerFrame: number): boolean {
  if (ownFrame === peerFrame) return true;
  return doc.root.layers.some((layer) => {
    if (!DRAWN.has(layer.kind)) return false;
    const span = spanAt(layer, ownFrame);
    return span !== undefined && span.elements.length > 0 && span.start <= peerFrame && peerFrame < span.start + span.duration;
  });
}
