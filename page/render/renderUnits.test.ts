import { describe, expect, it } from 'vitest';

import { IDENTITY } from '../model/matrix';
import { stroke } from '../model/testing/builders';
import type { EffectGroup, RenderItem } from '../model/types';
import { renderUnits, sameSignature, unitChange, unitSignature } from './renderUnits';

const item = (layerId: string, id = `${layerId}${Math.random()}`, extra: Partial<RenderItem> = {}): RenderItem => ({ element: stroke(id), matrix: IDENTITY, layerId, outline: false, ...extra });
const layers = (names: string) => [...names].map((n) => item(n));
const spans = (items: RenderItem[], groups: EffectGroup[] = []) => renderUnits(items, groups).map((u) => [u.key, u.from, u.to]);
const opacity = (from: number, to: number): EffectGroup => ({ from, to, effects: [{ kind: 'opacity', amount: 0.5 }] });

describe('renderUnits', () => {
  it.each([
    ['one layer', 'AAA', [], [['A#0', 0, 3]]],
    ['a unit per layer change', 'AABA', [], [['A#0', 0, 2], ['B#0', 2, 3], ['A#1', 3, 4]]],
    ['a group kept whole though its layers differ', 'ABBC', [opacity(0, 3)], [['A#0', 0, 3], ['C#0', 3, 4]]],
    ['nested groups inside one unit', 'AAAB', [opacity(0, 3), opacity(1, 2)], [['A#0', 0, 3], ['B#0', 3, 4]]],
    ['a group running past the list is ignored, as drawing ignores it', 'AB', [opacity(1, 5)], [['A#0', 0, 1], ['B#0', 1, 2]]],
    ['nothing to draw', '', [], []],
  ] as const)('%s', (_name, names, groups, expected) => {
    expect(spans(layers(names), [...groups])).toEqual(expected);
  });

  it('says where drawing a unit starts looking for groups', () => {
    const units = renderUnits(layers('AABB'), [opacity(0, 1), opacity(2, 4)]);
    expect(units.map((u) => [u.group, u.grouped])).toEqual([[0, true], [1, true]]);
  });
});

describe('unit signatures', () => {
  const items = [item('A', 'a1'), item('A', 'a2'), item('B', 'b1')];
  const sig = (list: RenderItem[], groups: EffectGroup[] = [], beat: number | null = null) => unitSignature(list, groups, renderUnits(list, groups)[0]!, beat, {});

  it('are the same for the same records in new render items', () => {
    expect(sameSignature(sig(items), sig(items.map((i) => ({ ...i, matrix: { ...i.matrix } }))))).toBe(true);
  });

  it.each([
    ['a new element record', (list: RenderItem[]) => [{ ...list[0]!, element: { ...list[0]!.element } }, ...list.slice(1)]],
    ['a moved placement', (list: RenderItem[]) => [{ ...list[0]!, matrix: { ...IDENTITY, tx: 1 } }, ...list.slice(1)]],
    ['outline mode', (list: RenderItem[]) => [{ ...list[0]!, outline: true }, ...list.slice(1)]],
    ['an element taken away', (list: RenderItem[]) => list.slice(1)],
  ])('differ after %s, which is no addition on top', (_name, change) => {
    const before = sig(items);
    const after = sig(change(items));
    expect(sameSignature(before, after)).toBe(false);
    expect(unitChange(before, after)?.onTop).toBe(false);
  });

  it('tell an element added on top from a change', () => {
    const before = sig(items);
    const after = sig([items[0]!, items[1]!, item('A', 'a3'), items[2]!]);
    expect(after.items).toBe(3);
    expect(unitChange(before, after)?.onTop).toBe(true);
    expect(unitChange(before, sig([item('A', 'a0'), ...items]))?.onTop).toBe(false); // beneath is a change
  });

  describe('tell which run of items changed', () => {
    const [a, b, c, d] = ['a', 'b', 'c', 'd'].map((id) => item('A', id)) as [RenderItem, RenderItem, RenderItem, RenderItem];
    const x = item('A', 'x');
    const y = item('A', 'y');
    const ids = (list: readonly RenderItem[] | undefined) => list?.map((i) => i.element.id);
    it.each([
      ['added on top', [a, b], [a, b, x, y], [], ['x', 'y'], true],
      ['added beneath the last items', [a, b, c], [a, x, b, c], [], ['x'], false],
      ['added at the bottom', [a, b], [x, a, b], [], ['x'], false],
      ['taken from the middle', [a, b, c, d], [a, d], ['b', 'c'], [], false],
      ['the last item taken away', [a, b, c], [a, b], ['c'], [], false],
      ['one replaced', [a, b, c], [a, x, c], ['b'], ['x'], false],
      ['two apart: the items between them kept', [a, b, c, d], [x, b, c, y], ['a', 'd'], ['x', 'y'], false],
      ['one beneath the top, one on top, together', [a, b, c], [a, b, x, c, y], [], ['x', 'y'], false],
      ['the top one replaced, with one beneath it', [a, b, c], [a, x, b, y], ['c'], ['x', 'y'], false],
      ['moved down', [a, b, c, d], [a, d, b, c], ['d'], ['d'], false],
      ['moved up', [a, b, c, d], [b, c, a, d], ['a'], ['a'], false],
      ['all new', [a, b], [x, y], ['a', 'b'], ['x', 'y'], false],
      ['a repeated item added', [a, a], [a, a, a], [], ['a'], true],
    ] as const)('%s', (_name, before, after, removed, added, onTop) => {
      const change = unitChange(sig([...before]), sig([...after]));
      expect({ removed: ids(change?.removed), added: ids(change?.added), onTop: change?.onTop }).toEqual({ removed, added, onTop });
    });

    it('taking a run too long to compare as changed whole', () => {
      const long = Array.from({ length: 80 }, (_, i) => item('A', `l${i}`));
      const change = unitChange(sig([a, ...long, b]), sig([x, ...long, y]));
      expect({ removed: change?.removed.length, added: change?.added.length, onTop: change?.onTop }).toEqual({ removed: 82, added: 82, onTop: false });
      // Short enough, the same edit keeps what lies between.
      const short = long.slice(0, 20);
      expect(ids(unitChange(sig([a, ...short, b]), sig([x, ...short, y]))?.added)).toEqual(['x', 'y']);
    });

    it('counting a new picture of an image as a change of its item', () => {
      const image: RenderItem = { element: { type: 'image', id: 'i', imageId: 'pic', width: 4, height: 4, transform: IDENTITY }, matrix: IDENTITY, layerId: 'A', outline: false };
      const list = [a, image, b];
      const shows = (picture: string) => unitSignature(list, [], renderUnits(list, [])[0]!, null, { pic: picture as never });
      expect(ids(unitChange(shows('one'), shows('two'))?.added)).toEqual(['i']);
    });
  });

  it('count a mask’s items and the group’s effects, and no addition within groups', () => {
    const mask = item('M', 'm1');
    const list = [item('A', 'a1'), mask];
    const groups = (amount: number): EffectGroup[] => [{ from: 0, to: 1, effects: [{ kind: 'opacity', amount }], clip: { from: 1, to: 2 } }];
    const before = sig(list, groups(0.5));
    expect(sameSignature(before, sig([list[0]!, item('M', 'm2')], groups(0.5)))).toBe(false);
    expect(sameSignature(before, sig(list, groups(0.4)))).toBe(false);
    expect(unitChange(before, sig([list[0]!, item('A', 'a2'), mask], [{ ...groups(0.5)[0]!, to: 2, clip: { from: 2, to: 3 } }]))).toBeNull();
  });

  it('hold the beat only where something boils', () => {
    const still = [item('A', 'a1')];
    expect(sameSignature(sig(still, [], 1), sig(still, [], 2))).toBe(true);
    const boiling = [item('A', 'a1', { element: { ...stroke('b'), style: { color: '#000000ff', widthScale: 1, boil: 2 } } })];
    expect(sameSignature(sig(boiling, [], 1), sig(boiling, [], 2))).toBe(false);
    expect(unitChange(sig(boiling, [], 1), sig([...boiling, item('A', 'a2')], [], 2))).toBeNull();
  });
});
