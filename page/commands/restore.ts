// `restore`: puts records back where change records found them (undo, redo, and peers' undos).
// Each put addresses its place by ids and key frames, so it lands correctly even after others
// changed other parts of the drawing.
import { castDraft, type Draft } from 'immer';
import type { CommandOf, Document, Id, Layer, Put, Timeline } from '../model/types';
import { noLayer, noSpan } from './errors';
import { draftTimeline } from './locate';

function layerOf(timeline: Draft<Timeline>, id: Id): Draft<Layer> {
  const layer = timeline.layers.find((l) => l.id === id);
  if (!layer) throw noLayer(id);
  return layer;
}

/** Replaces the members of a record except those kept, without touching the kept ones. */
function replaceFields(target: Record<string, unknown>, value: object, keep: readonly string[]): void {
  for (const key of Object.keys(target)) if (!keep.includes(key) && !Object.hasOwn(value, key)) delete target[key];
  for (const [key, v] of Object.entries(value)) if (!keep.includes(key) && !Object.is(target[key], v)) target[key] = v;
}

/** Orders a timeline's layers as given; layers the list does not name stay where they stand. */
function orderLayers(timeline: Draft<Timeline>, order: readonly Id[]): void {
  const current = timeline.layers;
  const named = new Set(order);
  const byId = new Map(current.map((layer) => [layer.id, layer]));
  const ordered = order.flatMap((id) => (byId.has(id) ? [byId.get(id)!] : []));
  const result = ordered.slice();
  current.forEach((layer, index) => {
    if (!named.has(layer.id)) result.splice(Math.min(index, result.length), 0, layer);
  });
  if (result.some((layer, i) => layer !== current[i])) timeline.layers = result;
}

function applyPut(draft: Draft<Document>, put: Put): void {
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
      draftTimeline(draft, put.id); // throws the shared error when the symbol has gone
      replaceFields(draft.library[put.id] as unknown as Record<string, unknown>, put.value, ['timeline', 'view']);
      return;
    }
    case 'layer': {
      const timeline = draftTimeline(draft, put.symbolId);
      const index = timeline.layers.findIndex((layer) => layer.id === put.layer);
      if (!put.value) {
        if (index >= 0) timeline.layers.splice(index, 1);
      } else if (index >= 0) timeline.layers[index] = castDraft(put.value);
      else timeline.layers.unshift(castDraft(put.value));
      return;
    }
    case 'layers':
      orderLayers(draftTimeline(draft, put.symbolId), put.value);
      return;
    case 'layerFields':
      replaceFields(layerOf(draftTimeline(draft, put.symbolId), put.layer) as unknown as Record<string, unknown>, put.value, ['spans']);
      return;
    case 'spans':
      layerOf(draftTimeline(draft, put.symbolId), put.layer).spans = castDraft(put.value);
      return;
    case 'span': {
      const layer = layerOf(draftTimeline(draft, put.symbolId), put.layer);
      const index = layer.spans.findIndex((span) => span.start === put.start);
      if (index < 0) throw noSpan(put.layer, put.start);
      layer.spans[index] = castDraft(put.value);
      return;
    }
    case 'element': {
      const layer = layerOf(draftTimeline(draft, put.symbolId), put.layer);
      const span = layer.spans.find((s) => s.start === put.start);
      if (!span) throw noSpan(put.layer, put.start);
      const index = span.elements.findIndex((element) => element.id === put.id);
      if (index >= 0) span.elements[index] = castDraft(put.value);
      else span.elements.push(castDraft(put.value));
      return;
    }
  }
}

export function restore(draft: Draft<Document>, _doc: Document, command: CommandOf<'restore'>): void {
  if (!Array.isArray(command.puts)) throw new Error('Restoring needs a list of puts');
  for (const put of command.puts) applyPut(draft, put);
}
