import { describe, expect, it } from 'vitest';

import { doc, layer, span, stroke } from '../model/testing/builders';
import { heldLayers } from './drawFrame';

describe('heldLayers', () => {
  // "held" keeps one drawing over frames 0–3; "moving" has a new drawing on every frame;
  // "ends" holds frames 0–1 and then nothing.
  const drawing = doc([
    layer('held', 'line', [span(0, 4, [stroke('h')])]),
    layer('moving', 'line', [0, 1, 2, 3].map((f) => span(f, 1, [stroke(`m${f}`)]))),
    layer('ends', 'line', [span(0, 2, [stroke('e')])]),
  ]);

  it.each([
    [0, ['held', 'ends']],
    [1, ['held']], // the span of "ends" stops here: nothing of it is needed next
    [3, []], // the last frame of every span
    [9, []], // past them all
  ])('at frame %i keeps the layers whose drawing is the next frame’s too', (frame, expected) => {
    expect([...heldLayers(drawing, frame)].sort()).toEqual([...expected].sort());
  });
});
