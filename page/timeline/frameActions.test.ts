import { describe, expect, it } from 'vitest';

import { newLayer } from '../model/document';
import { doc } from '../model/testing/builders';
import type { Document, Layer } from '../model/types';
import { doc as build, layer, span } from '../model/testing/builders';
import { addLayerCommand, blankKeyAction, chooseLayer, frameCommand, loopWithEnd, newLayerName, scopeSymbolId } from './frameActions';


describe('frame commands', () => {
  it('acts on one layer alone and on several as one batch', () => {
    expect(frameCommand('insertFrame', ['a'], 3)).toEqual({ type: 'insertFrame', layerId: 'a', frame: 3 });
    expect(frameCommand('removeFrame', ['a', 'b'], 0)).toEqual({
      type: 'batch',
      commands: [
        { type: 'removeFrame', layerId: 'a', frame: 0 },
        { type: 'removeFrame', layerId: 'b', frame: 0 },
      ],
    });
    expect(frameCommand('insertBlankKeyframe', [], 0)).toBeNull();
  });
});

describe('Blank Key Frame', () => {
  // "k" is keyed at 0 and 2 (held at 1), "h" holds frames 0 to 3 from one key.
  const drawing = build([layer('k', 'line', [span(0, 2, []), span(2, 2, [])]), layer('h', 'line', [span(0, 4, [])])]);

  it.each([
    ['a held frame', ['k'], 1, [{ layerId: 'k', frame: 1 }], 1],
    ['a key frame: the next one', ['k'], 2, [{ layerId: 'k', frame: 3 }], 3],
    ['the first frame of a new drawing', ['h'], 0, [{ layerId: 'h', frame: 1 }], 1],
    ['past the end', ['k'], 6, [{ layerId: 'k', frame: 6 }], 6],
    ['layers of both kinds: the frame follows the lead', ['k', 'h'], 2, [{ layerId: 'k', frame: 3 }, { layerId: 'h', frame: 2 }], 2],
  ])('on %s', (_name, chosen, frame, targets, next) => {
    const { command, frame: at } = blankKeyAction(drawing, chosen, frame);
    const commands = command?.type === 'batch' ? command.commands : [command];
    expect(commands).toEqual(targets.map((t) => ({ type: 'insertBlankKeyframe', ...t })));
    expect(at).toBe(next);
  });

  it('does nothing without chosen layers', () => {
    expect(blankKeyAction(drawing, [], 2)).toEqual({ command: null, frame: 2 });
  });
});

describe('layers', () => {
  const a = newLayer('a', 'Layer 1', 'line', '#000000ff');
  const s = newLayer('s', 'Audio 1', 'audio', '#000000ff');
  const master = doc([a, s]);

  it('names new layers after those of their kind, skipping names in use', () => {
    expect(newLayerName(master, 'line')).toBe('Layer 2');
    expect(newLayerName(master, 'audio')).toBe('Audio 2');
    expect(newLayerName(doc([{ ...a, name: 'Layer 2' }]), 'line')).toBe('Layer 3');
  });

  it('adds a layer above the lead layer, in the open scope', () => {
    const timeline = { layers: [a, s] };
    const scoped: Document = { ...master, library: { S1: { id: 'S1', name: 'Scene 1', timeline, scene: true } }, root: timeline };
    expect(scopeSymbolId(master)).toBeNull();
    expect(addLayerCommand(scoped, 'line', 'n', 's')).toEqual({
      type: 'addLayer',
      symbolId: 'S1',
      layer: { id: 'n', name: 'Layer 2', kind: 'line' },
      index: 1,
    });
    expect(addLayerCommand(master, 'audio', 'n', undefined)).toEqual({
      type: 'addLayer',
      symbolId: null,
      layer: { id: 'n', name: 'Audio 2', kind: 'audio' },
    });
  });

  it('chooses layers: a click one alone, a modified click adds as lead or takes away', () => {
    expect(chooseLayer(['a', 'b'], 'c', false)).toEqual(['c']);
    expect(chooseLayer(['a'], 'b', true)).toEqual(['a', 'b']);
    expect(chooseLayer(['a', 'b'], 'a', true)).toEqual(['b']);
    expect(chooseLayer(['a'], 'a', true)).toEqual(['a']);
  });
});

describe('the loop range', () => {
  const loop = { on: true, from: 4, to: 9 };
  it.each([
    ['from', 6, { on: true, from: 6, to: 9 }],
    ['from', 12, { on: true, from: 12, to: 12 }],
    ['to', 2, { on: true, from: 2, to: 2 }],
    ['to', 20, { on: true, from: 4, to: 20 }],
    ['to', -3, { on: true, from: 0, to: 0 }],
  ] as const)('setting %s to %d', (end, frame, expected) => {
    expect(loopWithEnd(loop, end, frame)).toEqual(expected);
  });
});
