// Change records between two documents. Commands share every untouched record, so comparing
// identities finds exactly what changed, down to single elements. Stored views are not part of
// the drawing's history and are left out.
import type { Change, Document, Element, Id, Layer, Put, Span, Symbol, Timeline } from '../model/types';

type Fields<T, Without extends keyof T> = Omit<T, Without>;

export function symbolFields(symbol: Symbol): Fields<Symbol, 'timeline' | 'view'> {
  const { timeline: _timeline, view: _view, ...rest } = symbol;
  return rest;
}

export function layerFields(layer: Layer): Fields<Layer, 'spans'> {
  const { spans: _spans, ...rest } = layer;
  return rest;
}

/** Same members holding the same values (by identity). */
export function shallowEqual(a: object, b: object, skip: readonly string[] = []): boolean {
  const ka = Object.keys(a).filter((k) => !skip.includes(k));
  const kb = Object.keys(b).filter((k) => !skip.includes(k));
  if (ka.length !== kb.length) return false;
  const rb = b as Record<string, unknown>;
  const ra = a as Record<string, unknown>;
  return ka.every((k) => Object.hasOwn(b, k) && Object.is(ra[k], rb[k]));
}

function byIdChanges<T>(kind: 'sound' | 'image', before: Readonly<Record<Id, T>>, after: Readonly<Record<Id, T>>, out: Change[]): void {
  if (before === after) return;
  const ids = new Set([...Object.keys(before), ...Object.keys(after)]);
  for (const id of ids) {
    const b = Object.hasOwn(before, id) ? before[id]! : null;
    const a = Object.hasOwn(after, id) ? after[id]! : null;
    if (b !== a) out.push({ kind, id, before: b, after: a } as Change);
  }
}

function sameTiming(a: readonly Span[], b: readonly Span[]): boolean {
  return a.length === b.length && a.every((span, i) => span.start === b[i]!.start && span.duration === b[i]!.duration);
}

function uniqueIds(elements: readonly Element[]): boolean {
  return new Set(elements.map((e) => e.id)).size === elements.length;
}

function spanChanges(symbolId: Id | null, layer: Id, b: Span, a: Span, out: Change[]): void {
  const sameList =
    b.elements.length === a.elements.length && b.elements.every((e, i) => e.id === a.elements[i]!.id) && uniqueIds(b.elements);
  if (!sameList || !shallowEqual(b, a, ['elements'])) {
    out.push({ kind: 'span', symbolId, layer, start: b.start, before: b, after: a });
    return;
  }
  b.elements.forEach((element, i) => {
    const next = a.elements[i]!;
    if (element !== next) out.push({ kind: 'element', symbolId, layer, start: b.start, id: element.id, before: element, after: next });
  });
}

function layerChanges(symbolId: Id | null, b: Layer, a: Layer, out: Change[]): void {
  if (!shallowEqual(b, a, ['spans'])) out.push({ kind: 'layerFields', symbolId, layer: b.id, before: layerFields(b), after: layerFields(a) });
  if (b.spans === a.spans) return;
  if (!sameTiming(b.spans, a.spans)) {
    out.push({ kind: 'spans', symbolId, layer: b.id, before: b.spans, after: a.spans });
    return;
  }
  b.spans.forEach((span, i) => {
    if (span !== a.spans[i]) spanChanges(symbolId, b.id, span, a.spans[i]!, out);
  });
}

function timelineChanges(symbolId: Id | null, b: Timeline, a: Timeline, out: Change[]): void {
  if (b.layers === a.layers) return;
  const before = new Map(b.layers.map((layer) => [layer.id, layer]));
  const after = new Map(a.layers.map((layer) => [layer.id, layer]));
  for (const [id, layer] of before) if (!after.has(id)) out.push({ kind: 'layer', symbolId, layer: id, before: layer, after: null });
  for (const [id, layer] of after) if (!before.has(id)) out.push({ kind: 'layer', symbolId, layer: id, before: null, after: layer });
  const order = (t: Timeline) => t.layers.map((layer) => layer.id);
  const ob = order(b);
  const oa = order(a);
  if (ob.length !== oa.length || ob.some((id, i) => id !== oa[i])) out.push({ kind: 'layers', symbolId, before: ob, after: oa });
  for (const [id, layer] of before) {
    const next = after.get(id);
    if (next && next !== layer) layerChanges(symbolId, layer, next, out);
  }
}

export function changesBetween(before: Document, after: Document): Change[] {
  const out: Change[] = [];
  if (before === after) return out;
  if (before.settings !== after.settings) out.push({ kind: 'settings', before: before.settings, after: after.settings });
  byIdChanges('sound', before.sounds, after.sounds, out);
  byIdChanges('image', before.images, after.images, out);
  if (before.library !== after.library) {
    const ids = new Set([...Object.keys(before.library), ...Object.keys(after.library)]);
    for (const id of ids) {
      const b = Object.hasOwn(before.library, id) ? before.library[id]! : null;
      const a = Object.hasOwn(after.library, id) ? after.library[id]! : null;
      if (b === a) continue;
      if (!b || !a) {
        out.push({ kind: 'symbol', id, before: b, after: a });
        continue;
      }
      if (!shallowEqual(b, a, ['timeline', 'view'])) out.push({ kind: 'symbolFields', id, before: symbolFields(b), after: symbolFields(a) });
      timelineChanges(id, b.timeline, a.timeline, out);
    }
  }
  timelineChanges(null, before.root, after.root, out);
  return out;
}

function timelineOf(doc: Document, symbolId: Id | null): Timeline | undefined {
  if (symbolId === null) return doc.root;
  return Object.hasOwn(doc.library, symbolId) ? doc.library[symbolId]!.timeline : undefined;
}

function layerIn(doc: Document, symbolId: Id | null, id: Id): Layer | undefined {
  return timelineOf(doc, symbolId)?.layers.find((layer) => layer.id === id);
}

/** What the document holds now at the place a change addresses (null: nothing there). */
export function stateAt(doc: Document, change: Change): unknown {
  switch (change.kind) {
    case 'settings':
      return doc.settings;
    case 'sound':
      return Object.hasOwn(doc.sounds, change.id) ? doc.sounds[change.id] : null;
    case 'image':
      return Object.hasOwn(doc.images, change.id) ? doc.images[change.id] : null;
    case 'symbol':
      return Object.hasOwn(doc.library, change.id) ? doc.library[change.id] : null;
    case 'symbolFields':
      return Object.hasOwn(doc.library, change.id) ? symbolFields(doc.library[change.id]!) : null;
    case 'layers':
      return timelineOf(doc, change.symbolId)?.layers.map((layer) => layer.id) ?? null;
    case 'layer':
      return layerIn(doc, change.symbolId, change.layer) ?? null;
    case 'layerFields': {
      const layer = layerIn(doc, change.symbolId, change.layer);
      return layer ? layerFields(layer) : null;
    }
    case 'spans':
      return layerIn(doc, change.symbolId, change.layer)?.spans ?? null;
    case 'span':
      return layerIn(doc, change.symbolId, change.layer)?.spans.find((span) => span.start === change.start) ?? null;
    case 'element':
      return (
        layerIn(doc, change.symbolId, change.layer)
          ?.spans.find((span) => span.start === change.start)
          ?.elements.find((element) => element.id === change.id) ?? null
      );
  }
}

/** The puts that bring a change's places back to one side of it. */
export function putsFor(changes: readonly Change[], side: 'before' | 'after'): Put[] {
  return changes.map((change) => {
    const { before, after, ...place } = change;
    return { ...place, value: side === 'before' ? before : after } as Put;
  });
}
