// Documents made outside a command (new, opened, built by tests) are frozen whole, so that every
// document the program holds is immutable, as the ones commands produce already are. The walk
// keeps its own stack: an opened file may nest members of its own (a saved view, say) deeper
// than the call stack reaches.
//
// The page's engine answers whether a list is frozen by visiting every member, and a layer's
// list of drawings is long and made anew on every edit, so the lists frozen here are also
// remembered: asking again costs a lookup, not a walk.
//
// Freezing a list costs that engine a walk that names every index, some 0.45 µs a member, and
// leaves the list several times slower to read; a command that adds one drawing to a list of
// thousands spent most of its time there, on every peer of a session, while the edit waited to
// be sent on or shown. So a long list a command makes is settled at once (counted as frozen
// from then on, by the checks here and by later commands) and frozen a short while later, out
// of the edit's way, a few at a time; one that nothing holds any more by then is passed over.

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

/** Lists from this length on are frozen a while after they are settled. */
export const LONG_LIST = 64;
/**
 * How long a settled list waits (ms) before it is frozen, give or take a turn of the page: long
 * enough that most lists a flood of a peer's edits makes and drops are gone by then (a tenth of a
 * second left six in seven of them still to freeze on a host; half a second, well under half).
 */
export const SETTLE_MS = 500;
/** Freezing stops for a turn after this long (ms), so that waiting work goes between. */
const SLICE_MS = 2;

const settling: { list: WeakRef<unknown[]>; due: number }[] = [];
let settleTimer: ReturnType<typeof setTimeout> | null = null;

function freezeDue(): void {
  settleTimer = null;
  const started = performance.now();
  let next = 0;
  while (next < settling.length) {
    const now = performance.now();
    if (settling[next]!.due > now) break;
    if (now - started >= SLICE_MS) {
      settling.splice(0, next);
      settleTimer = setTimeout(freezeDue, 0);
      return;
    }
    const list = settling[next++]!.list.deref();
    if (list) Object.freeze(list);
  }
  settling.splice(0, next);
  if (settling.length > 0) settleTimer = setTimeout(freezeDue, Math.max(0, settling[0]!.due - performance.now()));
}

/** Freezes every settled list that is still held now rather than later (tests start clean so). */
export function freezeSettledNow(): void {
  if (settleTimer !== null) clearTimeout(settleTimer);
  settleTimer = null;
  for (const { list } of settling.splice(0)) {
    const held = list.deref();
    if (held) Object.freeze(held);
  }
}

/**
 * Takes a list whose members are frozen already as frozen: a short one is frozen now, a long one
 * at most SETTLE_MS later. Nothing may write to it from now on.
 */
export function freezeList(list: unknown[]): void {
  frozenLists.add(list);
  if (list.length < LONG_LIST) {
    Object.freeze(list);
    return;
  }
  settling.push({ list: new WeakRef(list), due: performance.now() + SETTLE_MS });
  settleTimer ??= setTimeout(freezeDue, SETTLE_MS);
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
