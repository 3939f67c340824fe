// A command's working copy of a document. Each record on the way to a change is copied once, the
// first time something under it changes; later edits, and every later step of a batch, edit that
// copy in place. So a batch costs its steps and what they touch, not steps × the lists they
// change. Nothing the document held is ever written to: a failing command simply drops its copy.
// The copies are frozen once, when the command ends.
import { findLayer, type LayerPlace } from '../model/document';
import { freezeList, frozen, isFrozenWhole } from '../model/freeze';
import type { Document, Element, Id, Layer, Span, Symbol, Timeline } from '../model/types';
import { noSymbol } from './errors';

export type Mutable<T> = { -readonly [K in keyof T]: T[K] };
type Maps = 'library' | 'sounds' | 'images';
type Where = Pick<LayerPlace, 'symbolId' | 'index'>;

/** Sets a map's member as an own member, whatever the key: `__proto__` would set the prototype. */
export function setMember<T>(map: Record<Id, T>, key: Id, value: T): void {
  if (key === '__proto__') Object.defineProperty(map, key, { value, writable: true, enumerable: true, configurable: true });
  else map[key] = value;
}

/** A symbol's layers; none for a record that holds no list of them. */
function layersOf(symbol: Symbol): readonly Layer[] {
  const layers = (symbol as { timeline?: { layers?: unknown } }).timeline?.layers;
  return Array.isArray(layers) ? layers : [];
}

export class Working {
  private current: Document;
  /** The copies made here: the only records ever written to. */
  private readonly owned = new Set<object>();
  /** Each copy's original, whose members are frozen already. */
  private readonly originals = new Map<object, object>();
  /**
   * Which timeline (null: the master) holds each layer id, kept as layers come and go, so that
   * a batch looks a layer up without reading every layer once per step. Null until first asked
   * for; `mixed` once an id stood in two places, when lookups read the document as it is.
   */
  private homes: Map<Id, Id | null> | null = null;
  private mixed = false;

  constructor(private readonly base: Document) {
    this.current = base;
  }

  /** The document as the edits so far leave it; read it, never write to it. */
  get doc(): Document {
    return this.current;
  }

  private own<T extends object>(value: T): Mutable<T> {
    if (this.owned.has(value)) return value as Mutable<T>;
    // The page's engine copies a frozen list several times faster by slice than by spreading it.
    const copy = (Array.isArray(value) ? value.slice() : { ...value }) as Mutable<T>;
    this.owned.add(copy);
    this.originals.set(copy, value);
    return copy;
  }

  /** Takes a container built by a command as this copy's own, to be edited in place from now on. */
  adopt<T extends object>(value: T): T {
    this.owned.add(value);
    return value;
  }

  document(): Mutable<Document> {
    return (this.current = this.own(this.current) as Document) as Mutable<Document>;
  }

  map<K extends Maps>(key: K): Mutable<Document[K]> {
    const doc = this.document();
    return (doc[key] = this.own(doc[key]) as never) as Mutable<Document[K]>;
  }

  symbol(id: Id): Mutable<Symbol> {
    if (!Object.hasOwn(this.current.library, id)) throw noSymbol(id);
    const library = this.map('library');
    const symbol = this.own(library[id]!);
    setMember<Symbol>(library, id, symbol);
    return symbol;
  }

  timeline(symbolId: Id | null): Mutable<Timeline> {
    if (symbolId === null) {
      const doc = this.document();
      return (doc.root = this.own(doc.root)) as Mutable<Timeline>;
    }
    const symbol = this.symbol(symbolId);
    return (symbol.timeline = this.own(symbol.timeline)) as Mutable<Timeline>;
  }

  private layers(symbolId: Id | null): Layer[] {
    const timeline = this.timeline(symbolId);
    return (timeline.layers = this.own(timeline.layers)) as Layer[];
  }

  /** Where the layer `id` stands now, as `findLayer` of the document would find it. */
  findLayer(id: Id): LayerPlace | undefined {
    const homes = this.layerHomes();
    if (this.mixed) return findLayer(this.current, id);
    const symbolId = homes.get(id);
    if (symbolId === undefined) return undefined;
    const timeline = symbolId === null ? this.current.root : this.current.library[symbolId]!.timeline;
    const index = timeline.layers.findIndex((layer) => layer.id === id);
    return index < 0 ? findLayer(this.current, id) : { symbolId, timeline, index, layer: timeline.layers[index]! };
  }

  /** The index of layer `id` in a timeline (which must be there), or -1. */
  layerIndex(symbolId: Id | null, id: Id): number {
    const homes = this.layerHomes();
    if (!this.mixed && homes.get(id) !== symbolId) return -1;
    const timeline = symbolId === null ? this.current.root : this.current.library[symbolId]!.timeline;
    return timeline.layers.findIndex((layer) => layer.id === id);
  }

  insertLayer(symbolId: Id | null, at: number, layer: Layer): void {
    this.layers(symbolId).splice(at, 0, layer);
    this.arrived(layer, symbolId);
  }

  removeLayer(symbolId: Id | null, index: number): void {
    this.left(this.layers(symbolId).splice(index, 1)[0]!, symbolId);
  }

  replaceLayer(symbolId: Id | null, index: number, layer: Layer): void {
    const layers = this.layers(symbolId);
    this.left(layers[index]!, symbolId);
    layers[index] = layer;
    this.arrived(layer, symbolId);
  }

  /** The same layers in another order. */
  orderLayers(symbolId: Id | null, order: readonly Layer[]): void {
    this.timeline(symbolId).layers = this.adopt([...order]);
  }

  /** Puts a symbol in or takes it away; its layers come and go with it. */
  putSymbol(id: Id, symbol: Symbol | null): void {
    const held = Object.hasOwn(this.current.library, id) ? this.current.library[id] : undefined;
    const library = this.map('library');
    if (held) for (const layer of layersOf(held)) this.left(layer, id);
    if (symbol) {
      setMember<Symbol>(library, id, symbol);
      for (const layer of layersOf(symbol)) this.arrived(layer, id);
    } else delete library[id];
  }

  /** A layer's own members replaced: its id may be another now. */
  renamedLayer(before: Id, after: Id, symbolId: Id | null): void {
    if (before === after || !this.homes) return;
    if (this.homes.get(before) === symbolId) this.homes.delete(before);
    this.arrive(after, symbolId);
  }

  private layerHomes(): Map<Id, Id | null> {
    if (this.homes) return this.homes;
    this.homes = new Map();
    for (const layer of this.current.root.layers) this.arrive(layer.id, null);
    for (const id of Object.keys(this.current.library)) for (const layer of layersOf(this.current.library[id]!)) this.arrive(layer.id, id);
    return this.homes;
  }

  private arrive(id: Id, symbolId: Id | null): void {
    if (this.homes!.has(id)) this.mixed = true;
    else this.homes!.set(id, symbolId);
  }

  private arrived(layer: Layer, symbolId: Id | null): void {
    if (this.homes) this.arrive(layer.id, symbolId);
  }

  private left(layer: Layer, symbolId: Id | null): void {
    if (this.homes?.get(layer.id) === symbolId) this.homes.delete(layer.id);
  }

  layer(at: Where): Mutable<Layer> {
    const layers = this.layers(at.symbolId);
    return (layers[at.index] = this.own(layers[at.index]!)) as Mutable<Layer>;
  }

  spans(at: Where): Span[] {
    const layer = this.layer(at);
    return (layer.spans = this.own(layer.spans)) as Span[];
  }

  span(at: Where, index: number): Mutable<Span> {
    const spans = this.spans(at);
    return (spans[index] = this.own(spans[index]!)) as Mutable<Span>;
  }

  elements(at: Where, index: number): Element[] {
    const span = this.span(at, index);
    return (span.elements = this.own(span.elements)) as Element[];
  }

  /** The document the command leaves: the one it was given when nothing changed. */
  result(): Document {
    if (this.current === this.base) return this.base;
    // What a command put in (its own records, the command's values) is frozen whole, as every
    // document the program holds is; the records it shares with the old document already are.
    // A copy's member that is still its frozen original's is passed over: adding a drawing to a
    // long list walks the drawing, not the list.
    const fresh = (child: unknown, original: unknown) =>
      child !== original && typeof child === 'object' && child !== null && !this.owned.has(child);
    for (const copy of this.owned) {
      const source = this.originals.get(copy);
      const original = source && isFrozenWhole(source) ? (source as Record<string, unknown>) : undefined;
      if (Array.isArray(copy)) {
        const before = Array.isArray(original) ? original : [];
        for (let i = 0; i < copy.length; i++) if (fresh(copy[i], before[i])) frozen(copy[i]);
      } else {
        for (const key of Object.keys(copy)) {
          const child = (copy as Record<string, unknown>)[key];
          if (fresh(child, original && Object.hasOwn(original, key) ? original[key] : undefined)) frozen(child);
        }
      }
      if (Array.isArray(copy)) freezeList(copy);
      else Object.freeze(copy);
    }
    return this.current;
  }
}
