import { describe, expect, it } from 'vitest';
import { frozen } from '../model/freeze';
import { doc, layer, library, span, spans, stroke, symbol } from '../model/testing/builders';
import type { Document } from '../model/types';
import { applyCommand } from './apply';
import { changesBetween, putsFor } from './changes';

const base = doc([layer('A', 'line', spans([2, 2], [[stroke('a'), stroke('b')]])), layer('B'), layer('C', 'audio')], {
  library: library(symbol('S', [layer('SL')], { mouths: { X: 1 } })),
  images: {},
});

const edit = (change: () => Partial<Document>): Document => frozen({ ...base, ...change() });
const rootLayers = (...layers: Document['root']['layers']) => ({ root: { layers } });
const [A, B, C] = base.root.layers as [Document['root']['layers'][0], Document['root']['layers'][0], Document['root']['layers'][0]];

const pairs: [string, Document][] = [
  ['settings', edit(() => ({ settings: { ...base.settings, width: 640 } }))],
  ['a picture added', edit(() => ({ images: { p: { id: 'p', name: 'p', format: 'png', width: 1, height: 1, data: new Uint8Array([1]) } } }))],
  ['a symbol added', edit(() => ({ library: { ...base.library, T: symbol('T', [layer('TL')]) } }))],
  ['a symbol removed', edit(() => ({ library: {} }))],
  ['a symbol renamed, mouths dropped', edit(() => ({ library: { S: { id: 'S', name: 'Mouth', timeline: base.library.S!.timeline } } }))],
  ['layers reordered', edit(() => rootLayers(C, A, B))],
  ['a layer removed', edit(() => rootLayers(A, C))],
  ['a layer removed and another added', edit(() => rootLayers(layer('N'), A, C))],
  ['a layer hidden', edit(() => rootLayers(A, { ...B, visible: false }, C))],
  ['a layer losing an optional member', edit(() => rootLayers(A, { ...B, collapsed: true }, C))],
  ['a span labelled', edit(() => rootLayers({ ...A, spans: [{ ...A.spans[0]!, label: 'walk' }, A.spans[1]!] }, B, C))],
  ['an element changed', edit(() => rootLayers({ ...A, spans: [{ ...A.spans[0]!, elements: [stroke('a', [5, 5, 1, 0]), A.spans[0]!.elements[1]!] }, A.spans[1]!] }, B, C))],
  ['elements reordered', edit(() => rootLayers({ ...A, spans: [{ ...A.spans[0]!, elements: [...A.spans[0]!.elements].reverse() }, A.spans[1]!] }, B, C))],
  ['spans retimed', edit(() => rootLayers({ ...A, spans: [span(0, 4, A.spans[0]!.elements.slice())] }, B, C))],
  ['a symbol layer edited', edit(() => ({ library: { S: { ...base.library.S!, timeline: { layers: [layer('SL', 'line', spans([3]))] } } } }))],
];

describe('restore puts documents back', () => {
  it.each(pairs)('%s, both ways', (_name, after) => {
    const changes = changesBetween(base, after);
    expect(changes.length).toBeGreaterThan(0);
    expect(applyCommand(base, { type: 'restore', puts: putsFor(changes, 'after') })).toEqual(after);
    expect(applyCommand(after, { type: 'restore', puts: putsFor(changes, 'before') })).toEqual(base);
  });

  it('keeps a layer someone else added while putting an order back', () => {
    const reordered = edit(() => rootLayers(C, A, B));
    const changes = changesBetween(base, reordered);
    const theirs = applyCommand(reordered, { type: 'addLayer', layer: { id: 'X', name: 'X', kind: 'line' }, index: 1 });
    const undone = applyCommand(theirs, { type: 'restore', puts: putsFor(changes, 'before') });
    expect(undone.root.layers.map((l) => l.id)).toEqual(['A', 'X', 'B', 'C']);
  });
});
