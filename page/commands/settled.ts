// A new list handed to a draft frozen, the records new in it frozen too: Immer then takes it as
// it is instead of walking every record of the list, which made each step of a batch cost far
// more than copying the list.
import { frozen } from '../model/freeze';

/** `fresh`, when given, names every record new in the list, so the others need not be looked at. */
export function settled<T>(list: readonly T[], fresh?: readonly T[]): readonly T[] {
  if (Object.isFrozen(list)) return list;
  if (fresh) {
    for (const item of fresh) frozen(item);
    return Object.freeze(list);
  }
  for (let i = 0; i < list.length; i++) {
    const item = list[i];
    if (typeof item === 'object' && item !== null && !Object.isFrozen(item)) frozen(item);
  }
  return Object.freeze(list);
}
