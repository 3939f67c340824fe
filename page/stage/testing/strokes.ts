// Strokes for the Stage's tool tests: points given as x, y pairs, each sample the same width.
import type { Stroke } from '../../model/types';

export function stroke(id: string, xy: number[], width = 2, widthScale = 1): Stroke {
  const points: number[] = [];
  for (let i = 0; i < xy.length; i += 2) points.push(xy[i]!, xy[i + 1]!, width, i);
  return { type: 'stroke', id, points: new Float32Array(points), style: { color: '#000000ff', widthScale } };
}
