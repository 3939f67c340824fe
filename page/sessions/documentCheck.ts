// Documents from peers pass the same checks as documents from files: what the validator would
// refuse on opening must never enter this window's drawing, or it could not be saved and opened
// again.
import { errorText } from '../bridge/errorText';
import { changesBetween } from '../commands';
import { validateDocument } from '../files/validate';
import { frozen } from '../model/freeze';
import type { Document, Span } from '../model/types';

/**
 * A copy of the record tree with each typed array replaced by the marker files use, so that the
 * file validator can walk it; the arrays themselves are not copied.
 */
function withMarkers(value: unknown, samples: Float32Array[], bytes: Uint8Array[]): unknown {
  if (value instanceof Float32Array) return { $samples: samples.push(value) - 1 };
  if (value instanceof Uint8Array) return { $bytes: bytes.push(value) - 1 };
  if (ArrayBuffer.isView(value)) return { $typed: true }; // no record holds other arrays: refused
  if (Array.isArray(value)) return value.map((item) => withMarkers(item, samples, bytes));
  if (value !== null && typeof value === 'object') {
    const out: Record<string, unknown> = {};
    for (const key of Object.keys(value)) {
      const item = withMarkers((value as Record<string, unknown>)[key], samples, bytes);
      // A member named "__proto__" stays a member, as JSON.parse made it.
      if (key === '__proto__') Object.defineProperty(out, key, { value: item, enumerable: true, writable: true, configurable: true });
      else out[key] = item;
    }
    return out;
  }
  return value;
}

function validated(doc: unknown): Document {
  const samples: Float32Array[] = [];
  const bytes: Uint8Array[] = [];
  const marked = withMarkers(doc, samples, bytes);
  if (typeof marked !== 'object' || marked === null || (marked as Record<string, unknown>).schema !== 1) {
    throw new Error('That drawing is not of a schema this version knows.');
  }
  return validateDocument(
    marked,
    (n) => samples[n],
    (n) => bytes[n],
  );
}

/** The validator's complaint about a document, or null when it would open as a file. */
export function documentFault(doc: unknown): string | null {
  try {
    validated(doc);
    return null;
  } catch (error) {
    return errorText(error);
  }
}

/** The document as opening a file would give it (repairs made, frozen), or null when it would not open. */
export function checkedDocument(doc: unknown): Document | null {
  try {
    return frozen(validated(doc));
  } catch {
    return null;
  }
}

const STUB_BYTES = new Uint8Array(0);

/**
 * What the validator would say of `after`, judging only what changed since `before` (which
 * passed): a few changed drawings are checked on their own, with the document's symbols,
 * sounds and pictures standing by for their references. Any other change is judged whole.
 */
export function changeFault(before: Document, after: Document): string | null {
  if (before === after) return null;
  const changes = changesBetween(before, after);
  const spans: Span[] = [];
  for (const change of changes) {
    if (change.kind === 'element' && change.after) spans.push({ start: 0, duration: 1, elements: [change.after] });
    else if (change.kind === 'span' && change.after) {
      // Records are never changed in place: an element the span held before has passed already.
      const old = new Set<unknown>(change.before?.elements ?? []);
      spans.push({ ...change.after, start: 0, elements: change.after.elements.filter((element) => !old.has(element)) });
    }
    else return documentFault(after);
  }
  if (spans.length === 0) return null;
  const stubs = <T>(ids: readonly string[], make: (id: string) => T) => Object.fromEntries(ids.map((id) => [id, make(id)]));
  const probe: Document = {
    schema: 1,
    settings: after.settings,
    library: stubs(Object.keys(after.library), (id) => ({ id, name: '', timeline: { layers: [] } })),
    sounds: stubs(Object.keys(after.sounds), (id) => ({ id, name: '', format: '', data: STUB_BYTES })),
    images: stubs(Object.keys(after.images), (id) => ({ id, name: '', format: '', width: 1, height: 1, data: STUB_BYTES })),
    root: {
      layers: spans.map((span, i) => ({ id: `changed ${i}`, name: '', kind: 'line', visible: true, locked: false, outline: false, tag: '', spans: [span] })),
    },
  };
  return documentFault(probe);
}
