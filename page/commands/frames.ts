// Frame and key commands of one layer.
import { castDraft, type Draft } from 'immer';
import { cameraAt } from '../model/camera';
import { layerEnd } from '../model/document';
import { tweenedInstance } from '../model/tween';
import type { CommandOf, Document, Element, Span } from '../model/types';
import { checkCount, checkFrame } from './errors';
import { draftLayer, requireLayer, requireSpanIndex } from './locate';
import { clearKey, insertFrames, keyAt, removeFrames } from './spans';
import { settled } from './settled';

/** The elements a span shows at a frame: a tween's instances as they stand there. */
function shownAt(span: Span, frame: number): readonly Element[] {
  const tween = span.tween;
  if (!tween) return span.elements;
  const offset = Math.min(frame, span.start + span.duration - 1) - span.start;
  return span.elements.map((element) => (element.type === 'instance' ? tweenedInstance(element, tween, offset) : element));
}

export function insertFrame(draft: Draft<Document>, doc: Document, command: CommandOf<'insertFrame'>): void {
  const frame = checkFrame(command.frame);
  const count = checkCount(command.count);
  const place = requireLayer(doc, command.layerId);
  const spans = insertFrames(place.layer.spans, frame, count);
  if (spans !== place.layer.spans) draftLayer(draft, place).spans = castDraft(settled(spans));
}

export function removeFrame(draft: Draft<Document>, doc: Document, command: CommandOf<'removeFrame'>): void {
  const frame = checkFrame(command.frame);
  const count = checkCount(command.count);
  const place = requireLayer(doc, command.layerId);
  requireSpanIndex(place.layer, frame);
  draftLayer(draft, place).spans = castDraft(settled(removeFrames(place.layer.spans, frame, count)));
}

export function insertKeyframe(draft: Draft<Document>, doc: Document, command: CommandOf<'insertKeyframe'>): void {
  const frame = checkFrame(command.frame);
  const place = requireLayer(doc, command.layerId);
  const { spans, index } = keyAt(place.layer.spans, frame, (span) => ({
    elements: span ? shownAt(span, frame) : [],
    keep: true,
  }));
  if (spans === place.layer.spans) return;
  // A key on a camera layer holds the camera where it stood, so the picture does not jump.
  const camera = place.layer.kind === 'camera' ? cameraAt(place.layer, Math.min(frame, lastFrame(place.layer.spans))) : null;
  // The list and its key are new: `keyAt` made them.
  if (camera) (spans as Span[])[index] = { ...spans[index]!, camera };
  draftLayer(draft, place).spans = castDraft(settled(spans));
}

function lastFrame(spans: readonly Span[]): number {
  return spans.length > 0 ? layerEnd({ spans }) - 1 : 0;
}

export function insertBlankKeyframe(draft: Draft<Document>, doc: Document, command: CommandOf<'insertBlankKeyframe'>): void {
  const frame = checkFrame(command.frame);
  const place = requireLayer(doc, command.layerId);
  const { spans } = keyAt(place.layer.spans, frame);
  if (spans !== place.layer.spans) draftLayer(draft, place).spans = castDraft(settled(spans));
}

export function clearKeyframe(draft: Draft<Document>, doc: Document, command: CommandOf<'clearKeyframe'>): void {
  const frame = checkFrame(command.frame);
  const place = requireLayer(doc, command.layerId);
  const index = requireSpanIndex(place.layer, frame);
  const spans = clearKey(place.layer.spans, index);
  if (spans !== place.layer.spans) draftLayer(draft, place).spans = castDraft(settled(spans));
}
