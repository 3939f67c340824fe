import { describe, expect, it } from 'vitest';

import { BAND_ROWS, type Box, changedBoxes, FramePresenter, type PresentTarget } from './framePresenter';

const W = 8;
const H = BAND_ROWS * 2 + 10;

/** A frame as the renderer reads it (rows from the bottom up) where pixel (x, y from the top) holds `at`. */
function frame(at: (x: number, y: number) => number, width = W, height = H): Uint8Array {
  const pixels = new Uint32Array(width * height);
  for (let y = 0; y < height; y++) for (let x = 0; x < width; x++) pixels[(height - 1 - y) * width + x] = at(x, y);
  return new Uint8Array(pixels.buffer);
}

/** A target that keeps what was put on show, as a canvas would, rows from the top down. */
function screen() {
  let size = { width: 0, height: 0 };
  let shown = new Uint32Array(0);
  const puts: Box[] = [];
  const target: PresentTarget = {
    fit(width, height) {
      if (size.width === width && size.height === height) return false;
      size = { width, height };
      shown = new Uint32Array(width * height);
      return true;
    },
    picture: (width, height) => ({ width, height, data: new Uint8ClampedArray(width * height * 4) }) as ImageData,
    put(picture, box) {
      puts.push(box);
      const from = new Uint32Array(picture.data.buffer);
      for (let y = box.y; y < box.y + box.height; y++) for (let x = box.x; x < box.x + box.width; x++) shown[y * size.width + x] = from[y * size.width + x]!;
    },
  };
  return { target, puts, pixel: (x: number, y: number) => shown[y * size.width + x] };
}

describe('the boxes that changed', () => {
  const base = (x: number, y: number) => x + y * 100;
  const shownOf = (at: (x: number, y: number) => number) => {
    const top = new Uint32Array(W * H);
    for (let y = 0; y < H; y++) for (let x = 0; x < W; x++) top[y * W + x] = at(x, y);
    return top;
  };
  const cases: { name: string; at: (x: number, y: number) => number; boxes: Box[] }[] = [
    { name: 'nothing changed', at: base, boxes: [] },
    { name: 'one pixel at the top left', at: (x, y) => (x === 0 && y === 0 ? 1 : base(x, y)), boxes: [{ x: 0, y: 0, width: 1, height: 1 }] },
    { name: 'one pixel in the last, short band', at: (x, y) => (x === W - 1 && y === H - 1 ? 1 : base(x, y)), boxes: [{ x: W - 1, y: H - 1, width: 1, height: 1 }] },
    {
      name: 'two pixels of one band span their box',
      at: (x, y) => ((x === 2 && y === 3) || (x === 5 && y === 9) ? 1 : base(x, y)),
      boxes: [{ x: 2, y: 3, width: 4, height: 7 }],
    },
    {
      name: 'a line across a band edge is two boxes',
      at: (x, y) => (x === 4 && y >= BAND_ROWS - 2 && y < BAND_ROWS + 2 ? 1 : base(x, y)),
      boxes: [
        { x: 4, y: BAND_ROWS - 2, width: 1, height: 2 },
        { x: 4, y: BAND_ROWS, width: 1, height: 2 },
      ],
    },
  ];
  it.each(cases)('$name', ({ at, boxes }) => {
    const fresh = frame(at);
    expect(changedBoxes(new Uint32Array(fresh.buffer), shownOf(base), W, H)).toEqual(boxes);
  });

  // Looking within a box finds what lies in it, in the same bands as a look at everything.
  const line = (x: number, y: number) => (x === 4 && y >= BAND_ROWS - 2 && y < BAND_ROWS + 2) || (x === 1 && y === 2) ? 1 : base(x, y);
  const within: { name: string; box: Box; boxes: Box[] }[] = [
    { name: 'a box across a band edge', box: { x: 3, y: BAND_ROWS - 3, width: 3, height: 6 }, boxes: [{ x: 4, y: BAND_ROWS - 2, width: 1, height: 2 }, { x: 4, y: BAND_ROWS, width: 1, height: 2 }] },
    { name: 'a box that cuts the change', box: { x: 0, y: BAND_ROWS, width: W, height: 1 }, boxes: [{ x: 4, y: BAND_ROWS, width: 1, height: 1 }] },
    { name: 'a box beside the change', box: { x: 5, y: 0, width: 3, height: H }, boxes: [] },
    { name: 'a box reaching past the frame', box: { x: -2, y: -5, width: W + 9, height: 4 + 5 }, boxes: [{ x: 1, y: 2, width: 1, height: 1 }] },
  ];
  it.each(within)('within $name', ({ box, boxes }) => {
    const fresh = frame(line);
    expect(changedBoxes(new Uint32Array(fresh.buffer), shownOf(base), W, H, box)).toEqual(boxes);
  });
});

describe('the frame presenter', () => {
  const read = (pixels: Uint8Array | null) => (buffer: Uint8Array) => (pixels ? (buffer.set(pixels), buffer) : null);

  it('puts the first frame in whole, then only what changed, the right way up', () => {
    const { target, puts, pixel } = screen();
    const presenter = new FramePresenter(target);
    expect(presenter.present(W, H, read(frame((x, y) => x + y * 100)))).toEqual([{ x: 0, y: 0, width: W, height: H }]);
    expect(pixel(3, 0)).toBe(3);
    expect(pixel(3, H - 1)).toBe(3 + (H - 1) * 100);
    expect(presenter.present(W, H, read(frame((x, y) => x + y * 100)))).toEqual([]);
    const boxes = presenter.present(W, H, read(frame((x, y) => (x === 6 && y === BAND_ROWS + 1 ? 7 : x + y * 100))));
    expect(boxes).toEqual([{ x: 6, y: BAND_ROWS + 1, width: 1, height: 1 }]);
    expect(pixel(6, BAND_ROWS + 1)).toBe(7);
    expect(puts).toHaveLength(2);
  });

  it('compares only where a reader says the frame changed, and the first frame whole', () => {
    const { target, puts, pixel } = screen();
    const presenter = new FramePresenter(target);
    // A reader that brings the buffer it is given up to `pixels` and names the box it read.
    const partly = (pixels: Uint8Array, changed: Box | null) => (buffer: Uint8Array) => (buffer.set(pixels), { changed });
    const first = frame((x, y) => x + y * 100);
    expect(presenter.present(W, H, partly(first, { x: 1, y: 1, width: 1, height: 1 }))).toEqual([{ x: 0, y: 0, width: W, height: H }]);
    expect(pixel(5, 5)).toBe(505);
    const next = frame((x, y) => (x === 6 && y === 3 ? 7 : x + y * 100));
    expect(presenter.present(W, H, partly(next, null))).toEqual([]);
    expect(presenter.present(W, H, partly(next, { x: 5, y: 2, width: 3, height: 3 }))).toEqual([{ x: 6, y: 3, width: 1, height: 1 }]);
    expect(pixel(6, 3)).toBe(7);
    expect(puts).toHaveLength(2);
  });

  it('puts a frame of a new size in whole', () => {
    const { target, pixel } = screen();
    const presenter = new FramePresenter(target);
    presenter.present(W, H, read(frame(() => 5)));
    const boxes = presenter.present(W * 2, H, read(frame(() => 5, W * 2, H)));
    expect(boxes).toEqual([{ x: 0, y: 0, width: W * 2, height: H }]);
    expect(pixel(W * 2 - 1, H - 1)).toBe(5);
  });

  it('shows nothing while there is no frame to read, and the next frame whole after a clearing', () => {
    const { target, puts } = screen();
    const presenter = new FramePresenter(target);
    expect(presenter.present(W, H, read(null))).toEqual([]);
    expect(puts).toEqual([]);
    presenter.present(W, H, read(frame(() => 1)));
    // A new size with no frame: the canvas is cleared, so what follows goes in whole.
    presenter.present(W, H + 1, read(null));
    expect(presenter.present(W, H, read(frame(() => 1)))).toEqual([{ x: 0, y: 0, width: W, height: H }]);
  });
});
