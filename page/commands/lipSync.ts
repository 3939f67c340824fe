// Lip sync: the frames of the layer holding a mouth symbol's instance rewritten to its mouth keys.
import { castDraft, type Draft } from 'immer';
import { MOUTHS, type CommandOf, type Document, type Element, type Id, type Layer, type MouthKey, type Mouths, type Span } from '../model/types';
import { checkFrame, noSymbol } from './errors';
import { draftLayer, requireLayer, requireSpanIndex } from './locate';
import { settled } from './settled';

type Mutable<T> = { -readonly [K in keyof T]: T[K] };

const keysOutOfOrder = (): Error => new Error('Lip sync keys must run upwards from its first frame');

/**
 * The layer's spans with [from, to) made of one span per key. What lies before `from` is kept (a
 * span reaching into the range is cut; a layer too short is stretched to reach it); what lies
 * from `to` on is kept, a span reaching across `to` cut there, losing its label and playing its
 * sound on from the same place. Each key's span holds the key span's elements with the instance
 * showing the key's frame alone.
 */
export function lipSyncSpans(layer: Layer, keySpan: Span, instanceId: Id, keys: readonly MouthKey[], from: number, to: number): Span[] {
  const out: Span[] = [];
  for (const span of layer.spans) {
    if (span.start + span.duration <= from) out.push(span);
    else if (span.start < from) out.push({ ...span, duration: from - span.start });
  }
  const last = out[out.length - 1];
  if (!last) {
    if (from > 0) out.push({ start: 0, duration: from, elements: [] });
  } else if (last.start + last.duration < from) {
    out[out.length - 1] = { ...last, duration: from - last.start };
  }

  keys.forEach((key, i) => {
    const end = keys[i + 1]?.at ?? to;
    const elements = keySpan.elements.map(
      (element): Element =>
        element.type === 'instance' && element.id === instanceId ? { ...element, loop: 'single', firstFrame: key.firstFrame } : element,
    );
    const span: Mutable<Span> = { start: key.at, duration: end - key.at, elements };
    if (keySpan.effects) span.effects = keySpan.effects;
    out.push(span);
  });

  for (const span of layer.spans) {
    const end = span.start + span.duration;
    if (span.start >= to) {
      out.push(span);
    } else if (end > to) {
      const { label: _label, ...rest } = span;
      const cut: Mutable<Span> = { ...rest, start: to, duration: end - to };
      if (span.sound) cut.sound = { id: span.sound.id, offset: span.sound.offset + (to - span.start) };
      out.push(cut);
    }
  }
  return out;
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

export function lipSync(draft: Draft<Document>, doc: Document, command: CommandOf<'lipSync'>): void {
  const place = requireLayer(doc, command.layerId);
  const frame = checkFrame(command.frame);
  const span = place.layer.spans[requireSpanIndex(place.layer, frame)]!;
  const instance = span.elements.find((element) => element.id === command.instanceId);
  if (instance?.type !== 'instance') throw new Error(`No instance ${String(command.instanceId)} at frame ${frame}`);
  if (span.tween) throw new Error('Lip sync needs a keyframe, not a motion tween');
  const from = checkFrame(command.from);
  const to = checkFrame(command.to);
  const keys = checkKeys(command.keys, from, to);
  for (const other of place.layer.spans) {
    if (!other.tween) continue;
    const end = other.start + other.duration;
    const overlaps = other.start < to && end > from;
    const inside = other.start >= from && end <= to;
    if (overlaps && !inside) throw new Error('Lip sync would cut a motion tween in half');
  }

  draftLayer(draft, place).spans = castDraft(settled(lipSyncSpans(place.layer, span, instance.id, keys, from, to)));
  const symbol = Object.hasOwn(draft.library, instance.symbolId) ? draft.library[instance.symbolId] : undefined;
  if (!symbol) throw noSymbol(instance.symbolId);
  symbol.mouths = mouthsOf(command.mouths);
}
