// `restore`: puts records back where change records found them (undo, redo, and peers' undos).
// Each put addresses its place by ids and key frames, so it lands correctly even after others
// changed other parts of the drawing.
import { spanIndexAt } from '../model/document';
import type { CommandOf, Document, Id, Put, Timeline } from '../model/types';
import { noLayer, noSpan, noSymbol } from './errors';
import { setMember, type Working } from './working';

function timelineIn(doc: Document, symbolId: Id | null): Timeline {
  if (symbolId === null) return doc.root;
  if (!Object.hasOwn(doc.library, symbolId)) throw noSymbol(symbolId);
  return doc.library[symbolId]!.timeline;
}

function layerIndex(work: Working, symbolId: Id | null, id: Id): number {
  timelineIn(work.doc, symbolId);
  const index = work.layerIndex(symbolId, id);
  if (index < 0) throw noLayer(id);
  return index;
}

/** The span of a layer that starts at `start`. */
function spanIndex(timeline: Timeline, index: number, start: number): number {
  const layer = timeline.layers[index]!;
  const at = spanIndexAt(layer, start);
  if (at < 0 || layer.spans[at]!.start !== start) throw noSpan(layer.id, start);
  return at;
}

/** Whether replacing a record's members except those kept would change it. */
function fieldsDiffer(target: object, value: object, keep: readonly string[]): boolean {
  const current = target as Record<string, unknown>;
  const next = value as Record<string, unknown>;
  for (const key of Object.keys(current)) if (!keep.includes(key) && !Object.hasOwn(value, key)) return true;
  return Object.keys(value).some((key) => !keep.includes(key) && !Object.is(current[key], next[key]));
}

/** Replaces the members of a record except those kept, without touching the kept ones. */
function replaceFields(target: Record<string, unknown>, value: object, keep: readonly string[]): void {
  for (const key of Object.keys(target)) if (!keep.includes(key) && !Object.hasOwn(value, key)) delete target[key];
  for (const [key, v] of Object.entries(value)) if (!keep.includes(key)) setMember(target, key, v);
}

/** Puts or takes away a member of one of the document's maps. */
function putMember(work: Working, map: 'sounds' | 'images', id: Id, value: object | null): void {
  const held = Object.hasOwn(work.doc[map], id) ? (work.doc[map] as Record<Id, unknown>)[id] : undefined;
  if (value) {
    if (held !== value) setMember(work.map(map) as Record<Id, unknown>, id, value);
  } else if (held !== undefined) delete (work.map(map) as Record<Id, unknown>)[id];
}

/** Orders a timeline's layers as given; layers the list does not name stay where they stand. */
function orderLayers(work: Working, symbolId: Id | null, order: readonly Id[]): void {
  const current = timelineIn(work.doc, symbolId).layers;
  const named = new Set(order);
  const byId = new Map(current.map((layer) => [layer.id, layer]));
  const result = order.flatMap((id) => (byId.has(id) ? [byId.get(id)!] : []));
  current.forEach((layer, index) => {
    if (!named.has(layer.id)) result.splice(Math.min(index, result.length), 0, layer);
  });
  if (result.some((layer, i) => layer !== current[i])) work.orderLayers(symbolId, result);
}

/**
 * One put, read from the document as the puts before it left it and written to its working
 * copy. What an earlier put placed is copied before it is written to, like any other record.
 */
function applyPut(work: Working, put: Put): void {
  const doc = work.doc;
  switch (put.kind) {
    case 'settings':
      if (doc.settings !== put.value) work.document().settings = put.value;
      return;
    case 'sound':
      putMember(work, 'sounds', put.id, put.value);
      return;
    case 'image':
      putMember(work, 'images', put.id, put.value);
      return;
    case 'symbol':
      if ((Object.hasOwn(doc.library, put.id) ? doc.library[put.id] : null) !== put.value) work.putSymbol(put.id, put.value);
      return;
    case 'symbolFields': {
      timelineIn(doc, put.id); // throws the shared error when the symbol has gone
      const keep = ['timeline', 'view'];
      if (fieldsDiffer(doc.library[put.id]!, put.value, keep)) replaceFields(work.symbol(put.id), put.value, keep);
      return;
    }
    case 'layer': {
      const layers = timelineIn(doc, put.symbolId).layers;
      const index = work.layerIndex(put.symbolId, put.layer);
      if (!put.value) {
        if (index >= 0) work.removeLayer(put.symbolId, index);
      } else if (index < 0) work.insertLayer(put.symbolId, 0, put.value);
      else if (layers[index] !== put.value) work.replaceLayer(put.symbolId, index, put.value);
      return;
    }
    case 'layers':
      orderLayers(work, put.symbolId, put.value);
      return;
    case 'layerFields': {
      const timeline = timelineIn(doc, put.symbolId);
      const index = layerIndex(work, put.symbolId, put.layer);
      const layer = timeline.layers[index]!;
      if (!fieldsDiffer(layer, put.value, ['spans'])) return;
      const edited = work.layer({ symbolId: put.symbolId, index });
      replaceFields(edited, put.value, ['spans']);
      work.renamedLayer(layer.id, edited.id, put.symbolId);
      return;
    }
    case 'spans': {
      const timeline = timelineIn(doc, put.symbolId);
      const index = layerIndex(work, put.symbolId, put.layer);
      if (timeline.layers[index]!.spans !== put.value) work.layer({ symbolId: put.symbolId, index }).spans = put.value;
      return;
    }
    case 'span': {
      const timeline = timelineIn(doc, put.symbolId);
      const index = layerIndex(work, put.symbolId, put.layer);
      const at = spanIndex(timeline, index, put.start);
      if (timeline.layers[index]!.spans[at] !== put.value) work.spans({ symbolId: put.symbolId, index })[at] = put.value;
      return;
    }
    case 'element': {
      const timeline = timelineIn(doc, put.symbolId);
      const index = layerIndex(work, put.symbolId, put.layer);
      const at = spanIndex(timeline, index, put.start);
      const held = timeline.layers[index]!.spans[at]!.elements;
      const found = held.findIndex((element) => element.id === put.id);
      if (found >= 0 && held[found] === put.value) return;
      const elements = work.elements({ symbolId: put.symbolId, index }, at);
      if (found >= 0) elements[found] = put.value;
      else elements.push(put.value);
      return;
    }
  }
}

/** Each put sees what the puts before it made; all of them, or none, reach the document. */
export function restore(work: Working, command: CommandOf<'restore'>): void {
  for (const put of command.puts) applyPut(work, put);
}
