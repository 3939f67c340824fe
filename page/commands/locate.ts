// Finding the records a command works on, in the document and in its working copy.
import type { Draft } from 'immer';
import { findLayer, spanIndexAt, type LayerPlace } from '../model/document';
import type { Document, Id, Layer, Timeline } from '../model/types';
import { noLayer, noSpan, noSymbol } from './errors';

export function requireLayer(doc: Document, layerId: Id): LayerPlace {
  const place = typeof layerId === 'string' ? findLayer(doc, layerId) : undefined;
  if (!place) throw noLayer(String(layerId));
  return place;
}

export function requireSpanIndex(layer: Layer, frame: number): number {
  const index = spanIndexAt(layer, frame);
  if (index < 0) throw noSpan(layer.id, frame);
  return index;
}

export function draftTimeline(draft: Draft<Document>, symbolId: Id | null): Draft<Timeline> {
  if (symbolId === null) return draft.root;
  const symbol = Object.hasOwn(draft.library, symbolId) ? draft.library[symbolId] : undefined;
  if (!symbol) throw noSymbol(symbolId);
  return symbol.timeline;
}

export function draftLayer(draft: Draft<Document>, place: LayerPlace): Draft<Layer> {
  return draftTimeline(draft, place.symbolId).layers[place.index]!;
}
