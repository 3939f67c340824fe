// Putting drawings on a frame.
import { castDraft, type Draft } from 'immer';
import type { CommandOf, Document, Layer } from '../model/types';
import { cantDraw, checkFrame } from './errors';
import { draftLayer, requireLayer, requireSpanIndex } from './locate';

const HOLDS_DRAWINGS = new Set<Layer['kind']>(['line', 'raster', 'guide', 'scenes']);

function drawingSpan(doc: Document, layerId: string, frame: unknown) {
  const place = requireLayer(doc, layerId);
  if (!HOLDS_DRAWINGS.has(place.layer.kind)) throw cantDraw(place.layer.id);
  const index = requireSpanIndex(place.layer, checkFrame(frame));
  return { place, index };
}

export function addElement(draft: Draft<Document>, doc: Document, command: CommandOf<'addElement'>): void {
  const { place, index } = drawingSpan(doc, command.layerId, command.frame);
  draftLayer(draft, place).spans[index]!.elements.push(castDraft(command.element));
}

export function replaceElements(draft: Draft<Document>, doc: Document, command: CommandOf<'replaceElements'>): void {
  const { place, index } = drawingSpan(doc, command.layerId, command.frame);
  const old = place.layer.spans[index]!.elements;
  const same = old.length === command.elements.length && old.every((element, i) => element === command.elements[i]);
  if (!same) draftLayer(draft, place).spans[index]!.elements = castDraft(command.elements);
}
