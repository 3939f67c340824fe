import { describe, expect, it } from 'vitest';

import type { Shape } from '../model/types';
import { touchedStrokes } from './eraser';
import { stroke } from './testing/strokes';

describe('the eraser hit test', () => {
  const line = stroke('line', [0, 0, 100, 0], 10);
  const far = stroke('far', [0, 50, 100, 50], 2);

  it('hits a stroke the path comes within reach of: the eraser radius plus half the line', () => {
    expect(touchedStrokes([line, far], [50, 8], 3)).toEqual(new Set(['line']));
    expect(touchedStrokes([line, far], [50, 8.5], 3)).toEqual(new Set());
  });

  it('hits a stroke that a fast eraser path jumps across between two samples', () => {
    expect(touchedStrokes([line, far], [50, -40, 50, 60], 1)).toEqual(new Set(['line', 'far']));
  });

  it('counts the width scale of the stroke style', () => {
    const scaled = stroke('scaled', [0, 0, 100, 0], 10, 2);
    expect(touchedStrokes([scaled], [50, 10.5], 1)).toEqual(new Set(['scaled']));
    expect(touchedStrokes([scaled], [50, 11.5], 1)).toEqual(new Set());
  });

  it('hits a one-sample dot and leaves other elements alone', () => {
    const dot = stroke('dot', [20, 20], 4);
    const shape: Shape = { type: 'shape', id: 'shape', rings: [new Float32Array([0, 0, 30, 0, 30, 30])], style: { color: '#ff0000ff' } };
    expect(touchedStrokes([dot, shape], [23, 20], 1.5)).toEqual(new Set(['dot']));
  });
});
