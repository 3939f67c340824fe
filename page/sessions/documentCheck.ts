// Documents from peers pass the same checks as documents from files: what the validator would
// refuse on opening must never enter this window's drawing, or it could not be saved and opened
// again.
import { errorText } from '../bridge/errorText';
import { changesBetween } from '../commands';
import { HeldArrays, validateHeld } from '../files/validate';
import { frozen } from '../model/freeze';
import type { Document, Element, Id, Layer, Span, Symbol, Timeline } from '../model/types';
import { wireFault } from './wireValues';

/** The validator's complaint about a document held in memory, or null when it would open as a file. */
export function documentFault(doc: unknown): string | null {
  try {
    validateHeld(doc, new HeldArrays(), false);
    return null;
  } catch (error) {
    return errorText(error);
  }
}

export const UNKNOWN_SCHEMA = 'That drawing is not of a schema this version knows.';

/**
 * A drawing from the host as opening a file would give it (repairs made in place, frozen), or
 * why it would not open, or would not come back from a file as it is.
 */
export function readDrawing(value: unknown): { readonly doc: Document } | { readonly why: string } {
  try {
    if (typeof value !== 'object' || value === null || (value as Record<string, unknown>).schema !== 1) return { why: UNKNOWN_SCHEMA };
    const arrays = new HeldArrays();
    const doc = validateHeld(value, arrays, true);
    const fault = wireFault(doc, 0, 'document', arrays.placed);
    return fault ? { why: fault } : { doc: frozen(doc) };
  } catch (error) {
    return { why: errorText(error) };
  }
}

/** Stands for a drawing that passed before and still stands where it stood. */
const KNOWN: Element = frozen({ type: 'tile', id: '', x: 0, y: 0, data: new Uint8Array(0) });

/**
 * The drawings of a changed list that are not where they stood before: the run between the
 * longest beginning and end the two lists share. An edit touches a few drawings of a long list.
 */
function changedRun(elements: readonly Element[], before: readonly Element[] | undefined): readonly Element[] {
  if (!before) return elements;
  const shared = Math.min(elements.length, before.length);
  let head = 0;
  while (head < shared && elements[head] === before[head]) head++;
  let tail = 0;
  while (tail < shared - head && elements[elements.length - 1 - tail] === before[before.length - 1 - tail]) tail++;
  return elements.slice(head, elements.length - tail);
}

/**
 * The layer with its spans' known drawings left out: what changed is judged, and the frame
 * chain. `exact` keeps every drawing's place (a known one stands in for each that passed
 * before), so that a complaint names the drawing where it stands; otherwise a changed list
 * keeps only its changed run, which costs that run rather than the list.
 */
function changedLayer(layer: Layer, before: Layer | undefined, exact: boolean): Layer {
  const knownLists = new Set(before?.spans.map((span) => span.elements));
  const oldByStart = new Map(before?.spans.map((span) => [span.start, span]));
  const spans = layer.spans.map((span): Span => {
    if (knownLists.has(span.elements)) return { ...span, elements: [] };
    const old = oldByStart.get(span.start)?.elements;
    if (!exact) return { ...span, elements: changedRun(span.elements, old) };
    const known = new Set<Element>(old);
    return { ...span, elements: span.elements.map((element) => (known.has(element) ? KNOWN : element)) };
  });
  return { ...layer, spans };
}

function timelineOf(doc: Document, symbolId: Id | null): Timeline | undefined {
  if (symbolId === null) return doc.root;
  return Object.hasOwn(doc.library, symbolId) ? doc.library[symbolId]!.timeline : undefined;
}

/**
 * What the validator would say of `after`, judging only what changed since `before` (which
 * passed): the layers that changed with their new drawings, the layer lists around them with
 * every layer's own members, and every symbol, sound and picture for the references. Removing a
 * symbol, sound or picture is judged on the whole drawing, where its users may stand.
 */
export function changeFault(before: Document, after: Document): string | null {
  if (before === after) return null;
  try {
    /** Timeline (null: the master) → layers changed there; a symbol new as a whole has all its layers changed. */
    const changed = new Map<Id | null, Set<Id> | 'all'>();
    const mark = (symbolId: Id | null, layer: Id) => {
      const set = changed.get(symbolId);
      if (set === 'all') return;
      if (set) set.add(layer);
      else changed.set(symbolId, new Set([layer]));
    };
    for (const change of changesBetween(before, after)) {
      switch (change.kind) {
        case 'sound':
        case 'image':
          if (change.after === null) return documentFault(after);
          break;
        case 'symbol':
          if (change.after === null) return documentFault(after);
          changed.set(change.id, 'all');
          break;
        case 'layer':
        case 'layerFields':
        case 'spans':
        case 'span':
        case 'element':
          mark(change.symbolId, change.layer);
          break;
        default:
          break;
      }
    }
    const probeTimeline = (symbolId: Id | null, timeline: Timeline, exact: boolean): Timeline => {
      const marked = changed.get(symbolId);
      const old = marked === 'all' ? undefined : timelineOf(before, symbolId);
      const oldById = marked && marked !== 'all' && old ? new Map(old.layers.map((layer) => [layer.id, layer])) : undefined;
      return {
        layers: timeline.layers.map((layer) =>
          marked === 'all' || marked?.has(layer.id) ? changedLayer(layer, oldById?.get(layer.id), exact) : { ...layer, spans: [] },
        ),
      };
    };
    const probe = (exact: boolean): Document => {
      // Built as own members whatever the keys, as a file's JSON would hold them.
      const library: Record<Id, Symbol> = Object.fromEntries(
        Object.entries(after.library).map(([id, symbol]) => [id, { ...symbol, timeline: probeTimeline(id, symbol.timeline, exact) }]),
      );
      return { ...after, library, root: probeTimeline(null, after.root, exact) };
    };
    // A fault found in the changed runs is told as judged with every drawing in its place.
    return documentFault(probe(false)) && documentFault(probe(true));
  } catch (error) {
    return errorText(error);
  }
}
