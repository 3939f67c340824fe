// The ink overlay: each pen sample drawn the moment it arrives, above the Stage's GPU canvas,
// until the committed stroke shows in the real frame.
//
// The overlay is a grid of small canvases made only where ink has been drawn and hidden again
// when it is dropped. The web view composites every shown canvas whole on each frame (a layer
// the size of the Stage costs as much to composite as the GPU canvas beneath it), so a stroke
// pays for the tiles it crosses, and a Stage without ink pays for none.
import { colourChannels } from '../model/colour';

/** CSS colour text for #rrggbbaa (canvas colour parsing does not take 8-digit hex everywhere). */
export function cssColour(colour: string): string {
  const channels = colourChannels(colour);
  if (!channels) return 'rgba(0, 0, 0, 1)';
  const [r, g, b, a] = channels;
  return `rgba(${r}, ${g}, ${b}, ${a / 255})`;
}

/** The side of one overlay tile in CSS pixels. */
export const INK_TILE = 256;

/** What the overlay needs of a tile's canvas. */
export interface InkTile {
  readonly context: InkContext | null;
  setShown(shown: boolean): void;
  remove(): void;
}

/** The 2D context operations the overlay draws with. */
export type InkContext = Pick<
  CanvasRenderingContext2D,
  | 'setTransform'
  | 'clearRect'
  | 'beginPath'
  | 'moveTo'
  | 'lineTo'
  | 'arc'
  | 'stroke'
  | 'fill'
  | 'getImageData'
  | 'strokeStyle'
  | 'fillStyle'
  | 'lineWidth'
  | 'lineCap'
  | 'lineJoin'
>;

/** Makes the tile at a column and row, `pixels` device pixels square. */
export type InkTileMaker = (column: number, row: number, pixels: number) => InkTile;

/** Columns and rows of the tiles that a box (CSS pixels, inclusive) touches. */
export function tilesCovering(left: number, top: number, right: number, bottom: number): [number, number][] {
  const c0 = Math.max(0, Math.floor(left / INK_TILE));
  const r0 = Math.max(0, Math.floor(top / INK_TILE));
  const c1 = Math.floor(right / INK_TILE);
  const r1 = Math.floor(bottom / INK_TILE);
  const out: [number, number][] = [];
  for (let r = r0; r <= r1; r++) for (let c = c0; c <= c1; c++) out.push([c, r]);
  return out;
}

interface Placed {
  readonly tile: InkTile;
  readonly column: number;
  readonly row: number;
  inked: boolean;
}

export class InkCanvas {
  private ratio = 1;
  private width = 1;
  private height = 1;
  private readonly tiles = new Map<string, Placed>();

  constructor(private readonly makeTile: InkTileMaker) {}

  resize(width: number, height: number, ratio: number): void {
    this.width = Math.max(1, width);
    this.height = Math.max(1, height);
    if (ratio === this.ratio) return;
    // Tiles are sized in device pixels: a new ratio needs new ones.
    this.ratio = ratio;
    for (const placed of this.tiles.values()) placed.tile.remove();
    this.tiles.clear();
  }

  /** A round-capped segment from (x0, y0) to (x1, y1), widths in CSS pixels, drawn now. */
  segment(x0: number, y0: number, w0: number, x1: number, y1: number, w1: number, colour: string): void {
    const r = this.ratio;
    const width = Math.max(0.5, ((w0 + w1) / 2) * r) / r;
    const pad = width / 2 + 1;
    this.drawOver(Math.min(x0, x1) - pad, Math.min(y0, y1) - pad, Math.max(x0, x1) + pad, Math.max(y0, y1) + pad, (ctx) => {
      ctx.strokeStyle = colour;
      ctx.lineCap = 'round';
      ctx.lineJoin = 'round';
      ctx.lineWidth = width;
      ctx.beginPath();
      ctx.moveTo(x0, y0);
      ctx.lineTo(x1, y1);
      ctx.stroke();
    });
  }

  /** A dot: the first sample of a stroke shows before the pen moves. */
  dot(x: number, y: number, width: number, colour: string): void {
    const radius = Math.max(0.25, (width / 2) * this.ratio) / this.ratio;
    const pad = radius + 1;
    this.drawOver(x - pad, y - pad, x + pad, y + pad, (ctx) => {
      ctx.fillStyle = colour;
      ctx.beginPath();
      ctx.arc(x, y, radius, 0, Math.PI * 2);
      ctx.fill();
    });
  }

  clear(): void {
    for (const placed of this.tiles.values()) {
      if (!placed.inked) continue;
      const ctx = placed.tile.context;
      if (ctx) {
        ctx.setTransform(1, 0, 0, 1, 0, 0);
        ctx.clearRect(0, 0, this.tilePixels(), this.tilePixels());
      }
      placed.tile.setShown(false);
      placed.inked = false;
    }
  }

  /** The overlay's RGBA at a point in CSS pixels; transparent where no ink is shown. */
  pixel(x: number, y: number): number[] {
    const side = INK_TILE * this.ratio;
    const gx = Math.round(x * this.ratio);
    const gy = Math.round(y * this.ratio);
    const column = Math.floor(gx / side);
    const row = Math.floor(gy / side);
    const placed = this.tiles.get(key(column, row));
    const ctx = placed?.inked ? placed.tile.context : null;
    if (!ctx) return [0, 0, 0, 0];
    return Array.from(ctx.getImageData(Math.floor(gx - column * side), Math.floor(gy - row * side), 1, 1).data);
  }

  /** Tiles shown now (for the Stage's tests). */
  shownTiles(): number {
    let n = 0;
    for (const placed of this.tiles.values()) if (placed.inked) n++;
    return n;
  }

  private tilePixels(): number {
    return Math.ceil(INK_TILE * this.ratio);
  }

  private drawOver(left: number, top: number, right: number, bottom: number, draw: (ctx: InkContext) => void): void {
    const r = this.ratio;
    const inside = tilesCovering(left, top, Math.min(right, this.width), Math.min(bottom, this.height));
    for (const [column, row] of inside) {
      const placed = this.tileAt(column, row);
      const ctx = placed.tile.context;
      if (!ctx) continue;
      // Drawn in the Stage's CSS pixels, moved to the tile's corner.
      ctx.setTransform(r, 0, 0, r, -column * INK_TILE * r, -row * INK_TILE * r);
      draw(ctx);
      if (!placed.inked) {
        placed.inked = true;
        placed.tile.setShown(true);
      }
    }
  }

  private tileAt(column: number, row: number): Placed {
    const k = key(column, row);
    let placed = this.tiles.get(k);
    if (!placed) {
      placed = { tile: this.makeTile(column, row, this.tilePixels()), column, row, inked: false };
      this.tiles.set(k, placed);
    }
    return placed;
  }
}

const key = (column: number, row: number) => `${column},${row}`;

/** Tiles as canvases inside the overlay's element, hidden until they hold ink. */
export function canvasTiles(container: HTMLElement): InkTileMaker {
  return (column, row, pixels) => {
    const canvas = document.createElement('canvas');
    canvas.width = pixels;
    canvas.height = pixels;
    canvas.className = 'stage-ink-tile';
    canvas.style.left = `${column * INK_TILE}px`;
    canvas.style.top = `${row * INK_TILE}px`;
    canvas.style.width = `${INK_TILE}px`;
    canvas.style.height = `${INK_TILE}px`;
    canvas.style.display = 'none';
    container.append(canvas);
    // `desynchronized` lets the canvas reach the screen without waiting for the page's
    // compositing; where the web view ignores it the canvas still draws at once.
    const context = canvas.getContext('2d', { desynchronized: true, alpha: true });
    return {
      context,
      setShown: (shown) => {
        canvas.style.display = shown ? '' : 'none';
      },
      remove: () => canvas.remove(),
    };
  };
}
