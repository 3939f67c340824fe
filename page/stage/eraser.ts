// The eraser: it removes, whole, every stroke its path touches.
import { SAMPLE_STRIDE } from '../geometry/strokeMesh';
import type { Element, Id } from '../model/types';
import { segmentDistance } from './pathDistance';

/**
 * Whether a stroke's ink comes within `radius` of the eraser's path (x, y pairs; a single
 * point is a dab). The stroke's ink reaches half its sample's width (times its style's width
 * scale) around its centre line.
 */
export function strokeTouched(points: Float32Array, widthScale: number, path: readonly number[], radius: number): boolean {
  const samples = points.length / SAMPLE_STRIDE;
  const steps = path.length / 2;
  if (samples < 1 || steps < 1) return false;
  for (let i = 0; i < samples; i++) {
    const j = Math.min(i + 1, samples - 1);
    const ax = points[i * SAMPLE_STRIDE]!;
    const ay = points[i * SAMPLE_STRIDE + 1]!;
    const bx = points[j * SAMPLE_STRIDE]!;
    const by = points[j * SAMPLE_STRIDE + 1]!;
    const reach = radius + (Math.max(points[i * SAMPLE_STRIDE + 2]!, points[j * SAMPLE_STRIDE + 2]!) * widthScale) / 2;
    for (let k = 0; k < steps; k++) {
      const l = Math.min(k + 1, steps - 1);
      if (segmentDistance(ax, ay, bx, by, path[k * 2]!, path[k * 2 + 1]!, path[l * 2]!, path[l * 2 + 1]!) <= reach) return true;
    }
  }
  return false;
}

/** The ids of the strokes among `elements` that the eraser's path touches. */
export function touchedStrokes(elements: readonly Element[], path: readonly number[], radius: number): Set<Id> {
  const hit = new Set<Id>();
  for (const element of elements) {
    if (element.type !== 'stroke') continue;
    if (strokeTouched(element.points, element.style.widthScale ?? 1, path, radius)) hit.add(element.id);
  }
  return hit;
}
