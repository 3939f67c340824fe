// `restore`: puts records back where change records found them (undo, redo, and peers' undos).
// Each put addresses its place by ids and key frames, so it lands correctly even after others
// changed other parts of the drawing.
import { castDraft, produce, type Draft } from 'immer';
import type { CommandOf, Document, Id, Put, Timeline } from '../model/types';
import { noLayer, noSpan, noSymbol } from './errors';
import { draftTimeline } from './locate';
import { settled } from './settled';

function timelineIn(doc: Document, symbolId: Id | null): Timeline {
  if (symbolId === null) return doc.root;
  if (!Object.hasOwn(doc.library, symbolId)) throw noSymbol(symbolId);
  return doc.library[symbolId]!.timeline;
}

function layerIndex(timeline: Timeline, id: Id): number {
  const index = timeline.layers.findIndex((layer) => layer.id === id);
  if (index < 0) throw noLayer(id);
  return index;
}

/** Replaces the members of a record except those kept, without touching the kept ones. */
function replaceFields(target: Record<string, unknown>, value: object, keep: readonly string[]): void {
  for (const key of Object.keys(target)) if (!keep.includes(key) && !Object.hasOwn(value, key)) delete target[key];
  for (const [key, v] of Object.entries(value)) if (!keep.includes(key) && !Object.is(target[key], v)) target[key] = v;
}

/** Orders a timeline's layers as given; layers the list does not name stay where they stand. */
function orderLayers(draft: Draft<Timeline>, current: Timeline['layers'], order: readonly Id[]): void {
  const named = new Set(order);
  const byId = new Map(current.map((layer) => [layer.id, layer]));
  const ordered = order.flatMap((id) => (byId.has(id) ? [byId.get(id)!] : []));
  const result = ordered.slice();
  current.forEach((layer, index) => {
    if (!named.has(layer.id)) result.splice(Math.min(index, result.length), 0, layer);
  });
  if (result.some((layer, i) => layer !== current[i])) draft.layers = castDraft(settled(result));
}

/**
 * One put, read from `doc` and written to its draft. Places are found in the document, never
 * through the draft: a record put in place by an earlier put is then drafted like any other.
 */
function applyPut(draft: Draft<Document>, doc: Document, put: Put): void {
  switch (put.kind) {
    case 'settings':
      draft.settings = castDraft(put.value);
      return;
    case 'sound':
      if (put.value) draft.sounds[put.id] = castDraft(put.value);
      else delete draft.sounds[put.id];
      return;
    case 'image':
      if (put.value) draft.images[put.id] = castDraft(put.value);
      else delete draft.images[put.id];
      return;
    case 'symbol':
      if (put.value) draft.library[put.id] = castDraft(put.value);
      else delete draft.library[put.id];
      return;
    case 'symbolFields': {
      timelineIn(doc, put.id); // throws the shared error when the symbol has gone
      replaceFields(draft.library[put.id] as unknown as Record<string, unknown>, put.value, ['timeline', 'view']);
      return;
    }
    case 'layer': {
      const timeline = timelineIn(doc, put.symbolId);
      const index = timeline.layers.findIndex((layer) => layer.id === put.layer);
      const layers = [...timeline.layers];
      if (!put.value) {
        if (index < 0) return;
        layers.splice(index, 1);
      } else if (index >= 0) layers[index] = put.value;
      else layers.unshift(put.value);
      draftTimeline(draft, put.symbolId).layers = castDraft(settled(layers));
      return;
    }
    case 'layers':
      orderLayers(draftTimeline(draft, put.symbolId), timelineIn(doc, put.symbolId).layers, put.value);
      return;
    case 'layerFields': {
      const index = layerIndex(timelineIn(doc, put.symbolId), put.layer);
      replaceFields(draftTimeline(draft, put.symbolId).layers[index] as unknown as Record<string, unknown>, put.value, ['spans']);
      return;
    }
    case 'spans': {
      const index = layerIndex(timelineIn(doc, put.symbolId), put.layer);
      draftTimeline(draft, put.symbolId).layers[index]!.spans = castDraft(settled(put.value));
      return;
    }
    case 'span': {
      const timeline = timelineIn(doc, put.symbolId);
      const index = layerIndex(timeline, put.layer);
      const at = timeline.layers[index]!.spans.findIndex((span) => span.start === put.start);
      if (at < 0) throw noSpan(put.layer, put.start);
      draftTimeline(draft, put.symbolId).layers[index]!.spans[at] = castDraft(put.value);
      return;
    }
    case 'element': {
      const timeline = timelineIn(doc, put.symbolId);
      const index = layerIndex(timeline, put.layer);
      const at = timeline.layers[index]!.spans.findIndex((span) => span.start === put.start);
      if (at < 0) throw noSpan(put.layer, put.start);
      const elements = draftTimeline(draft, put.symbolId).layers[index]!.spans[at]!.elements;
      const found = timeline.layers[index]!.spans[at]!.elements.findIndex((element) => element.id === put.id);
      if (found >= 0) elements[found] = castDraft(put.value);
      else elements.push(castDraft(put.value));
      return;
    }
  }
}

export function restore(draft: Draft<Document>, doc: Document, command: CommandOf<'restore'>): void {
  // Each put sees what the puts before it made; all of them, or none, reach the document.
  const result = command.puts.reduce<Document>((working, put) => produce(working, (next) => applyPut(next, working, put)), doc);
  if (result === doc) return;
  for (const key of Object.keys(result) as (keyof Document)[]) {
    if (result[key] !== doc[key]) (draft as Record<string, unknown>)[key] = castDraft(result[key]);
  }
}
