import { describe, expect, it } from 'vitest';

import { INK_TILE, InkCanvas, tilesCovering, type InkContext, type InkTileMaker } from './inkCanvas';

/** A tile that records what is drawn on it and keeps the alpha of its pixels in a grid. */
class FakeTile {
  shown = false;
  removed = false;
  readonly calls: string[] = [];
  readonly alpha: Uint8Array;
  private transform = [1, 0, 0, 1, 0, 0];
  private path: [number, number][] = [];

  constructor(
    readonly column: number,
    readonly row: number,
    readonly pixels: number,
  ) {
    this.alpha = new Uint8Array(pixels * pixels);
  }

  private toPixel(x: number, y: number): [number, number] {
    const [a, , , d, e, f] = this.transform;
    return [x * a! + e!, y * d! + f!];
  }

  // Paints the pixels whose centres lie within half the line width of the path's first segment
  // (or within the arc's radius): enough to tell where ink landed.
  private paint(radius: number): void {
    const [a] = this.transform;
    const points = this.path;
    const [p, q] = [points[0]!, points[1] ?? points[0]!];
    const r = radius * a!;
    for (let y = 0; y < this.pixels; y++) {
      for (let x = 0; x < this.pixels; x++) {
        const [dx, dy] = [q[0] - p[0], q[1] - p[1]];
        const length = dx * dx + dy * dy;
        const t = length === 0 ? 0 : Math.max(0, Math.min(1, ((x + 0.5 - p[0]) * dx + (y + 0.5 - p[1]) * dy) / length));
        if (Math.hypot(x + 0.5 - (p[0] + t * dx), y + 0.5 - (p[1] + t * dy)) <= r) this.alpha[y * this.pixels + x] = 255;
      }
    }
  }

  readonly context: InkContext = (() => {
    const tile = this;
    let arcRadius = 0;
    return {
      strokeStyle: '',
      fillStyle: '',
      lineWidth: 1,
      lineCap: 'butt',
      lineJoin: 'miter',
      setTransform(...m: number[]) {
        tile.transform = m;
      },
      clearRect() {
        tile.calls.push('clearRect');
        tile.alpha.fill(0);
      },
      beginPath() {
        tile.path = [];
      },
      moveTo(x: number, y: number) {
        tile.path.push(tile.toPixel(x, y));
      },
      lineTo(x: number, y: number) {
        tile.path.push(tile.toPixel(x, y));
      },
      arc(x: number, y: number, radius: number) {
        tile.path.push(tile.toPixel(x, y));
        arcRadius = radius;
      },
      stroke() {
        tile.calls.push('stroke');
        tile.paint((this as { lineWidth: number }).lineWidth / 2);
      },
      fill() {
        tile.calls.push('fill');
        tile.paint(arcRadius);
      },
      getImageData(x: number, y: number) {
        return { data: new Uint8ClampedArray([0, 0, 0, tile.alpha[y * tile.pixels + x]!]) } as ImageData;
      },
    } as unknown as InkContext;
  })();

  setShown(shown: boolean): void {
    this.shown = shown;
  }

  remove(): void {
    this.removed = true;
  }
}

function overlay(width = 1000, height = 600, ratio = 1) {
  const made: FakeTile[] = [];
  const maker: InkTileMaker = (column, row, pixels) => {
    const tile = new FakeTile(column, row, pixels);
    made.push(tile);
    return tile;
  };
  const ink = new InkCanvas(maker);
  ink.resize(width, height, ratio);
  const shown = () => made.filter((t) => t.shown && !t.removed).map((t) => [t.column, t.row]);
  return { ink, made, shown };
}

describe('tilesCovering', () => {
  it.each([
    ['inside one tile', [10, 10, 20, 20], [[0, 0]]],
    ['across a column edge', [250, 10, 260, 20], [[0, 0], [1, 0]]],
    ['across a corner', [250, 250, 260, 260], [[0, 0], [1, 0], [0, 1], [1, 1]]],
    ['left of the Stage', [-30, 10, -5, 20], []],
    ['partly left of the Stage', [-30, 10, 5, 20], [[0, 0]]],
  ] as const)('%s', (_name, [l, t, r, b], expected) => {
    expect(tilesCovering(l, t, r, b)).toEqual(expected);
  });
});

describe('the ink overlay', () => {
  it('shows nothing until ink is drawn', () => {
    const { ink, made } = overlay();
    expect(made).toHaveLength(0);
    expect(ink.shownTiles()).toBe(0);
    expect(ink.pixel(100, 100)).toEqual([0, 0, 0, 0]);
  });

  it('draws a segment only into the tiles it crosses, at the tile-local place', () => {
    const { ink, shown } = overlay();
    ink.segment(INK_TILE - 20, 40, 4, INK_TILE + 20, 40, 4, 'red');
    expect(shown()).toEqual([[0, 0], [1, 0]]);
    // Both halves of the line are inked, in the Stage's coordinates.
    expect(ink.pixel(INK_TILE - 10, 40)[3]).toBe(255);
    expect(ink.pixel(INK_TILE + 10, 40)[3]).toBe(255);
    expect(ink.pixel(INK_TILE + 10, 60)[3]).toBe(0);
  });

  it('inks a neighbouring tile that only the line width reaches', () => {
    const { ink, shown } = overlay();
    ink.segment(10, INK_TILE - 2, 10, 60, INK_TILE - 2, 10, 'red');
    expect(shown()).toEqual([[0, 0], [0, 1]]);
    expect(ink.pixel(30, INK_TILE + 1)[3]).toBe(255);
  });

  it('draws the first dot of a stroke', () => {
    const { ink, shown } = overlay();
    ink.dot(300, 300, 8, 'red');
    expect(shown()).toEqual([[1, 1]]);
    expect(ink.pixel(300, 300)[3]).toBe(255);
    expect(ink.pixel(310, 300)[3]).toBe(0);
  });

  it('never makes tiles beyond the Stage', () => {
    const { ink, made } = overlay(300, 200);
    ink.segment(280, 150, 4, 900, 700, 4, 'red');
    expect(made.map((t) => [t.column, t.row])).toEqual([[1, 0]]);
  });

  it('clears and hides every inked tile, and takes them up again for the next stroke', () => {
    const { ink, made, shown } = overlay();
    ink.segment(10, 10, 4, 600, 10, 4, 'red');
    expect(shown()).toHaveLength(3);
    ink.clear();
    expect(shown()).toEqual([]);
    expect(ink.shownTiles()).toBe(0);
    expect(made.every((t) => t.alpha.every((a) => a === 0))).toBe(true);
    expect(ink.pixel(300, 10)).toEqual([0, 0, 0, 0]);
    ink.segment(10, 10, 4, 20, 10, 4, 'red');
    expect(made).toHaveLength(3);
    expect(shown()).toEqual([[0, 0]]);
  });

  it('leaves tiles without ink alone when it clears', () => {
    const { ink, made } = overlay();
    ink.segment(10, 10, 4, 20, 10, 4, 'red');
    ink.clear();
    ink.clear();
    expect(made[0]!.calls.filter((c) => c === 'clearRect')).toHaveLength(1);
  });

  it('draws at device pixels and makes new tiles for a new pixel ratio', () => {
    const { ink, made } = overlay(1000, 600, 2);
    ink.segment(10, 10, 4, 100, 10, 4, 'red');
    expect(made[0]!.pixels).toBe(INK_TILE * 2);
    // Four CSS pixels wide: eight device pixels.
    const alphaAt = (row: number) => made[0]!.alpha[row * made[0]!.pixels + 50];
    expect([15, 16, 23, 24].map(alphaAt)).toEqual([0, 255, 255, 0]);
    ink.resize(1000, 600, 1);
    expect(made[0]!.removed).toBe(true);
    expect(ink.shownTiles()).toBe(0);
    ink.segment(10, 10, 4, 100, 10, 4, 'red');
    expect(made.at(-1)!.pixels).toBe(INK_TILE);
  });
});
