// Lip sync: the frames of the layer holding a mouth symbol's instance rewritten to its mouth keys.
import { spanIndexAt } from '../model/document';
import { MOUTHS, type CommandOf, type Element, type Id, type Layer, type MouthKey, type Mouths, type Span } from '../model/types';
import { checkFrame, noSymbol } from './errors';
import { requireLayer, requireSpanIndex } from './locate';
import type { Mutable, Working } from './working';

const keysOutOfOrder = (): Error => new Error('Lip sync keys must run upwards from its first frame');

/**
 * Rewrites [from, to) of a layer's spans (`spans`, edited in place) as one span per key. What lies
 * before `from` is kept (a span reaching into the range is cut; a layer too short is stretched
 * to reach it); what lies from `to` on is kept, a span reaching across `to` cut there, losing its
 * label and playing its sound on from the same place. Each key's span holds the key span's
 * elements with the instance showing the key's frame alone. Only the spans from `from` on move.
 */
export function lipSyncSpans(spans: Span[], keySpan: Span, instanceId: Id, keys: readonly MouthKey[], from: number, to: number): void {
  const first = spanIndexAt({ spans }, from);
  const across = spanIndexAt({ spans }, to);
  const middle: Span[] = [];
  if (first < 0) {
    const last = spans[spans.length - 1];
    if (!last) {
      if (from > 0) middle.push({ start: 0, duration: from, elements: [] });
    } else if (last.start + last.duration < from) {
      spans[spans.length - 1] = { ...last, duration: from - last.start };
    }
  } else if (spans[first]!.start < from) {
    middle.push({ ...spans[first]!, duration: from - spans[first]!.start });
  }

  keys.forEach((key, i) => {
    const end = keys[i + 1]?.at ?? to;
    const elements = keySpan.elements.map(
      (element): Element =>
        element.type === 'instance' && element.id === instanceId ? { ...element, loop: 'single', firstFrame: key.firstFrame } : element,
    );
    const span: Mutable<Span> = { start: key.at, duration: end - key.at, elements };
    if (keySpan.effects) span.effects = keySpan.effects;
    middle.push(span);
  });

  // The first span kept whole after the range.
  let after = spans.length;
  if (across >= 0) {
    const span = spans[across]!;
    after = across;
    if (span.start < to) {
      const { label: _label, ...rest } = span;
      const cut: Mutable<Span> = { ...rest, start: to, duration: span.start + span.duration - to };
      if (span.sound) cut.sound = { id: span.sound.id, offset: span.sound.offset + (to - span.start) };
      middle.push(cut);
      after = across + 1;
    }
  }
  // Pushed one by one: a spread of many keys would overflow the call's arguments.
  const rest = spans.splice(after);
  spans.length = first < 0 ? spans.length : first;
  for (const span of middle) spans.push(span);
  for (const span of rest) spans.push(span);
}

function checkKeys(keys: unknown, from: number, to: number): readonly MouthKey[] {
  if (!Array.isArray(keys) || keys.length === 0) throw keysOutOfOrder();
  let before = -Infinity;
  keys.forEach((key: unknown, i) => {
    const { at, firstFrame } = (key ?? {}) as Partial<MouthKey>;
    if (typeof at !== 'number' || !Number.isSafeInteger(at) || (i === 0 && at !== from) || at <= before || at >= to) throw keysOutOfOrder();
    // Keys come from peers too: a frame that is no frame would damage the file.
    if (typeof firstFrame !== 'number' || !Number.isSafeInteger(firstFrame) || firstFrame < 0) throw keysOutOfOrder();
    before = at;
  });
  return keys as readonly MouthKey[];
}

/** The command's map, keeping only mouth letters with whole frame numbers (what a file may hold). */
function mouthsOf(mouths: unknown): Mouths {
  const out: Mutable<Mouths> = {};
  if (mouths === null || typeof mouths !== 'object') return out;
  for (const letter of MOUTHS) {
    const frame: unknown = Object.hasOwn(mouths, letter) ? (mouths as Record<string, unknown>)[letter] : undefined;
    if (typeof frame === 'number' && Number.isSafeInteger(frame) && frame >= 0) out[letter] = frame;
  }
  return out;
}

export function lipSync(work: Working, command: CommandOf<'lipSync'>): void {
  const doc = work.doc;
  const place = requireLayer(work, command.layerId);
  const frame = checkFrame(command.frame);
  const spans = place.layer.spans;
  const span = spans[requireSpanIndex(place.layer, frame)]!;
  const instance = span.elements.find((element) => element.id === command.instanceId);
  if (instance?.type !== 'instance') throw new Error(`No instance ${String(command.instanceId)} at frame ${frame}`);
  if (span.tween) throw new Error('Lip sync needs a keyframe, not a motion tween');
  const from = checkFrame(command.from);
  const to = checkFrame(command.to);
  const keys = checkKeys(command.keys, from, to);
  // Only spans reaching into the range can be cut.
  const first = spanIndexAt(place.layer, from);
  for (let i = first; i >= 0 && i < spans.length && spans[i]!.start < to; i++) {
    const other = spans[i]!;
    if (!other.tween) continue;
    const end = other.start + other.duration;
    const overlaps = other.start < to && end > from;
    const inside = other.start >= from && end <= to;
    if (overlaps && !inside) throw new Error('Lip sync would cut a motion tween in half');
  }
  if (!Object.hasOwn(doc.library, instance.symbolId)) throw noSymbol(instance.symbolId);

  lipSyncSpans(work.spans(place), span, instance.id, keys, from, to);
  work.symbol(instance.symbolId).mouths = mouthsOf(command.mouths);
}
