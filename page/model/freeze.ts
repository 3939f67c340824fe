// Documents made outside a command (new, opened, built by tests) are frozen whole, so that every
// document the program holds is immutable, as the ones commands produce already are. The walk
// keeps its own stack: an opened file may nest members of its own (a saved view, say) deeper
// than the call stack reaches.
//
// The page's engine answers whether a list is frozen by visiting every member, and a layer's
// list of drawings is long and made anew on every edit, so the lists frozen here are also
// remembered: asking again costs a lookup, not a walk.

const frozenLists = new WeakSet<object>();

function isPlain(value: object): boolean {
  if (Array.isArray(value)) return true;
  const proto = Object.getPrototypeOf(value);
  return proto === null || proto === Object.prototype;
}

/** Whether a record or list is frozen whole, with all it holds. */
export function isFrozenWhole(value: object): boolean {
  return Array.isArray(value) ? frozenLists.has(value) || Object.isFrozen(value) : Object.isFrozen(value);
}

/** Freezes a list whose members are frozen already. */
export function freezeList(list: unknown[]): void {
  Object.freeze(list);
  frozenLists.add(list);
}

export function frozen<T>(value: T): T {
  const stack: unknown[] = [value];
  while (stack.length > 0) {
    const item = stack.pop();
    // Typed arrays cannot be frozen; a frozen record was frozen whole when it was made.
    if (typeof item !== 'object' || item === null || !isPlain(item) || isFrozenWhole(item)) continue;
    Object.freeze(item);
    if (Array.isArray(item)) frozenLists.add(item);
    for (const child of Object.values(item)) if (typeof child === 'object' && child !== null) stack.push(child);
  }
  return value;
}
