// Putting drawings on a frame.
import type { CommandOf, Layer } from '../model/types';
import { cantDraw, checkFrame } from './errors';
import { requireLayer, requireSpanIndex } from './locate';
import type { Working } from './working';

const HOLDS_DRAWINGS = new Set<Layer['kind']>(['line', 'raster', 'guide', 'scenes']);

function drawingSpan(work: Working, layerId: string, frame: unknown) {
  const place = requireLayer(work, layerId);
  if (!HOLDS_DRAWINGS.has(place.layer.kind)) throw cantDraw(place.layer.id);
  const index = requireSpanIndex(place.layer, checkFrame(frame));
  return { place, index };
}

export function addElement(work: Working, command: CommandOf<'addElement'>): void {
  const { place, index } = drawingSpan(work, command.layerId, command.frame);
  work.elements(place, index).push(command.element);
}

export function replaceElements(work: Working, command: CommandOf<'replaceElements'>): void {
  const { place, index } = drawingSpan(work, command.layerId, command.frame);
  const old = place.layer.spans[index]!.elements;
  const same = old.length === command.elements.length && old.every((element, i) => element === command.elements[i]);
  if (!same) work.span(place, index).elements = command.elements;
}
