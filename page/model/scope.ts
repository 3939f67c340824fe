// The document as seen from inside one symbol: that symbol's timeline becomes the root. The same
// document and symbol give the same object, so views keyed on identity stay put.
import { frozen } from './freeze';
import type { Document, Id } from './types';

const scopes = new WeakMap<Document, Map<Id, Document>>();

export function scopedDocument(doc: Document, symbolId: Id | null | undefined): Document {
  if (symbolId === null || symbolId === undefined) return doc;
  const symbol = Object.hasOwn(doc.library, symbolId) ? doc.library[symbolId] : undefined;
  if (!symbol) return doc;
  let byId = scopes.get(doc);
  if (!byId) {
    byId = new Map();
    scopes.set(doc, byId);
  }
  let scoped = byId.get(symbolId);
  if (!scoped) {
    scoped = frozen({
      schema: doc.schema,
      settings: doc.settings,
      library: doc.library,
      sounds: doc.sounds,
      images: doc.images,
      root: symbol.timeline,
      ...(symbol.view === undefined ? {} : { view: symbol.view }),
    });
    byId.set(symbolId, scoped);
  }
  return scoped;
}
