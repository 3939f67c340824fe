import { describe, expect, it } from 'vitest';

import { IDENTITY } from '../model/matrix';
import { stroke } from '../model/testing/builders';
import type { EffectGroup, RenderItem } from '../model/types';
import { appendsTo, renderUnits, sameSignature, unitSignature } from './renderUnits';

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
    expect(appendsTo(before, after)).toBe(false);
  });

  it('tell an element added on top from a change', () => {
    const before = sig(items);
    const after = sig([items[0]!, items[1]!, item('A', 'a3'), items[2]!]);
    expect(after.items).toBe(3);
    expect(appendsTo(before, after)).toBe(true);
    expect(appendsTo(before, sig([item('A', 'a0'), ...items]))).toBe(false); // beneath is a change
  });

  it('count a mask’s items and the group’s effects, and no addition within groups', () => {
    const mask = item('M', 'm1');
    const list = [item('A', 'a1'), mask];
    const groups = (amount: number): EffectGroup[] => [{ from: 0, to: 1, effects: [{ kind: 'opacity', amount }], clip: { from: 1, to: 2 } }];
    const before = sig(list, groups(0.5));
    expect(sameSignature(before, sig([list[0]!, item('M', 'm2')], groups(0.5)))).toBe(false);
    expect(sameSignature(before, sig(list, groups(0.4)))).toBe(false);
    expect(appendsTo(before, sig([list[0]!, item('A', 'a2'), mask], [{ ...groups(0.5)[0]!, to: 2, clip: { from: 2, to: 3 } }]))).toBe(false);
  });

  it('hold the beat only where something boils', () => {
    const still = [item('A', 'a1')];
    expect(sameSignature(sig(still, [], 1), sig(still, [], 2))).toBe(true);
    const boiling = [item('A', 'a1', { element: { ...stroke('b'), style: { color: '#000000ff', widthScale: 1, boil: 2 } } })];
    expect(sameSignature(sig(boiling, [], 1), sig(boiling, [], 2))).toBe(false);
  });
});
