import { describe, expect, it } from 'vitest';

import { frozen, isSettled, settleList } from './freeze';

describe('frozen and settled', () => {
  it('freezes a document from outside whole, lists included', () => {
    const list = [{ id: 'a', points: new Float32Array(2) }];
    const doc = frozen({ root: { layers: list } });
    expect([Object.isFrozen(doc), Object.isFrozen(doc.root), Object.isFrozen(list), Object.isFrozen(list[0])]).toEqual([true, true, true, true]);
    expect(isSettled(list)).toBe(true);
  });

  it('tells a settled list from one still being made, and leaves settled ones alone', () => {
    const made = [Object.freeze({ id: 'a' })];
    expect(isSettled(made)).toBe(false);
    settleList(made);
    expect(isSettled(made)).toBe(true);
    frozen({ made });
    expect(Object.isFrozen(made)).toBe(false); // settled: the walk passes it over
    expect(isSettled({ id: 'b' })).toBe(false);
  });
});
