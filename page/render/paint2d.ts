// A plain 2D-canvas painting of elements: enough for thumbnails, where a GPU context per
// picture would cost far more than it shows. Strokes are drawn as round polylines of their
// sampled widths, shapes as filled rings, pictures and tiles once their bytes are decoded.
import { IDENTITY } from '../model/matrix';
import { type Element, type Matrix, type RenderItem, TILE_SIZE } from '../model/types';

// Decoded pictures and tiles by their bytes; a decode that settles tells the page so that
// thumbnails paint again.
export const PICTURES_READY_EVENT = 'kivo-thumb-pictures';
const decoded = new WeakMap<Uint8Array, ImageBitmap | 'pending' | 'failed'>();

function pictureOf(data: Uint8Array): ImageBitmap | null {
  const known = decoded.get(data);
  if (known === undefined && typeof createImageBitmap === 'function') {
    decoded.set(data, 'pending');
    const copy = new Uint8Array(data);
    createImageBitmap(new Blob([copy]))
      .then((bitmap) => decoded.set(data, bitmap))
      .catch(() => decoded.set(data, 'failed'))
      .finally(() => window.dispatchEvent(new Event(PICTURES_READY_EVENT)));
    return null;
  }
  return known instanceof ImageBitmap ? known : null;
}

function paintElement(ctx: CanvasRenderingContext2D, element: Element, images: Readonly<Record<string, { data: Uint8Array }>>): void {
  switch (element.type) {
    case 'stroke': {
      const p = element.points;
      const scale = element.style.widthScale ?? 1;
      // #rrggbbaa is a valid CSS colour as it stands.
      ctx.strokeStyle = element.style.color;
      ctx.fillStyle = element.style.color;
      ctx.lineCap = 'round';
      ctx.lineJoin = 'round';
      if (p.length < 8) {
        if (p.length >= 3) {
          ctx.beginPath();
          ctx.arc(p[0]!, p[1]!, Math.max(0.5, (p[2]! * scale) / 2), 0, Math.PI * 2);
          ctx.fill();
        }
        return;
      }
      for (let i = 4; i + 3 < p.length; i += 4) {
        ctx.beginPath();
        ctx.lineWidth = Math.max(0.5, ((p[i - 2]! + p[i + 2]!) / 2) * scale);
        ctx.moveTo(p[i - 4]!, p[i - 3]!);
        ctx.lineTo(p[i]!, p[i + 1]!);
        ctx.stroke();
      }
      return;
    }
    case 'shape': {
      ctx.fillStyle = element.style.color;
      ctx.beginPath();
      for (const ring of element.rings) {
        for (let i = 0; i + 1 < ring.length; i += 2) {
          if (i === 0) ctx.moveTo(ring[0]!, ring[1]!);
          else ctx.lineTo(ring[i]!, ring[i + 1]!);
        }
        ctx.closePath();
      }
      ctx.fill('evenodd');
      return;
    }
    case 'image': {
      const picture = images[element.imageId];
      const bitmap = picture ? pictureOf(picture.data) : null;
      if (!bitmap) return;
      const m = element.transform;
      ctx.save();
      ctx.transform(m.a, m.b, m.c, m.d, m.tx, m.ty);
      ctx.drawImage(bitmap, 0, 0, element.width, element.height);
      ctx.restore();
      return;
    }
    case 'tile': {
      const bitmap = pictureOf(element.data);
      if (!bitmap) return;
      const m = element.transform ?? IDENTITY;
      ctx.save();
      ctx.transform(m.a, m.b, m.c, m.d, m.tx, m.ty);
      ctx.drawImage(bitmap, element.x * TILE_SIZE, element.y * TILE_SIZE, TILE_SIZE, TILE_SIZE);
      ctx.restore();
      return;
    }
    case 'instance':
      // Placed symbols arrive already flattened into their own elements.
      return;
  }
}

// Paints the items through `view` (document units to canvas pixels).
export function paintItems(
  ctx: CanvasRenderingContext2D,
  items: readonly (RenderItem | Element)[],
  view: Matrix,
  images: Readonly<Record<string, { data: Uint8Array }>> = {},
): void {
  for (const item of items) {
    const element = 'element' in item ? item.element : item;
    const m = 'element' in item ? item.matrix : IDENTITY;
    ctx.save();
    ctx.setTransform(view.a, view.b, view.c, view.d, view.tx, view.ty);
    ctx.transform(m.a, m.b, m.c, m.d, m.tx, m.ty);
    paintElement(ctx, element, images);
    ctx.restore();
  }
}

// The matrix that fits the box [minX, minY, maxX, maxY] centred into a width × height area.
export function fitBox(box: readonly [number, number, number, number], width: number, height: number, margin = 0): Matrix {
  const w = Math.max(1, box[2] - box[0]);
  const h = Math.max(1, box[3] - box[1]);
  const s = Math.min((width - 2 * margin) / w, (height - 2 * margin) / h);
  const tx = (width - w * s) / 2 - box[0] * s;
  const ty = (height - h * s) / 2 - box[1] * s;
  return { a: s, b: 0, c: 0, d: s, tx, ty };
}
