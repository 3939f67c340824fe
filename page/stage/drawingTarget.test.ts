import { describe, expect, it } from 'vitest';

import { newLayer } from '../model/document';
import { doc } from '../model/testing/builders';
import type { Command, Layer, Span, Stroke } from '../model/types';
import { cellCommands, drawingTarget } from './drawingTarget';

const dot: Stroke = { type: 'stroke', id: 'dot', points: new Float32Array([0, 0, 2, 0]), style: { color: '#000000ff', widthScale: 1 } };

const layer = (id: string, changes: Partial<Layer> = {}, spans?: Span[]): Layer => ({ ...newLayer(id, id.toUpperCase(), 'line', '#000000ff', spans), ...changes });

describe('drawingTarget', () => {
  const drawing = doc([
    layer('a'),
    layer('b'),
    layer('hidden', { visible: false }),
    layer('locked', { locked: true }),
    layer('folder', { kind: 'folder', visible: false }),
    layer('inside', { parentId: 'folder' }),
    layer('sound', { kind: 'audio' }),
    layer('paint', { kind: 'raster' }),
    layer('guide', { kind: 'guide' }),
  ]);

  it('takes the lead layer, the last chosen, at the frame', () => {
    const target = drawingTarget(drawing, ['a', 'b'], 3);
    expect(target.ok && target.layer.id).toBe('b');
    expect(target.ok && target.frame).toBe(3);
    const guide = drawingTarget(drawing, ['guide'], 0);
    expect(guide.ok && guide.layer.id).toBe('guide');
  });

  it('takes the first layer when nothing is chosen', () => {
    const target = drawingTarget(drawing, [], 0);
    expect(target.ok && target.layer.id).toBe('a');
  });

  it.each([
    ['hidden', 'hidden', '"HIDDEN" is hidden: show it to draw on it.'],
    ['inside a hidden folder', 'inside', '"INSIDE" is hidden: show it to draw on it.'],
    ['locked', 'locked', '"LOCKED" is locked: unlock it to draw on it.'],
    ['a sound layer', 'sound', '"SOUND" is a sound layer: choose a drawing layer to draw on.'],
    ['a raster layer', 'paint', '"PAINT" is a raster layer: choose a drawing layer to draw on.'],
    ['a folder', 'folder', '"FOLDER" is a folder: choose a drawing layer to draw on.'],
    ['gone', 'gone', 'Choose a layer to draw on.'],
  ])('refuses a lead layer that is %s', (_what, id, refusal) => {
    expect(drawingTarget(drawing, [id], 0)).toEqual({ ok: false, refusal });
  });
});

describe('cellCommands', () => {
  const add = (frame: number): Command => ({ type: 'addElement', layerId: 'a', frame, element: dot });
  const held = layer('a', {}, [
    { start: 0, duration: 4, elements: [] },
    { start: 4, duration: 2, elements: [dot] },
  ]);

  it('applies the edit as it is on a key frame', () => {
    expect(cellCommands(held, 4, [add(4)])).toEqual(add(4));
    expect(cellCommands(held, 0, [add(0)])).toEqual(add(0));
  });

  it('makes a key frame first on a held frame, in one batch', () => {
    expect(cellCommands(held, 2, [add(2)])).toEqual({
      type: 'batch',
      commands: [{ type: 'insertKeyframe', layerId: 'a', frame: 2 }, add(2)],
    });
  });

  it('makes a blank key frame first past the layer end', () => {
    expect(cellCommands(held, 9, [add(9)])).toEqual({
      type: 'batch',
      commands: [{ type: 'insertBlankKeyframe', layerId: 'a', frame: 9 }, add(9)],
    });
  });
});
