import { describe, expect, it } from 'vitest';

import { applyMatrix, invert, type Matrix, multiply } from '../model/matrix';
import { IDENTITY_VIEW, type View, viewMatrix, viewThrough } from './view';

const close = (a: number, b: number) => expect(a).toBeCloseTo(b, 9);

describe('viewThrough', () => {
  it('of the identity view and a translation is that translation', () => {
    expect(viewThrough(IDENTITY_VIEW, { a: 1, b: 0, c: 0, d: 1, tx: 30, ty: -4 })).toEqual({ zoom: 1, turn: 0, x: 30, y: -4 });
  });

  it('takes zoom from the determinant and turn from atan2(b, a)', () => {
    const turn = Math.PI / 6;
    const m: Matrix = { a: 2 * Math.cos(turn), b: 2 * Math.sin(turn), c: -2 * Math.sin(turn), d: 2 * Math.cos(turn), tx: 0, ty: 0 };
    const v = viewThrough({ x: 5, y: 6, zoom: 3, turn: 0.1 }, m);
    close(v.zoom, 6);
    close(v.turn, 0.1 + turn);
    close(v.x, 5);
    close(v.y, 6);
  });

  it('moves the matrix offset through the view’s zoom and turn', () => {
    const view: View = { x: 10, y: 20, zoom: 2, turn: Math.PI / 2 };
    const v = viewThrough(view, { a: 1, b: 0, c: 0, d: 1, tx: 3, ty: 4 });
    // cos 90° = 0, sin 90° = 1: x += 2 × (−4), y += 2 × 3
    close(v.x, 2);
    close(v.y, 26);
  });

  it('shows a point of the inner space where the view shows the matrix’s image of it', () => {
    const view: View = { x: -7, y: 3, zoom: 1.5, turn: 0.7 };
    const turn = -0.4;
    const s = 0.8;
    const m: Matrix = { a: s * Math.cos(turn), b: s * Math.sin(turn), c: -s * Math.sin(turn), d: s * Math.cos(turn), tx: 12, ty: -9 };
    const through = viewThrough(view, m);
    for (const [x, y] of [
      [0, 0],
      [10, 0],
      [-3, 17],
    ] as const) {
      const [ax, ay] = applyMatrix(viewMatrix(through), x, y);
      const [bx, by] = applyMatrix(multiply(viewMatrix(view), m), x, y);
      close(ax, bx);
      close(ay, by);
    }
  });

  it('uses the absolute determinant for a mirrored matrix', () => {
    expect(viewThrough(IDENTITY_VIEW, { a: -2, b: 0, c: 0, d: 2, tx: 0, ty: 0 }).zoom).toBeCloseTo(2, 9);
  });
});

describe('matrices', () => {
  it('invert undoes the transform and refuses a flat one', () => {
    const m: Matrix = { a: 2, b: 1, c: -1, d: 3, tx: 5, ty: -2 };
    const inv = invert(m)!;
    const [x, y] = applyMatrix(m, 4, 7);
    const [bx, by] = applyMatrix(inv, x, y);
    close(bx, 4);
    close(by, 7);
    expect(invert({ a: 1, b: 2, c: 2, d: 4, tx: 0, ty: 0 })).toBeNull();
  });
});
