import { describe, expect, it } from 'vitest';

import { freezeList, frozen, isFrozenWhole } from './freeze';

describe('frozen', () => {
  it('freezes a document from outside whole, lists included, and remembers its lists', () => {
    const list = [{ id: 'a', points: new Float32Array(2) }];
    const doc = frozen({ root: { layers: list } });
    expect([Object.isFrozen(doc), Object.isFrozen(doc.root), Object.isFrozen(list), Object.isFrozen(list[0])]).toEqual([true, true, true, true]);
    expect(isFrozenWhole(list)).toBe(true);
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
