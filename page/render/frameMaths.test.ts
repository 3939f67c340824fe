import { describe, expect, it } from 'vitest';

import { applyMatrix } from '../model/matrix';
import type { Element } from '../model/types';
import { clipMatrix, deviceBounds, intersect, ndcMatrix, paintBox, placesToRedraw, type Rect, squareClip, toRect } from './frameMaths';

const close = (p: readonly number[], q: readonly number[]) => p.forEach((v, i) => expect(v).toBeCloseTo(q[i]!, 9));

describe('ndcMatrix', () => {
  it('puts the document origin at the top left and the canvas size at the bottom right', () => {
    const m = ndcMatrix({ x: 0, y: 0, zoom: 1, turn: 0 }, 200, 100, 1);
    close(applyMatrix(m, 0, 0), [-1, 1]);
    close(applyMatrix(m, 200, 100), [1, -1]);
  });

  it('counts view units in device pixels by the ratio, through zoom, turn and offset', () => {
    // ratio 2: the 400 × 200 device canvas is 200 × 100 view units
    const m = ndcMatrix({ x: 50, y: 10, zoom: 2, turn: Math.PI / 2 }, 400, 200, 2);
    // (10, 0) turns to (0, 20) at zoom 2, then moves to (50, 30): device (100, 60)
    close(applyMatrix(m, 10, 0), [100 / 200 - 1, 1 - 60 / 100]);
  });
});

describe('clipMatrix', () => {
  it('maps the clip box onto the square of side 1 about the origin', () => {
    const m = clipMatrix({ x: 100, y: 50, turn: 0, width: 40, height: 20 });
    close(applyMatrix(m, 100, 50), [0, 0]);
    close(applyMatrix(m, 120, 60), [0.5, 0.5]);
    close(applyMatrix(m, 80, 40), [-0.5, -0.5]);
  });

  it('turns with the box', () => {
    const m = clipMatrix({ x: 0, y: 0, turn: Math.PI / 2, width: 40, height: 20 });
    // the box's long side now runs down the y axis
    close(applyMatrix(m, 0, 20), [0.5, 0]);
    close(applyMatrix(m, -10, 0), [0, 0.5]);
  });
});

describe('device rectangles', () => {
  it('bound a box through clip space in pixels from the bottom left', () => {
    const m = ndcMatrix({ x: 0, y: 0, zoom: 1, turn: 0 }, 200, 100, 1);
    // document y grows downwards; device rows grow upwards
    close(deviceBounds(m, [10, 20, 30, 40], 200, 100), [10, 60, 30, 80]);
  });

  it('grow by the pad to whole pixels and stay on the canvas', () => {
    expect(toRect([10.2, 60.7, 30.1, 80], 2, 200, 100)).toEqual([8, 58, 25, 24]);
    expect(toRect([-50, -5, 10, 300], 0, 200, 100)).toEqual([0, 0, 10, 100]);
    expect(toRect([300, 10, 400, 20], 1, 200, 100)).toBe('nothing');
  });

  it('intersect, an absent rectangle holding nothing back', () => {
    expect(intersect(null, [1, 2, 3, 4])).toEqual([1, 2, 3, 4]);
    expect(intersect([0, 0, 10, 10], [5, 5, 10, 10])).toEqual([5, 5, 5, 5]);
    expect(intersect([0, 0, 10, 10], [20, 20, 5, 5])).toEqual([20, 20, 0, 0]);
  });
});

describe('paintBox', () => {
  const line = new Float32Array([0, 0, 10, 0, 100, 0, 20, 1]);
  const stroke = (style: Record<string, unknown>): Element => ({ type: 'stroke', id: 's', points: line, style: { color: '#000000ff', widthScale: 1, ...style } });
  const def = { name: 'b', hardness: 1, roundness: 1, angle: 0, followStroke: 0, spacing: 0.1, flow: 1, flowMin: 1, opacity: 1, scatter: 0.5, sizeJitter: 0, angleJitter: 0, followTilt: false, buildUp: false };

  it('is the plain box for a plain stroke, grown by the boil amount', () => {
    // radius 5 at the start, 10 at the end
    expect(paintBox(stroke({}))).toEqual([-5, -10, 110, 10]);
    expect(paintBox(stroke({ boil: 3 }))).toEqual([-8, -13, 113, 13]);
  });

  it('leaves room for turned, scattered brush dabs', () => {
    // widest 20: a margin of 20 × (0.25 + 0.5) = 15
    expect(paintBox(stroke({ brush: { seed: 1, def } }))).toEqual([-20, -25, 125, 25]);
  });

  it('is null for an element that paints nothing', () => {
    expect(paintBox({ type: 'instance', id: 'i', symbolId: 'x', transform: { a: 1, b: 0, c: 0, d: 1, tx: 0, ty: 0 }, loop: 'loop', firstFrame: 0 })).toBeNull();
    expect(paintBox({ ...stroke({}), points: new Float32Array() } as Element)).toBeNull();
  });
});

describe('squareClip', () => {
  // Window pixels → the clip box's square for a box [x0, x1] × [y0, y1] of window pixels.
  const box = (x0: number, y0: number, x1: number, y1: number) => ({ a: 1 / (x1 - x0), b: 0, c: 0, d: 1 / (y1 - y0), tx: -(x0 + x1) / (2 * (x1 - x0)), ty: -(y0 + y1) / (2 * (y1 - y0)) });
  it.each([
    ['on whole pixels', box(10, 20, 110, 70), [10, 20, 100, 50]],
    ['edges through pixel centres hold those pixels', box(10.5, 20.5, 12.5, 21.5), [10, 20, 3, 2]],
    ['edges between centres', box(10.2, 20.7, 12.4, 22.6), [10, 21, 2, 2]],
    ['held to the window', box(-50, -50, 500, 40), [0, 0, 200, 40]],
    ['outside the window: nothing', box(300, 10, 400, 20), [300, 10, 0, 10]],
  ] as const)('answers the pixels whose centres the box holds: %s', (_, matrix, rect) => {
    expect(squareClip(matrix, 200, 100)).toEqual(rect);
  });

  it('takes a mirrored box as it is, and leaves a turned one to the shaders', () => {
    const m = box(10, 20, 110, 70);
    expect(squareClip({ ...m, a: -m.a, tx: -m.tx }, 200, 100)).toEqual([10, 20, 100, 50]);
    expect(squareClip({ ...m, b: 0.001 }, 200, 100)).toBeNull();
    expect(squareClip({ ...m, a: Infinity }, 200, 100)).toBeNull();
  });

  it('holds the same pixels as the per-pixel test of the box', () => {
    const m = box(3.3, 1.6, 17.45, 9.9);
    const rect = squareClip(m, 20, 12)!;
    for (let x = 0; x < 20; x++)
      for (let y = 0; y < 12; y++) {
        const inside = Math.abs(m.a * (x + 0.5) + m.tx) <= 0.5 && Math.abs(m.d * (y + 0.5) + m.ty) <= 0.5;
        const held = x >= rect[0] && x < rect[0] + rect[2] && y >= rect[1] && y < rect[1] + rect[3];
        expect(held, `(${x}, ${y})`).toBe(inside);
      }
  });
});

describe('placesToRedraw', () => {
  const covers = (places: Rect[], r: Rect) => places.some((p) => p[0] <= r[0] && p[1] <= r[1] && p[0] + p[2] >= r[0] + r[2] && p[1] + p[3] >= r[1] + r[3]);
  it.each([
    ['one box as it is', [[10, 10, 5, 5]], [[10, 10, 5, 5]]],
    ['boxes far apart stay apart', [[0, 0, 10, 10], [500, 400, 10, 10]], [[0, 0, 10, 10], [500, 400, 10, 10]]],
    ['one inside another joins it', [[0, 0, 20, 20], [5, 5, 4, 4]], [[0, 0, 20, 20]]],
    ['side by side, joined at no cost', [[0, 0, 10, 10], [10, 0, 10, 10]], [[0, 0, 20, 10]]],
    ['a join makes another worth joining', [[0, 0, 10, 10], [8, 0, 10, 10], [16, 0, 10, 10]], [[0, 0, 26, 10]]],
  ] as [string, Rect[], Rect[]][])('%s', (_name, rects, places) => {
    expect(placesToRedraw(rects)).toEqual(places);
  });

  it('covers every box, and many boxes apart become one around them all', () => {
    const rects = Array.from({ length: 40 }, (_, i): Rect => [(i % 8) * 100, Math.floor(i / 8) * 100, 10, 10]);
    const places = placesToRedraw(rects);
    expect(places).toEqual([[0, 0, 710, 410]]);
    for (const r of rects) expect(covers(places, r)).toBe(true);
    const layer = Array.from({ length: 3000 }, (_, i): Rect => [(i * 37) % 900, (i * 53) % 700, 20, 20]);
    expect(placesToRedraw(layer)).toEqual([[0, 0, 919, 719]]);
  });
});
