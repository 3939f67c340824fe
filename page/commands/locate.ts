// Finding the records a command works on.
import { spanIndexAt, type LayerPlace } from '../model/document';
import type { Id, Layer } from '../model/types';
import { noLayer, noSpan } from './errors';
import type { Working } from './working';

export function requireLayer(work: Working, layerId: Id): LayerPlace {
  const place = typeof layerId === 'string' ? work.findLayer(layerId) : undefined;
  if (!place) throw noLayer(String(layerId));
  return place;
}

export function requireSpanIndex(layer: Layer, frame: number): number {
  const index = spanIndexAt(layer, frame);
  if (index < 0) throw noSpan(layer.id, frame);
  return index;
}
