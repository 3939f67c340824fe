// Edits of a layer's span list; the list stays contiguous from frame 0. Each reads the list as it
// stands and asks for it to edit (`edit`, the working copy's own list, copied the first time)
// only when something changes, so a command that changes nothing leaves the document as it was.
// An edit touches the spans it changes and the ones after them, never those before.
import { layerEnd, spanIndexAt } from '../model/document';
import type { Element, Span } from '../model/types';
import type { Mutable } from './working';

/** The list to edit, equal to the one read until the first edit. */
export type EditSpans = () => Span[];

function shifted(span: Span, by: number): Span {
  return by === 0 ? span : { ...span, start: span.start + by };
}

/** Stretches the layer so that it ends exactly at `frame` (which lies at or past its end). */
function reachTo(out: Span[], frame: number): void {
  const last = out[out.length - 1];
  if (!last) {
    if (frame > 0) out.push({ start: 0, duration: frame, elements: [] });
  } else if (last.start + last.duration < frame) {
    out[out.length - 1] = { ...last, duration: frame - last.start };
  }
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
 * Makes a key at `frame` and answers the key's index, and whether it is new. At or past the end
 * the last span is stretched to the frame and a one-frame span begins there; inside a span the
 * span is cut and the new key takes the rest of its frames; a span's first frame is already a key.
 */
export function keyAt(
  spans: readonly Span[],
  edit: EditSpans,
  frame: number,
  content: (span: Span | undefined) => { elements: readonly Element[]; keep: boolean } = () => ({ elements: [], keep: false }),
): { index: number; made: boolean } {
  const index = spanIndexAt({ spans }, frame);
  if (index < 0) {
    const last = spans[spans.length - 1];
    const fill = content(last);
    const key: Mutable<Span> = { start: frame, duration: 1, elements: fill.elements };
    if (fill.keep && last?.effects) key.effects = last.effects;
    const out = edit();
    reachTo(out, frame);
    out.push(key);
    return { index: out.length - 1, made: true };
  }
  const span = spans[index]!;
  if (span.start === frame) return { index, made: false };
  const fill = content(span);
  edit().splice(index, 1, { ...span, duration: frame - span.start }, restOf(span, frame, fill.elements, fill.keep));
  return { index: index + 1, made: true };
}

/** Adds `count` frames at `frame`: inside a span it lasts longer; past the end the layer reaches frame + count. */
export function insertFrames(spans: readonly Span[], edit: EditSpans, frame: number, count: number): void {
  const index = spanIndexAt({ spans }, frame);
  if (index < 0) {
    if (frame < layerEnd({ spans })) return;
    const out = edit();
    reachTo(out, frame);
    const last = out[out.length - 1];
    if (!last) out.push({ start: 0, duration: count, elements: [] });
    else out[out.length - 1] = { ...last, duration: last.duration + count };
    return;
  }
  const out = edit();
  out[index] = { ...out[index]!, duration: out[index]!.duration + count };
  for (let i = index + 1; i < out.length; i++) out[i] = shifted(out[i]!, count);
}

/**
 * Takes up to `count` frames out from `frame` on; a span left without frames goes, and a span
 * that loses its first frames starts at `frame`. Work in proportion to the spans from `frame`
 * on, whatever the count.
 */
export function removeFrames(spans: readonly Span[], edit: EditSpans, frame: number, count: number): void {
  const index = spanIndexAt({ spans }, frame);
  if (index < 0) return;
  const cutEnd = frame + Math.min(count, layerEnd({ spans }) - frame);
  const removed = cutEnd - frame;
  const out = edit();
  let kept = index;
  for (let i = index; i < out.length; i++) {
    const span = out[i]!;
    const end = span.start + span.duration;
    if (span.start >= cutEnd) out[kept++] = shifted(span, -removed);
    else {
      const duration = span.duration - (Math.min(end, cutEnd) - Math.max(span.start, frame));
      if (duration > 0) out[kept++] = { ...span, start: Math.min(span.start, frame), duration };
    }
  }
  out.length = kept;
}

/** Takes the key at the span `index` away: its frames join the span before it; the first span is emptied instead. */
export function clearKey(spans: readonly Span[], edit: EditSpans, index: number): void {
  const span = spans[index]!;
  if (index === 0) {
    const unchanged = span.elements.length === 0 && Object.keys(span).length === 3;
    if (!unchanged) edit()[0] = { start: span.start, duration: span.duration, elements: [] };
    return;
  }
  const before = spans[index - 1]!;
  edit().splice(index - 1, 2, { ...before, duration: before.duration + span.duration });
}
