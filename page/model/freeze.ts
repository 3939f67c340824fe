// Documents made outside a command (new, opened, built by tests) are frozen whole, so that every
// document the program holds is immutable, as the ones commands produce already are. The walk
// keeps its own stack: an opened file may nest members of its own (a saved view, say) deeper
// than the call stack reaches.
//
// A list a command makes is settled rather than frozen: the page's engine freezes a list, and
// answers whether one is frozen, by visiting every member, and a layer's list of drawings is
// long and made anew on every edit (well over a millisecond at 1,500 drawings). A settled list
// is never written to again; every record in it is frozen.

const settled = new WeakSet<object>();

function isPlain(value: object): boolean {
  if (Array.isArray(value)) return true;
  const proto = Object.getPrototypeOf(value);
  return proto === null || proto === Object.prototype;
}

/** Whether a record is frozen, or a list frozen or settled: either way whole, with all it holds. */
export function isSettled(value: object): boolean {
  return Array.isArray(value) ? settled.has(value) || Object.isFrozen(value) : Object.isFrozen(value);
}

/** Marks a list as done, its members frozen or settled already. */
export function settleList(list: readonly unknown[]): void {
  settled.add(list);
}

export function frozen<T>(value: T): T {
  const stack: unknown[] = [value];
  while (stack.length > 0) {
    const item = stack.pop();
    // Typed arrays cannot be frozen; a frozen record was frozen whole when it was made.
    if (typeof item !== 'object' || item === null || !isPlain(item) || isSettled(item)) continue;
    Object.freeze(item);
    if (Array.isArray(item)) settled.add(item);
    for (const child of Object.values(item)) if (typeof child === 'object' && child !== null) stack.push(child);
  }
  return value;
}
