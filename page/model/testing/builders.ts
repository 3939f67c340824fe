// Small documents for tests, built from plain records and frozen like every real document.
import { DEFAULT_SETTINGS } from '../document';
import { frozen } from '../freeze';
import { IDENTITY } from '../matrix';
import type { Document, Element, Instance, Layer, LayerKind, Span, Stroke, Symbol } from '../types';

export function stroke(id: string, points: number[] = [0, 0, 2, 0, 10, 10, 2, 16], extra: Partial<Stroke> = {}): Stroke {
  return { type: 'stroke', id, points: new Float32Array(points), style: { color: '#000000ff', widthScale: 1 }, ...extra };
}

export function instance(id: string, symbolId: string, extra: Partial<Instance> = {}): Instance {
  return { type: 'instance', id, symbolId, transform: IDENTITY, loop: 'loop', firstFrame: 0, ...extra };
}

export function span(start: number, duration: number, elements: Element[] = [], extra: Partial<Span> = {}): Span {
  return { start, duration, elements, ...extra };
}

/** Spans of the given durations laid end to end, each holding the elements given for it. */
export function spans(durations: number[], elements: Element[][] = []): Span[] {
  let start = 0;
  return durations.map((duration, i) => {
    const s = span(start, duration, elements[i] ?? []);
    start += duration;
    return s;
  });
}

export function layer(id: string, kind: LayerKind = 'line', layerSpans: Span[] = [span(0, 1)], extra: Partial<Layer> = {}): Layer {
  return { id, name: id, kind, visible: true, locked: false, outline: false, tag: '#4a90d9ff', spans: layerSpans, ...extra };
}

export function symbol(id: string, layers: Layer[], extra: Partial<Symbol> = {}): Symbol {
  return { id, name: id, timeline: { layers }, ...extra };
}

export function doc(layers: Layer[], extra: Partial<Document> = {}): Document {
  return frozen({
    schema: 1,
    settings: DEFAULT_SETTINGS,
    library: {},
    sounds: {},
    images: {},
    root: { layers },
    ...extra,
  });
}

export function library(...symbols: Symbol[]): Record<string, Symbol> {
  return Object.fromEntries(symbols.map((s) => [s.id, s]));
}
