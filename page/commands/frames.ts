// Frame and key commands of one layer.
import { cameraAt } from '../model/camera';
import { layerEnd } from '../model/document';
import { tweenedInstance } from '../model/tween';
import type { CommandOf, Element, Span } from '../model/types';
import { checkCount, checkFrame } from './errors';
import { requireLayer, requireSpanIndex } from './locate';
import { clearKey, insertFrames, keyAt, removeFrames } from './spans';
import type { Working } from './working';

/** The elements a span shows at a frame: a tween's instances as they stand there. */
function shownAt(span: Span, frame: number): readonly Element[] {
  const tween = span.tween;
  if (!tween) return span.elements;
  const offset = Math.min(frame, span.start + span.duration - 1) - span.start;
  return span.elements.map((element) => (element.type === 'instance' ? tweenedInstance(element, tween, offset) : element));
}

export function insertFrame(work: Working, command: CommandOf<'insertFrame'>): void {
  const frame = checkFrame(command.frame);
  const count = checkCount(command.count);
  const place = requireLayer(work, command.layerId);
  insertFrames(place.layer.spans, () => work.spans(place), frame, count);
}

export function removeFrame(work: Working, command: CommandOf<'removeFrame'>): void {
  const frame = checkFrame(command.frame);
  const count = checkCount(command.count);
  const place = requireLayer(work, command.layerId);
  requireSpanIndex(place.layer, frame);
  removeFrames(place.layer.spans, () => work.spans(place), frame, count);
}

export function insertKeyframe(work: Working, command: CommandOf<'insertKeyframe'>): void {
  const frame = checkFrame(command.frame);
  const place = requireLayer(work, command.layerId);
  const layer = place.layer;
  // A key on a camera layer holds the camera where it stood, so the picture does not jump;
  // worked out before the edit, which may change the list in place.
  const camera = layer.kind === 'camera' ? cameraAt(layer, Math.min(frame, lastFrame(layer.spans))) : null;
  const { index, made } = keyAt(layer.spans, () => work.spans(place), frame, (span) => ({
    elements: span ? shownAt(span, frame) : [],
    keep: true,
  }));
  if (made && camera) work.span(place, index).camera = camera;
}

function lastFrame(spans: readonly Span[]): number {
  return spans.length > 0 ? layerEnd({ spans }) - 1 : 0;
}

export function insertBlankKeyframe(work: Working, command: CommandOf<'insertBlankKeyframe'>): void {
  const frame = checkFrame(command.frame);
  const place = requireLayer(work, command.layerId);
  keyAt(place.layer.spans, () => work.spans(place), frame);
}

export function clearKeyframe(work: Working, command: CommandOf<'clearKeyframe'>): void {
  const frame = checkFrame(command.frame);
  const place = requireLayer(work, command.layerId);
  const index = requireSpanIndex(place.layer, frame);
  clearKey(place.layer.spans, () => work.spans(place), index);
}
