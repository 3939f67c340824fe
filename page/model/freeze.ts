// Documents made outside a command (new, opened, built by tests) are frozen whole, so that every
// document the program holds is immutable, as the ones commands produce already are (Immer
// freezes those). The walk keeps its own stack: an opened file may nest members of its own
// (a saved view, say) deeper than the call stack reaches.

function isPlain(value: object): boolean {
  if (Array.isArray(value)) return true;
  const proto = Object.getPrototypeOf(value);
  return proto === null || proto === Object.prototype;
}

export function frozen<T>(value: T): T {
  const stack: unknown[] = [value];
  while (stack.length > 0) {
    const item = stack.pop();
    // Typed arrays cannot be frozen; a frozen record was frozen whole when it was made.
    if (typeof item !== 'object' || item === null || Object.isFrozen(item) || !isPlain(item)) continue;
    Object.freeze(item);
    for (const child of Object.values(item)) if (typeof child === 'object' && child !== null) stack.push(child);
  }
  return value;
}
