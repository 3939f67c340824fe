import { describe, expect, it } from 'vitest';

import { fitBox } from './paint2d';

const apply = (m: { a: number; d: number; tx: number; ty: number }, x: number, y: number) => [m.a * x + m.tx, m.d * y + m.ty];

describe('fitting a box', () => {
  it.each([
    [[0, 0, 100, 50], 200, 200, 0, [0, 50], [200, 150]],
    [[-10, -10, 10, 30], 100, 100, 0, [25, 0], [75, 100]],
    [[0, 0, 100, 100], 120, 120, 10, [10, 10], [110, 110]],
  ] as const)('%o into %i × %i with margin %i spans %o to %o', (box, w, h, margin, low, high) => {
    const m = fitBox(box, w, h, margin);
    expect(apply(m, box[0], box[1])).toEqual(low);
    expect(apply(m, box[2], box[3])).toEqual(high);
  });

  it('keeps an empty box finite', () => {
    const m = fitBox([5, 5, 5, 5], 64, 64);
    expect(Number.isFinite(m.a) && Number.isFinite(m.tx)).toBe(true);
  });
});
