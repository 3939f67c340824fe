import { describe, expect, it } from 'vitest';

import { frozen } from '../model/freeze';
import { doc, instance, layer, span, stroke } from '../model/testing/builders';
import type { Document, Element } from '../model/types';
import { changeFault } from './documentCheck';

const COUNT = 40;
const strokes = Array.from({ length: COUNT }, (_, i) => stroke(`s${i}`));

function drawing(elements: readonly Element[]): Document {
  return frozen(doc([layer('L', 'line', [span(0, 2, [...elements]), span(2, 1, [stroke('other')])]), layer('M', 'line', [span(0, 3, [])])]));
}

/** `after` sharing every record of `before` but the first span of L, which holds `elements`. */
function withElements(before: Document, elements: readonly Element[]): Document {
  const [l, m] = before.root.layers;
  return frozen({ ...before, root: { layers: [{ ...l!, spans: [{ ...l!.spans[0]!, elements: [...elements] }, l!.spans[1]!] }, m!] } });
}

const lost = instance('lost', 'no such symbol');

describe("judging a peer's change on what it changed", () => {
  const before = drawing(strokes);
  const cases: [string, Element[], string | null][] = [
    ['a drawing added at the end of a long list', [...strokes, stroke('new')], null],
    ['a drawing added at the start', [stroke('new'), ...strokes], null],
    ['a drawing taken out of the middle', [...strokes.slice(0, 10), ...strokes.slice(11)], null],
    ['the list turned round', [...strokes].reverse(), null],
    ['a broken drawing at the end, named where it stands', [...strokes, lost], `span 0 element ${COUNT}`],
    ['a broken drawing put in the middle, named where it stands', [...strokes.slice(0, 7), lost, ...strokes.slice(7)], 'span 0 element 7'],
    ['a broken drawing in place of one, named where it stands', [...strokes.slice(0, 30), lost, ...strokes.slice(31)], 'span 0 element 30'],
  ];
  it.each(cases)('%s', (_name, elements, fault) => {
    const found = changeFault(before, withElements(before, elements));
    if (fault === null) expect(found).toBeNull();
    else expect(found).toContain(fault);
  });

  it('still finds a drawing whose symbol was taken away, where it stands untouched', () => {
    const held = frozen(doc([layer('L', 'line', [span(0, 1, [...strokes, instance('i', 'S')])])], { library: { S: { id: 'S', name: 'S', timeline: { layers: [] } } } }));
    const removed = frozen({ ...held, library: {} });
    expect(changeFault(held, removed)).toContain(`element ${COUNT}`);
  });
});
