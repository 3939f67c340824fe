// What each frame of a mouth symbol draws, for the lip-sync dialog and the instance frame picker.
import { elementsBox, type Box } from '../geometry/bounds';
import { elementsAt, scopedDocument, timelineLength } from '../model';
import type { Document, Id, RenderItem } from '../model/types';

export interface SymbolThumbs {
  /** Per frame of the symbol, what draws it (clipped layers left out). */
  readonly thumbs: readonly (readonly RenderItem[])[];
  /** The box around every frame's drawing together, so the thumbnails share one scale. */
  readonly box: Box | null;
}

/** The thumbnails of a library symbol, or null when the library has no such symbol. */
export function symbolThumbs(doc: Document, symbolId: Id): SymbolThumbs | null {
  const symbol = Object.hasOwn(doc.library, symbolId) ? doc.library[symbolId] : undefined;
  if (!symbol) return null;
  const inner = scopedDocument(doc, symbolId);
  const thumbs: RenderItem[][] = [];
  for (let frame = 0; frame < timelineLength(symbol); frame++) thumbs.push(elementsAt(inner, frame, { clipped: false }));
  return { thumbs, box: elementsBox(thumbs.flat()) };
}
