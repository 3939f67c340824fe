// Bounding boxes of elements in document units.
import type { Element, Matrix, RenderItem } from '../model/types';
import { TILE_SIZE } from '../model/types';
import { applyMatrix, IDENTITY } from '../model/matrix';
import { ringsBox } from './shapeFan';
import { SAMPLE_STRIDE } from './strokeMesh';

export type Box = [minX: number, minY: number, maxX: number, maxY: number];

class BoxBuilder {
  minX = Infinity;
  minY = Infinity;
  maxX = -Infinity;
  maxY = -Infinity;

  add(x: number, y: number, r = 0): void {
    if (!Number.isFinite(x) || !Number.isFinite(y)) return;
    this.minX = Math.min(this.minX, x - r);
    this.minY = Math.min(this.minY, y - r);
    this.maxX = Math.max(this.maxX, x + r);
    this.maxY = Math.max(this.maxY, y + r);
  }

  addRect(m: Matrix, width: number, height: number): void {
    for (const [x, y] of [
      [0, 0],
      [width, 0],
      [0, height],
      [width, height],
    ] as const) {
      this.add(...applyMatrix(m, x, y));
    }
  }

  done(): Box | null {
    return this.minX <= this.maxX ? [this.minX, this.minY, this.maxX, this.maxY] : null;
  }
}

/** The box around `box`'s four corners carried through `m`; a corner that is not a number spoils it. */
export function boxThrough(m: Matrix, box: Box): Box {
  let minX = Infinity;
  let minY = Infinity;
  let maxX = -Infinity;
  let maxY = -Infinity;
  for (const [x, y] of [
    [box[0], box[1]],
    [box[2], box[1]],
    [box[0], box[3]],
    [box[2], box[3]],
  ] as const) {
    const [px, py] = applyMatrix(m, x, y);
    minX = Math.min(minX, px);
    minY = Math.min(minY, py);
    maxX = Math.max(maxX, px);
    maxY = Math.max(maxY, py);
  }
  return [minX, minY, maxX, maxY];
}

/** The box around both; `into` is null before the first. */
export function unionBox(into: Box | null, box: Box): Box {
  if (!into) return box;
  return [Math.min(into[0], box[0]), Math.min(into[1], box[1]), Math.max(into[2], box[2]), Math.max(into[3], box[3])];
}

/**
 * The box around strokes (with each sample's radius), shape rings, picture and tile corners.
 * Placed symbols are left out: their extent lives in the library, not in the element. A render
 * item counts where its placements put it, so flattened nested symbols land in the right place.
 */
export function elementsBox(elements: readonly (Element | RenderItem)[]): Box | null {
  let placed: Box | null = null;
  const own: Element[] = [];
  for (const entry of elements) {
    if ('element' in entry) {
      const inner = ownBox([entry.element]);
      if (inner) placed = unionBox(placed, boxThrough(entry.matrix, inner));
    } else {
      own.push(entry);
    }
  }
  const box = ownBox(own);
  return box ? unionBox(placed, box) : placed;
}

function ownBox(elements: readonly Element[]): Box | null {
  const box = new BoxBuilder();
  for (const element of elements) {
    switch (element.type) {
      case 'stroke': {
        const scale = (element.style.widthScale ?? 1) / 2;
        const p = element.points;
        for (let i = 0; i + SAMPLE_STRIDE <= p.length; i += SAMPLE_STRIDE) box.add(p[i]!, p[i + 1]!, Math.max(0, p[i + 2]! * scale));
        break;
      }
      case 'shape': {
        const rings = ringsBox(element.rings);
        if (rings) {
          box.add(rings[0], rings[1]);
          box.add(rings[2], rings[3]);
        }
        break;
      }
      case 'image':
        box.addRect(element.transform, element.width, element.height);
        break;
      case 'tile': {
        const m = element.transform ?? IDENTITY;
        const cell = { ...m, tx: m.tx + m.a * element.x * TILE_SIZE + m.c * element.y * TILE_SIZE, ty: m.ty + m.b * element.x * TILE_SIZE + m.d * element.y * TILE_SIZE };
        box.addRect(cell, TILE_SIZE, TILE_SIZE);
        break;
      }
      case 'instance':
        break;
    }
  }
  return box.done();
}
