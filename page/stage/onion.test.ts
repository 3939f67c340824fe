import { describe, expect, it } from 'vitest';

import { doc, layer, span, stroke } from '../model/testing/builders';
import { onionOn, onionSkins } from './onion';

describe('onion skins', () => {
  // The lead layer draws a, b and c on keys at 0, 2 and 4; another layer draws x throughout.
  const drawing = doc([
    layer('L', 'line', [span(0, 2, [stroke('a')]), span(2, 2, [stroke('b')]), span(4, 1, [stroke('c')])]),
    layer('O', 'line', [span(0, 5, [stroke('x')])]),
  ]);
  const ids = (frame: number, lead = 'L') =>
    onionSkins(drawing, lead, frame).map((skin) => skin.elements.map((item) => item.element.id).join(''));

  it.each([
    ['the first drawing: only the next', 1, ['b']],
    ['a middle drawing: both, the previous first', 3, ['a', 'c']],
    ['the last drawing: only the previous', 4, ['b']],
    ['past the end: the last drawing', 9, ['c']],
  ])('shows the lead layer\'s neighbours on %s', (_name, frame, expected) => {
    expect(ids(frame)).toEqual(expected);
  });

  it('tints the previous drawing apart from the next, faintly', () => {
    const [previous, next] = onionSkins(drawing, 'L', 3);
    expect(previous!.color).not.toBe(next!.color);
    expect(previous!.opacity).toBeGreaterThan(0);
    expect(previous!.opacity).toBeLessThan(1);
  });

  it('shows nothing for a layer held throughout, or without a lead layer', () => {
    expect(ids(2, 'O')).toEqual([]);
    expect(onionSkins(drawing, undefined, 2)).toEqual([]);
  });

  it('is on only when the stored view says so', () => {
    expect([true, false, undefined, { on: true }, 'yes'].map(onionOn)).toEqual([true, false, false, false, false]);
  });
});
