import { describe, expect, it } from 'vitest';
import { isSettled } from '../model/freeze';
import { doc, instance, layer, library, span, spans, stroke, symbol } from '../model/testing/builders';
import type { Command, Document, Sound } from '../model/types';
import { applyCommand } from './apply';

const take: Sound = { id: 'snd', name: 'take', format: 'wav', data: new Uint8Array([1, 2]) };

function sample(): Document {
  return doc(
    [
      layer('L', 'line', spans([2, 3], [[stroke('a')], [stroke('b')]])),
      layer('A', 'audio', spans([4])),
    ],
    {
      sounds: { snd: take },
      library: library(symbol('S', [layer('SL', 'audio', spans([2]))])),
    },
  );
}

const timing = (d: Document, id: string) => {
  const l = [...d.root.layers, ...Object.values(d.library).flatMap((s) => s.timeline.layers)].find((x) => x.id === id)!;
  return l.spans.map((s) => [s.start, s.duration, s.elements.map((e) => e.id).join(',') || '-', s.sound ? `${s.sound.id}+${s.sound.offset}` : '']);
};

describe('applyCommand refusals', () => {
  const cases: [string, Command, string][] = [
    ['an unknown layer', { type: 'addElement', layerId: 'X', frame: 0, element: stroke('n') }, 'No layer X'],
    ['a frame past the layer', { type: 'addElement', layerId: 'L', frame: 9, element: stroke('n') }, 'Layer L has no span at frame 9'],
    ['a drawing on an audio layer', { type: 'addElement', layerId: 'A', frame: 0, element: stroke('n') }, "Layer A can't hold drawings"],
    ['a sound on a line layer', { type: 'setSound', layerId: 'L', frame: 0, soundId: 'snd' }, 'Layer L is not an audio layer'],
    ['an unknown sound', { type: 'setSound', layerId: 'A', frame: 0, soundId: 'zzz' }, 'No sound zzz'],
    ['a view of an unknown symbol', { type: 'setSceneView', symbolId: 'Q', view: { frame: 0, layers: [], scroll: 0, onion: 0, loop: 0, multi: 0 } }, 'No symbol Q'],
    ['removing a frame past the end', { type: 'removeFrame', layerId: 'L', frame: 5 }, 'Layer L has no span at frame 5'],
    ['clearing past the end', { type: 'clearKeyframe', layerId: 'L', frame: 7 }, 'Layer L has no span at frame 7'],
    ['a negative frame', { type: 'insertFrame', layerId: 'L', frame: -1 }, 'Frame -1 is not a frame of the timeline'],
    ['a fractional frame', { type: 'insertKeyframe', layerId: 'L', frame: 1.5 }, 'Frame 1.5 is not a frame of the timeline'],
    ['a layer id in use', { type: 'addLayer', layer: { id: 'SL', name: 'x', kind: 'line' } }, 'Layer SL already exists'],
    ['a layer in an unknown symbol', { type: 'addLayer', symbolId: 'Q', layer: { id: 'N', name: 'x', kind: 'line' } }, 'No symbol Q'],
    ['a blank layer name', { type: 'renameLayer', layerId: 'L', name: '  ' }, 'A layer needs a name'],
    ['a restore into a gone layer', { type: 'restore', puts: [{ kind: 'spans', symbolId: null, layer: 'gone', value: [] }] }, 'No layer gone'],
    ['an unknown command', { type: 'paint' } as unknown as Command, "Kivo doesn't know the command paint"],
  ];
  it.each(cases)('refuses %s', (_name, command, message) => {
    const before = sample();
    expect(() => applyCommand(before, command)).toThrow(message);
  });

  it('applies a batch all or nothing', () => {
    const before = sample();
    const batch: Command = {
      type: 'batch',
      commands: [
        { type: 'addElement', layerId: 'L', frame: 0, element: stroke('n') },
        { type: 'setSound', layerId: 'L', frame: 0, soundId: 'snd' },
      ],
    };
    expect(() => applyCommand(before, batch)).toThrow('Layer L is not an audio layer');
    expect(before.root.layers[0]!.spans[0]!.elements).toHaveLength(1);
  });
});

describe('applyCommand results', () => {
  it('shares untouched records, freezes the result and keeps the input', () => {
    const before = sample();
    const after = applyCommand(before, { type: 'addElement', layerId: 'L', frame: 3, element: stroke('n') });
    expect(after.root.layers[1]).toBe(before.root.layers[1]);
    expect(after.root.layers[0]!.spans[0]).toBe(before.root.layers[0]!.spans[0]);
    expect(after.library).toBe(before.library);
    expect(timing(after, 'L')).toEqual([[0, 2, 'a', ''], [2, 3, 'b,n', '']]);
    expect(timing(before, 'L')).toEqual([[0, 2, 'a', ''], [2, 3, 'b', '']]);
    expect(isSettled(after.root.layers[0]!.spans[1]!.elements)).toBe(true);
    expect(Object.isFrozen(after.root.layers[0]!.spans[1])).toBe(true);
  });

  it('gives the same document when nothing changes', () => {
    const before = sample();
    const same: Command[] = [
      { type: 'insertKeyframe', layerId: 'L', frame: 2 },
      { type: 'insertBlankKeyframe', layerId: 'L', frame: 0 },
      { type: 'setLayerVisible', layerId: 'L', visible: true },
      { type: 'renameLayer', layerId: 'L', name: 'L' },
      { type: 'replaceElements', layerId: 'L', frame: 0, elements: before.root.layers[0]!.spans[0]!.elements },
      { type: 'fitScenes' },
      { type: 'batch', commands: [] },
    ];
    for (const command of same) expect(applyCommand(before, command)).toBe(before);
  });

  it('is deterministic', () => {
    const command: Command = { type: 'batch', commands: [{ type: 'insertKeyframe', layerId: 'L', frame: 1 }, { type: 'setSound', layerId: 'A', frame: 2, soundId: 'snd' }] };
    expect(applyCommand(sample(), command)).toEqual(applyCommand(sample(), command));
  });

  const sounds: [string, Command, unknown[]][] = [
    ['inside a span: cut, the rest without elements or sound', { type: 'setSound', layerId: 'A', frame: 1, soundId: 'snd' }, [[0, 1, '-', ''], [1, 3, '-', 'snd+0']]],
    ['at a first frame: that span', { type: 'setSound', layerId: 'A', frame: 0, soundId: 'snd' }, [[0, 4, '-', 'snd+0']]],
    ['past the end: stretched, then a new span', { type: 'setSound', layerId: 'A', frame: 6, soundId: 'snd' }, [[0, 6, '-', ''], [6, 1, '-', 'snd+0']]],
    ['past the end with a length', { type: 'setSound', layerId: 'A', frame: 6, soundId: 'snd', length: 10 }, [[0, 6, '-', ''], [6, 10, '-', 'snd+0']]],
    ['at the end with a length shorter than the span', { type: 'setSound', layerId: 'A', frame: 0, soundId: 'snd', length: 2 }, [[0, 4, '-', 'snd+0']]],
  ];
  it.each(sounds)('setSound %s', (_name, command, expected) => {
    expect(timing(applyCommand(sample(), command), 'A')).toEqual(expected);
  });

  it('setSound finds layers in symbols and removes a sound with null', () => {
    const withSound = applyCommand(sample(), { type: 'setSound', layerId: 'SL', frame: 0, soundId: 'snd' });
    expect(timing(withSound, 'SL')).toEqual([[0, 2, '-', 'snd+0']]);
    expect(timing(applyCommand(withSound, { type: 'setSound', layerId: 'SL', frame: 0, soundId: null }), 'SL')).toEqual([[0, 2, '-', '']]);
  });

  it('addSound replaces a sound of the same id', () => {
    const other = { ...take, name: 'again' };
    expect(applyCommand(sample(), { type: 'addSound', sound: other }).sounds.snd).toEqual(other);
  });

  const frames: [string, Command, unknown[]][] = [
    ['insertFrame inside', { type: 'insertFrame', layerId: 'L', frame: 0, count: 2 }, [[0, 4, 'a', ''], [4, 3, 'b', '']]],
    ['insertFrame past the end', { type: 'insertFrame', layerId: 'L', frame: 7 }, [[0, 2, 'a', ''], [2, 6, 'b', '']]],
    ['removeFrame', { type: 'removeFrame', layerId: 'L', frame: 0 }, [[0, 1, 'a', ''], [1, 3, 'b', '']]],
    ['removeFrame of a whole span', { type: 'removeFrame', layerId: 'L', frame: 0, count: 2 }, [[0, 3, 'b', '']]],
    ['insertKeyframe inside copies the drawing', { type: 'insertKeyframe', layerId: 'L', frame: 3 }, [[0, 2, 'a', ''], [2, 1, 'b', ''], [3, 2, 'b', '']]],
    ['insertKeyframe past the end', { type: 'insertKeyframe', layerId: 'L', frame: 6 }, [[0, 2, 'a', ''], [2, 4, 'b', ''], [6, 1, 'b', '']]],
    ['insertBlankKeyframe inside', { type: 'insertBlankKeyframe', layerId: 'L', frame: 1 }, [[0, 1, 'a', ''], [1, 1, '-', ''], [2, 3, 'b', '']]],
    ['clearKeyframe joins the span before', { type: 'clearKeyframe', layerId: 'L', frame: 3 }, [[0, 5, 'a', '']]],
    ['clearKeyframe of the first span empties it', { type: 'clearKeyframe', layerId: 'L', frame: 1 }, [[0, 2, '-', ''], [2, 3, 'b', '']]],
  ];
  it.each(frames)('%s', (_name, command, expected) => {
    expect(timing(applyCommand(sample(), command), 'L')).toEqual(expected);
  });

  it('a key cut through a tween holds the instances where they stand', () => {
    const tweened = doc([layer('T', 'line', [span(0, 5, [instance('i', 'S')], { tween: { pivot: [0, 0], easing: 'simple', ease: 0, spins: 0, orient: false, keys: [{ at: 0 }, { at: 4, position: { x: 8, y: 0 } }] } })])], {
      library: library(symbol('S', [layer('SL')])),
    });
    const cut = applyCommand(tweened, { type: 'insertKeyframe', layerId: 'T', frame: 2 });
    const [first, second] = cut.root.layers[0]!.spans;
    expect(first).toMatchObject({ start: 0, duration: 2 });
    expect(first!.tween).toBe(tweened.root.layers[0]!.spans[0]!.tween);
    expect(second!.tween).toBeUndefined();
    expect(second!.elements[0]).toMatchObject({ type: 'instance', id: 'i', transform: { tx: 4, ty: 0 } });
  });

  it('a key cut on a camera layer keeps the camera where it stood', () => {
    const key = (x: number) => ({ x, y: 0, zoom: 1, rotation: 0, ease: 0, easing: 'simple' as const });
    const camera = doc([layer('C', 'camera', [span(0, 4, [], { camera: key(0) }), span(4, 1, [], { camera: key(40) })])]);
    const cut = applyCommand(camera, { type: 'insertKeyframe', layerId: 'C', frame: 1 });
    expect(cut.root.layers[0]!.spans.map((s) => [s.start, s.duration, s.camera?.x])).toEqual([[0, 1, 0], [1, 3, 10], [4, 1, 40]]);
  });

  it('clearing an empty first key changes nothing', () => {
    const empty = doc([layer('E', 'line', spans([2, 1]))]);
    expect(applyCommand(empty, { type: 'clearKeyframe', layerId: 'E', frame: 0 })).toBe(empty);
  });

  it('a key cut through a sound plays the sound on', () => {
    const withSound = applyCommand(sample(), { type: 'setSound', layerId: 'A', frame: 0, soundId: 'snd' });
    expect(timing(applyCommand(withSound, { type: 'insertKeyframe', layerId: 'A', frame: 3 }), 'A')).toEqual([[0, 3, '-', 'snd+0'], [3, 1, '-', 'snd+3']]);
  });

  it('adds, names, hides and locks layers', () => {
    let d = applyCommand(sample(), { type: 'addLayer', layer: { id: 'N', name: ' Voice ', kind: 'audio' }, index: 1 });
    expect(d.root.layers.map((l) => l.id)).toEqual(['L', 'N', 'A']);
    expect(d.root.layers[1]).toMatchObject({ name: 'Voice', kind: 'audio', visible: true, locked: false, spans: [{ start: 0, duration: 1, elements: [] }] });
    d = applyCommand(d, { type: 'addLayer', symbolId: 'S', layer: { id: 'M', name: 'Ink', kind: 'line' } });
    expect(d.library.S!.timeline.layers.map((l) => l.id)).toEqual(['M', 'SL']);
    d = applyCommand(d, { type: 'renameLayer', layerId: 'M', name: 'Lines' });
    d = applyCommand(d, { type: 'setLayerVisible', layerId: 'M', visible: false });
    d = applyCommand(d, { type: 'setLayerLocked', layerId: 'M', locked: true });
    expect(d.library.S!.timeline.layers[0]).toMatchObject({ name: 'Lines', visible: false, locked: true });
  });

  it('fitScenes lays scenes end to end by their length', () => {
    const scenes = doc([layer('SC', 'scenes', [span(0, 1, [instance('i1', 'one', { loop: 'once' })]), span(1, 1, [instance('i2', 'two', { loop: 'once' })])])], {
      library: library(
        symbol('one', [layer('a', 'line', spans([3]))], { scene: true }),
        symbol('two', [layer('b', 'line', spans([2, 3]))], { scene: true }),
      ),
    });
    const fitted = applyCommand(scenes, { type: 'fitScenes' });
    expect(timing(fitted, 'SC')).toEqual([[0, 3, 'i1', ''], [3, 5, 'i2', '']]);
    expect(applyCommand(fitted, { type: 'fitScenes' })).toBe(fitted);
  });

  it('setSceneView stores the view of the master or a scene', () => {
    const view = { frame: 3, layers: ['L'], scroll: 0, onion: null, loop: null, multi: null };
    expect(applyCommand(sample(), { type: 'setSceneView', symbolId: null, view }).view).toEqual(view);
    expect(applyCommand(sample(), { type: 'setSceneView', symbolId: 'S', view }).library.S!.view).toEqual(view);
  });
});

describe('a batch on one working copy', () => {
  const line = (id: string) => ({ id, name: id, kind: 'line' as const, visible: true, locked: false, outline: false, tag: '#4a90d9ff', spans: [span(0, 1)] });
  const addLayer = (id: string, symbolId: string | null = null): Command => ({ type: 'addLayer', layer: { id, name: id, kind: 'line' }, symbolId });
  const put = (value: object): Command => ({ type: 'restore', puts: [value as never] });
  const ids = (d: Document) => [d.root.layers.map((l) => l.id).join(','), ...Object.values(d.library).map((s) => s.timeline.layers.map((l) => l.id).join(','))];
  // Each step of a batch finds the layers the steps before it left; applied one by one, each
  // step reads a document of its own, so both must agree.
  const cases: [string, Command[], string[] | string][] = [
    ['a layer added twice', [addLayer('N'), addLayer('N')], 'Layer N already exists'],
    ['a layer added, put away and added again', [addLayer('N'), put({ kind: 'layer', symbolId: null, layer: 'N', value: null }), addLayer('N')], ['N,L,A', 'SL']],
    ['a layer added in a symbol, then drawn on', [addLayer('N', 'S'), { type: 'addElement', layerId: 'N', frame: 0, element: stroke('n') }], ['L,A', 'N,SL']],
    ['a layer whose id a put changes', [put({ kind: 'layerFields', symbolId: null, layer: 'L', value: { ...line('M'), spans: undefined } }), addLayer('L'), { type: 'renameLayer', layerId: 'M', name: 'm' }], ['L,M,A', 'SL']],
    ['a layer put in place of another', [put({ kind: 'layer', symbolId: null, layer: 'A', value: line('B') }), addLayer('A'), { type: 'setLayerVisible', layerId: 'B', visible: false }], ['A,L,B', 'SL']],
    ['a symbol put with its layers', [put({ kind: 'symbol', id: 'T', value: symbol('T', [layer('TL', 'line', spans([1]))]) }), { type: 'insertFrame', layerId: 'TL', frame: 0 }, addLayer('TL')], 'Layer TL already exists'],
    ['a symbol taken away with its layers', [put({ kind: 'symbol', id: 'S', value: null }), addLayer('SL')], ['SL,L,A']],
    ['the same id in two timelines for a moment', [put({ kind: 'layer', symbolId: 'S', layer: 'L', value: line('L') }), put({ kind: 'layer', symbolId: null, layer: 'L', value: null }), { type: 'renameLayer', layerId: 'L', name: 'x' }], ['A', 'L,SL']],
  ];
  it.each(cases)('%s', (_name, commands, expected) => {
    const start = sample();
    const outcome = (run: () => Document) => {
      try {
        return ids(run());
      } catch (error) {
        return (error as Error).message;
      }
    };
    const batch = outcome(() => applyCommand(start, { type: 'batch', commands }));
    expect(batch).toEqual(expected);
    expect(batch).toEqual(outcome(() => commands.reduce(applyCommand, start)));
  });

  it('never writes into what the command brought, when a later step edits it', () => {
    const brought = [stroke('x')];
    const after = applyCommand(sample(), {
      type: 'batch',
      commands: [
        { type: 'replaceElements', layerId: 'L', frame: 0, elements: brought },
        { type: 'addElement', layerId: 'L', frame: 0, element: stroke('y') },
      ],
    });
    expect(brought.map((e) => e.id)).toEqual(['x']);
    expect(after.root.layers[0]!.spans[0]!.elements.map((e) => e.id)).toEqual(['x', 'y']);
    expect(isSettled(after.root.layers[0]!.spans[0]!.elements)).toBe(true);
  });
});
