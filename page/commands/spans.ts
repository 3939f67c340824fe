// Pure edits of a layer's span list. Each returns a new list sharing the untouched spans, or the
// very same list when nothing changes; the list stays contiguous from frame 0.
import { layerEnd, spanIndexAt } from '../model/document';
import type { Element, Span } from '../model/types';

type Mutable<T> = { -readonly [K in keyof T]: T[K] };

function shifted(span: Span, by: number): Span {
  return by === 0 ? span : { ...span, start: span.start + by };
}

/** Stretches the layer so that it ends exactly at `frame` (which lies at or past its end). */
function reachTo(spans: readonly Span[], frame: number): Span[] {
  // Spread, not slice: slicing a frozen list takes a slow path in the engine.
  const out = [...spans];
  const last = out[out.length - 1];
  if (!last) {
    if (frame > 0) out.push({ start: 0, duration: frame, elements: [] });
  } else if (last.start + last.duration < frame) {
    out[out.length - 1] = { ...last, duration: frame - last.start };
  }
  return out;
}

/** The rest of a span cut at `frame`, as a new key holding `elements`. */
function restOf(span: Span, frame: number, elements: readonly Element[], keepContent: boolean): Span {
  const rest: Mutable<Span> = { start: frame, duration: span.start + span.duration - frame, elements };
  if (keepContent) {
    if (span.effects) rest.effects = span.effects;
    // The sound plays on through the cut exactly as before.
    if (span.sound) rest.sound = { id: span.sound.id, offset: span.sound.offset + (frame - span.start) };
  }
  return rest;
}

/**
 * Makes a key at `frame` and answers the list and the key's index. At or past the end the last
 * span is stretched to the frame and a one-frame span begins there; inside a span the span is cut
 * and the new key takes the rest of its frames; a span's first frame is already a key.
 */
export function keyAt(
  spans: readonly Span[],
  frame: number,
  content: (span: Span | undefined) => { elements: readonly Element[]; keep: boolean } = () => ({ elements: [], keep: false }),
): { spans: readonly Span[]; index: number } {
  const index = spanIndexAt({ spans }, frame);
  if (index < 0) {
    const out = reachTo(spans, frame);
    const fill = content(spans[spans.length - 1]);
    const key: Mutable<Span> = { start: frame, duration: 1, elements: fill.elements };
    const last = spans[spans.length - 1];
    if (fill.keep && last?.effects) key.effects = last.effects;
    out.push(key);
    return { spans: out, index: out.length - 1 };
  }
  const span = spans[index]!;
  if (span.start === frame) return { spans, index };
  const fill = content(span);
  const out = [...spans];
  out.splice(index, 1, { ...span, duration: frame - span.start }, restOf(span, frame, fill.elements, fill.keep));
  return { spans: out, index: index + 1 };
}

/** Adds `count` frames at `frame`: inside a span it lasts longer; past the end the layer reaches frame + count. */
export function insertFrames(spans: readonly Span[], frame: number, count: number): readonly Span[] {
  const index = spanIndexAt({ spans }, frame);
  if (index < 0) {
    if (frame < layerEnd({ spans })) return spans;
    const out = reachTo(spans, frame);
    const last = out[out.length - 1];
    if (!last) return [{ start: 0, duration: count, elements: [] }];
    out[out.length - 1] = { ...last, duration: last.duration + count };
    return out;
  }
  return spans.map((span, i) =>
    i < index ? span : i === index ? { ...span, duration: span.duration + count } : shifted(span, count),
  );
}

/**
 * Takes up to `count` frames out from `frame` on; a span left without frames goes, and a span
 * that loses its first frames starts at `frame`. Work in proportion to the spans, whatever the count.
 */
export function removeFrames(spans: readonly Span[], frame: number, count: number): readonly Span[] {
  if (spanIndexAt({ spans }, frame) < 0) return spans;
  const cutEnd = frame + Math.min(count, layerEnd({ spans }) - frame);
  const removed = cutEnd - frame;
  const out: Span[] = [];
  for (const span of spans) {
    const end = span.start + span.duration;
    if (end <= frame) out.push(span);
    else if (span.start >= cutEnd) out.push(shifted(span, -removed));
    else {
      const duration = span.duration - (Math.min(end, cutEnd) - Math.max(span.start, frame));
      if (duration > 0) out.push({ ...span, start: Math.min(span.start, frame), duration });
    }
  }
  return out;
}

/** Takes the key at the span holding `frame` away: its frames join the span before it; the first span is emptied instead. */
export function clearKey(spans: readonly Span[], index: number): readonly Span[] {
  const span = spans[index]!;
  if (index === 0) {
    const blank: Span = { start: span.start, duration: span.duration, elements: [] };
    const unchanged = span.elements.length === 0 && Object.keys(span).length === 3;
    return unchanged ? spans : [blank, ...spans.slice(1)];
  }
  const before = spans[index - 1]!;
  const out = [...spans];
  out.splice(index - 1, 2, { ...before, duration: before.duration + span.duration });
  return out;
}
