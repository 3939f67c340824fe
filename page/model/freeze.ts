// Documents made outside a command (new, opened, built by tests) are frozen whole, so that every
// document the program holds is immutable, as the ones commands produce already are.
import { freeze } from 'immer';

export function frozen<T>(value: T): T {
  return freeze(value, true);
}
