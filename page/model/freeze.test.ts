import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { applyCommand } from '../commands';
import { freezeList, freezeSettledNow, frozen, isFrozenWhole, LONG_LIST, SETTLE_MS } from './freeze';
import { doc, layer, span, stroke } from './testing/builders';

describe('frozen', () => {
  it('freezes a document from outside whole, lists included, and remembers its lists', () => {
    const list = [{ id: 'a', points: new Float32Array(2) }];
    const doc = frozen({ root: { layers: list } });
    expect([Object.isFrozen(doc), Object.isFrozen(doc.root), Object.isFrozen(list), Object.isFrozen(list[0])]).toEqual([true, true, true, true]);
    expect(isFrozenWhole(list)).toBe(true);
  });

  it('freezes a long list from outside at once too', () => {
    const list = Array.from({ length: LONG_LIST * 2 }, (_, i) => ({ id: String(i) }));
    frozen({ list });
    expect([Object.isFrozen(list), Object.isFrozen(list[LONG_LIST])]).toEqual([true, true]);
  });

  it('tells a frozen list from one still being made, and passes frozen ones over', () => {
    const member = { id: 'a' };
    const made = [member];
    expect(isFrozenWhole(made)).toBe(false);
    freezeList(made);
    expect([Object.isFrozen(made), isFrozenWhole(made)]).toEqual([true, true]);
    // A frozen list's members were frozen before it: the walk does not go in again.
    frozen({ made });
    expect(Object.isFrozen(member)).toBe(false);
    expect(isFrozenWhole({ id: 'b' })).toBe(false);
  });
});

describe('long lists', () => {
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'performance'] });
  });
  afterEach(() => {
    freezeSettledNow();
    vi.useRealTimers();
  });

  const long = (n = LONG_LIST) => Array.from({ length: n }, (_, i) => ({ id: String(i) }));

  it('counts as frozen at once and is frozen within the settling time', () => {
    const list = long();
    freezeList(list);
    expect(isFrozenWhole(list)).toBe(true);
    // Later commands and walks take it as frozen already.
    frozen({ list });
    expect(Object.isFrozen(list[0])).toBe(false);
    vi.advanceTimersByTime(SETTLE_MS);
    expect(Object.isFrozen(list)).toBe(true);
  });

  it('freezes one just under the length at once', () => {
    const list = long(LONG_LIST - 1);
    freezeList(list);
    expect(Object.isFrozen(list)).toBe(true);
  });

  it('freezes lists settled later at their own time, each within the settling time', () => {
    const first = long();
    freezeList(first);
    vi.advanceTimersByTime(SETTLE_MS / 2);
    const second = long();
    freezeList(second);
    vi.advanceTimersByTime(SETTLE_MS / 2);
    expect([Object.isFrozen(first), Object.isFrozen(second)]).toEqual([true, false]);
    vi.advanceTimersByTime(SETTLE_MS / 2);
    expect(Object.isFrozen(second)).toBe(true);
  });

  it('freezes a crowd of them in turns that leave room between, and ends with all frozen', () => {
    // Each freeze costs 0.5 ms of the clock here: a turn freezes a few, then gives way.
    let clock = 0;
    const now = vi.spyOn(performance, 'now').mockImplementation(() => clock);
    const freeze = Object.freeze;
    const spy = vi.spyOn(Object, 'freeze').mockImplementation((value) => {
      clock += 0.5;
      return freeze(value);
    });
    const lists = Array.from({ length: 40 }, () => long());
    for (const list of lists) freezeList(list);
    vi.advanceTimersByTime(SETTLE_MS - 1);
    expect(lists.some((list) => Object.isFrozen(list))).toBe(false);
    clock = SETTLE_MS;
    vi.advanceTimersToNextTimer();
    const firstTurn = lists.filter((list) => Object.isFrozen(list)).length;
    expect(firstTurn).toBeGreaterThan(0);
    expect(firstTurn).toBeLessThan(lists.length);
    vi.runAllTimers();
    spy.mockRestore();
    now.mockRestore();
    expect(lists.every((list) => Object.isFrozen(list))).toBe(true);
  });

  it('leaves a command result whole and frozen: a long list of drawings a little later, the rest at once', () => {
    const many = Array.from({ length: LONG_LIST + 10 }, (_, i) => stroke(`s${i}`));
    const before = doc([layer('L', 'line', [span(0, 1, many)])]);
    const after = applyCommand(before, { type: 'addElement', layerId: 'L', frame: 0, element: stroke('new') });
    const elements = after.root.layers[0]!.spans[0]!.elements;
    expect(elements).toHaveLength(many.length + 1);
    expect([isFrozenWhole(elements), Object.isFrozen(elements.at(-1)), Object.isFrozen(after.root.layers[0]!.spans[0])]).toEqual([true, true, true]);
    expect(Object.isFrozen(after.root.layers)).toBe(true);
    vi.advanceTimersByTime(SETTLE_MS);
    expect(Object.isFrozen(elements)).toBe(true);
    expect(() => (elements as unknown[]).push(stroke('late'))).toThrow(TypeError);
  });

  it('freezes every list still settling when asked to at once', () => {
    const lists = [long(), long(LONG_LIST * 3)];
    for (const list of lists) freezeList(list);
    freezeSettledNow();
    expect(lists.map((list) => Object.isFrozen(list))).toEqual([true, true]);
  });
});
