import { describe, expect, it } from 'vitest';

import type { Element } from '../model/types';
import { boxThrough, elementsBox, unionBox } from './bounds';

const stroke = (points: number[], widthScale = 1): Element => ({
  type: 'stroke',
  id: 's',
  points: new Float32Array(points),
  style: { color: '#000000ff', widthScale },
});

describe('elementsBox', () => {
  it('is null for no elements, and for elements without extent', () => {
    expect(elementsBox([])).toBeNull();
    expect(elementsBox([stroke([])])).toBeNull();
  });

  it('places render items through their placement matrices, beside plain elements', () => {
    const dot = stroke([0, 0, 2, 0, 10, 0, 2, 0]);
    // A symbol inside a symbol: scaled by 2 and moved by (100, 50).
    const nested = { element: dot, matrix: { a: 2, b: 0, c: 0, d: 2, tx: 100, ty: 50 }, layerId: 'L', outline: false };
    expect(elementsBox([nested])).toEqual([98, 48, 122, 52]);
    expect(elementsBox([nested, stroke([0, 0, 2, 0])])).toEqual([-1, -1, 122, 52]);
  });

  it('grows a stroke by each sample’s own radius and the width scale', () => {
    // widths 4 and 10 with widthScale 2: radii 4 and 10
    expect(elementsBox([stroke([0, 0, 4, 0, 100, 50, 10, 1], 2)])).toEqual([-4, -4, 110, 60]);
  });

  it('takes shape rings as they are, holes included', () => {
    const shape: Element = {
      type: 'shape',
      id: 'f',
      rings: [new Float32Array([10, 10, 50, 10, 50, 40]), new Float32Array([-5, 20, 0, 25, 2, 80])],
      style: { color: '#ff0000ff' },
    };
    expect(elementsBox([shape])).toEqual([-5, 10, 50, 80]);
  });

  it('takes a picture’s four corners through its transform', () => {
    const image: Element = { type: 'image', id: 'i', imageId: 'p', width: 100, height: 50, transform: { a: 0, b: 1, c: -1, d: 0, tx: 200, ty: 10 } };
    // turned a quarter: (x, y) ↦ (200 − y, 10 + x)
    expect(elementsBox([image])).toEqual([150, 10, 200, 110]);
  });

  it('puts a tile on its 256-pixel grid cell, then through its transform', () => {
    const tile: Element = { type: 'tile', id: 't', x: -1, y: 2, data: new Uint8Array(), transform: { a: 0.5, b: 0, c: 0, d: 0.5, tx: 10, ty: 0 } };
    expect(elementsBox([tile])).toEqual([10 - 128, 256, 10, 384]);
  });

  it('unites several elements and leaves placed symbols out', () => {
    const instance: Element = { type: 'instance', id: 'n', symbolId: 'x', transform: { a: 1, b: 0, c: 0, d: 1, tx: 1e6, ty: 1e6 }, loop: 'loop', firstFrame: 0 };
    expect(elementsBox([stroke([0, 0, 2, 0]), instance, stroke([10, -10, 2, 0])])).toEqual([-1, -11, 11, 1]);
  });
});

describe('boxThrough and unionBox', () => {
  it('bound the four corners through a transform, and grow to hold both boxes', () => {
    // turned a quarter: (x, y) ↦ (200 − y, 10 + x)
    expect(boxThrough({ a: 0, b: 1, c: -1, d: 0, tx: 200, ty: 10 }, [0, 0, 100, 50])).toEqual([150, 10, 200, 110]);
    expect(unionBox(null, [1, 2, 3, 4])).toEqual([1, 2, 3, 4]);
    expect(unionBox([1, 2, 3, 4], [-1, 3, 2, 9])).toEqual([-1, 2, 3, 9]);
  });

  it('carry a transform that is not a number into the box, so callers can tell', () => {
    expect(boxThrough({ a: NaN, b: 0, c: 0, d: 1, tx: 0, ty: 0 }, [0, 0, 1, 1]).every(Number.isFinite)).toBe(false);
  });
});
