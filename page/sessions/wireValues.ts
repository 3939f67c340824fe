// What a value from a peer may hold beyond the records the validator names. The host passes
// every command it applies on as JSON text, and files keep members no one checks: a number JSON
// cannot carry (an infinity, minus zero, a sample that is not a number) would reach the guests
// as another number or fail the save, nesting past the file's limit would never open again, and
// a typed array where the document keeps none would come back from the file as its marker.
import { fromWire, toWire } from '../bridge/wire';
import { damaged } from '../files/fileError';
import { MAX_JSON_DEPTH } from '../files/jsonLimits';

const carries = (n: number): boolean => Number.isFinite(n) && !Object.is(n, -0);

/**
 * The first fault of a value held `depth` levels deep, or null. `placed` counts the typed arrays
 * that stand where the document keeps arrays (the validator's walk found them there); any other
 * typed array is a fault. The counts are used up.
 */
export function wireFault(value: unknown, depth: number, path: string, placed: Map<ArrayBufferView, number>): string | null {
  const place = (array: ArrayBufferView): boolean => {
    const left = placed.get(array) ?? 0;
    placed.set(array, left - 1);
    return left > 0;
  };
  const walk = (item: unknown, level: number, at: string): string | null => {
    if (typeof item === 'number') return carries(item) ? null : damaged(at).message;
    if (typeof item !== 'object' || item === null) return null;
    // A typed array is written as a marker object in the file: one level more.
    if (level + 1 > MAX_JSON_DEPTH) return damaged(at).message;
    if (item instanceof Float32Array) {
      if (!place(item)) return damaged(at).message;
      for (let i = 0; i < item.length; i++) if (!carries(item[i]!)) return damaged(at).message;
      return null;
    }
    if (item instanceof Uint8Array) return place(item) ? null : damaged(at).message;
    if (ArrayBuffer.isView(item)) return damaged(at).message;
    if (Array.isArray(item)) {
      for (let i = 0; i < item.length; i++) {
        const found = walk(item[i], level + 1, `${at} ${i}`);
        if (found) return found;
      }
      return null;
    }
    for (const key of Object.keys(item)) {
      const found = walk((item as Record<string, unknown>)[key], level + 1, `${at}.${key}`);
      if (found) return found;
    }
    return null;
  };
  return walk(value, depth, path);
}

/** Whether a value whose own level is `level` nests no deeper than a file may. */
export function nestsWithin(value: unknown, level: number): boolean {
  if (typeof value !== 'object' || value === null) return true;
  if (level > MAX_JSON_DEPTH) return false;
  if (ArrayBuffer.isView(value)) return true;
  const items = Array.isArray(value) ? value : Object.values(value);
  for (const item of items) if (!nestsWithin(item, level + 1)) return false;
  return true;
}

/** Whether every number in a value, typed arrays' included, reaches a peer as itself. */
function carriedWhole(value: unknown): boolean {
  const stack = [value];
  while (stack.length > 0) {
    const item = stack.pop();
    if (typeof item === 'number') {
      if (!carries(item)) return false;
    } else if (item instanceof Float32Array) {
      for (let i = 0; i < item.length; i++) if (!carries(item[i]!)) return false;
    } else if (typeof item === 'object' && item !== null && !ArrayBuffer.isView(item)) {
      for (const child of Object.values(item)) stack.push(child);
    }
  }
  return true;
}

/**
 * This window's own command as its peers will read it from the JSON text it is sent as: the
 * command itself, unless it holds a number JSON cannot carry (minus zero, a sample that is not a
 * number or is infinite), which every peer reads as another. Applied here in that form, the
 * command leaves the same drawing on every side.
 */
export function asSent<T>(command: T): T {
  return carriedWhole(command) ? command : (fromWire(JSON.parse(JSON.stringify(toWire(command)))) as T);
}
