// Small documents for the main window's tests, built by hand so each shows one thing.
import type { Document, Element, Layer, LayerKind, Span, Symbol } from '../../model/types';

export const identity = { a: 1, b: 0, c: 0, d: 1, tx: 0, ty: 0 };

export function stroke(id: string, color = '#000000ff'): Element {
  return { type: 'stroke', id, points: new Float32Array([0, 0, 1, 0, 10, 10, 1, 1]), style: { color, widthScale: 1 } };
}

export function shape(id: string, color: string): Element {
  return { type: 'shape', id, rings: [new Float32Array([0, 0, 10, 0, 0, 10])], style: { color } };
}

export function span(start: number, duration: number, elements: Element[] = [], label?: string): Span {
  return { start, duration, elements, ...(label === undefined ? {} : { label }) };
}

export function layer(id: string, kind: LayerKind, spans: Span[]): Layer {
  return { id, name: id, kind, visible: true, locked: false, outline: false, tag: '#4a90d9ff', spans };
}

export function documentOf(layers: Layer[], library: Record<string, Symbol> = {}): Document {
  return {
    schema: 1,
    settings: { width: 1920, height: 1080, fps: { num: 24, den: 1 }, background: '#ffffffff' },
    library,
    sounds: {},
    images: {},
    root: { layers },
  };
}
