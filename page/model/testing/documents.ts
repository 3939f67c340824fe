// Small documents for the main window's and the file actions' tests: the builders, with strokes and
// shapes of a chosen colour.
import { doc } from './builders';
import type { Document, Element, Layer, Span, Symbol } from '../types';

export { layer } from './builders';

export function stroke(id: string, color = '#000000ff'): Element {
  return { type: 'stroke', id, points: new Float32Array([0, 0, 1, 0, 10, 10, 1, 1]), style: { color, widthScale: 1 } };
}

export function shape(id: string, color: string): Element {
  return { type: 'shape', id, rings: [new Float32Array([0, 0, 10, 0, 0, 10])], style: { color } };
}

export function span(start: number, duration: number, elements: Element[] = [], label?: string): Span {
  return { start, duration, elements, ...(label === undefined ? {} : { label }) };
}

export function documentOf(layers: Layer[], library: Record<string, Symbol> = {}): Document {
  return doc(layers, { library });
}
