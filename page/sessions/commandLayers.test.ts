import { describe, expect, it } from 'vitest';
import { retimedLayers, touchedLayers } from './commandLayers';

const one = (type: string) => ({ type, layerId: 'L', frame: 0 });

describe('touchedLayers and retimedLayers', () => {
  const cases: [string, unknown, string[], string[]][] = [
    ...['insertFrame', 'removeFrame', 'insertKeyframe', 'insertBlankKeyframe', 'clearKeyframe', 'setSound', 'createTween', 'setCamera', 'lipSync'].map(
      (type): [string, unknown, string[], string[]] => [type, one(type), ['L'], ['L']],
    ),
    ...['addElement', 'replaceElements', 'removeTween', 'setTweenKey', 'setTween', 'setSpanEffects'].map(
      (type): [string, unknown, string[], string[]] => [type, one(type), ['L'], []],
    ),
    ['moveFrames', { type: 'moveFrames', runs: [{ layerId: 'A', toLayerId: 'B' }, { layerId: 'C', toLayerId: 'C' }] }, ['A', 'B', 'C', 'C'], ['A', 'B', 'C', 'C']],
    ['pasteFrames', { type: 'pasteFrames', rows: [{ layerId: 'A' }, { layerId: 'B' }] }, ['A', 'B'], ['A', 'B']],
    ['mergeFrames', { type: 'mergeFrames', cells: [{ layerId: 'A' }] }, ['A'], ['A']],
    ['flip', { type: 'flip', cells: [{ layerId: 'A' }, { layerId: 'B' }] }, ['A', 'B'], []],
    ['mergeLayers', { type: 'mergeLayers', layerIds: ['A', 'B'] }, ['A', 'B'], ['A', 'B']],
    [
      'restore',
      {
        type: 'restore',
        puts: [
          { kind: 'span', layer: 'S' },
          { kind: 'element', layer: 'E' },
          { kind: 'spans', layer: 'T' },
          { kind: 'layer', layer: 'Y' },
          { kind: 'layerFields', layer: 'F' },
          { kind: 'settings' },
        ],
      },
      ['S', 'E'],
      ['T', 'Y'],
    ],
    ['batch', { type: 'batch', commands: [one('addElement'), { type: 'batch', commands: [{ type: 'insertFrame', layerId: 'M' }] }] }, ['L', 'M'], ['M']],
    ['addLayer', { type: 'addLayer', layer: { id: 'N' } }, [], []],
    ['renameLayer', { type: 'renameLayer', layerId: 'L', name: 'x' }, [], []],
    ['fitScenes', { type: 'fitScenes' }, [], []],
    ['an unknown type', { type: 'paintEverything', layerId: 'L' }, [], []],
    ['fields of the wrong form', { type: 'moveFrames', runs: 'A' }, [], []],
    ['rows that are not records', { type: 'pasteFrames', rows: [null, 3, { layerId: 7 }, { layerId: 'ok' }] }, ['ok'], ['ok']],
    ['not a command', null, [], []],
  ];
  it.each(cases)('%s', (_name, command, touched, retimed) => {
    expect(touchedLayers(command)).toEqual(touched);
    expect(retimedLayers(command)).toEqual(retimed);
  });
});
