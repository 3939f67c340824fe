// Structural equality of plain document data (records, arrays, typed arrays, primitives), as a
// saved file would tell them apart: a member holding undefined is not stored, so it counts as
// absent, and typed arrays are equal when they hold the same bytes of the same kind.

function sameBytes(a: ArrayBufferView, b: ArrayBufferView): boolean {
  if (a.constructor !== b.constructor || a.byteLength !== b.byteLength) return false;
  const x = new Uint8Array(a.buffer, a.byteOffset, a.byteLength);
  const y = new Uint8Array(b.buffer, b.byteOffset, b.byteLength);
  for (let i = 0; i < x.length; i++) if (x[i] !== y[i]) return false;
  return true;
}

function storedKeys(record: Record<string, unknown>): string[] {
  return Object.keys(record).filter((key) => record[key] !== undefined);
}

export function sameValue(a: unknown, b: unknown): boolean {
  // Shared records end the walk at once.
  if (a === b || Object.is(a, b)) return true;
  if (typeof a !== 'object' || typeof b !== 'object' || a === null || b === null) return false;
  const aView = ArrayBuffer.isView(a);
  if (aView || ArrayBuffer.isView(b)) return aView && ArrayBuffer.isView(b) && sameBytes(a, b as ArrayBufferView);
  if (Array.isArray(a) !== Array.isArray(b)) return false;
  const ra = a as Record<string, unknown>;
  const rb = b as Record<string, unknown>;
  const keys = storedKeys(ra);
  if (keys.length !== storedKeys(rb).length) return false;
  return keys.every((key) => sameValue(ra[key], rb[key]));
}
