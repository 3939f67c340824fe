import { describe, expect, it } from 'vitest';

import { frameLabels } from './frameLabels';
import { isTypingTarget } from '../workspace/typingTarget';
import { keyAction } from './keys';
import { peerCursorVisible } from '../sessions/peerCursorVisible';
import { colourPick, swatchesOf } from './swatches';
import { documentOf, layer, shape, span, stroke } from '../model/testing/documents';
import { fileLabel, windowTitle } from './title';

describe('the window title', () => {
  it.each([
    [null, false, 'Untitled - Kivo'],
    [null, true, 'Untitled * - Kivo'],
    ['D:\\art\\walk.kivo', false, 'walk.kivo - Kivo'],
    ['/home/ann/walk.kivo', true, 'walk.kivo * - Kivo'],
  ])('of %s (unsaved %s) is %s', (path, unsaved, title) => {
    expect(windowTitle(path, unsaved)).toBe(title);
  });

  it('names the file in the top bar without the program', () => {
    expect(fileLabel('/a/walk.kivo', true)).toBe('walk.kivo *');
    expect(fileLabel(null, false)).toBe('Untitled');
  });
});

describe('swatches', () => {
  const doc = documentOf(
    [
      layer('a', 'line', [span(0, 2, [stroke('s1', '#ff0000ff'), stroke('s2', '#000000ff')]), span(2, 1, [shape('h1', '#00ff00ff')])]),
      layer('b', 'line', [span(0, 1, [stroke('s3', '#ff0000ff')])]),
    ],
    {
      sym: {
        id: 'sym',
        name: 'Ball',
        timeline: { layers: [layer('c', 'line', [span(0, 1, [stroke('s4', '#0000ffff')])])] },
      },
    },
  );

  it('are the two defaults, then every distinct stroke and shape colour in order', () => {
    expect(swatchesOf(doc)).toEqual(['#000000ff', '#ffffffff', '#ff0000ff', '#00ff00ff', '#0000ffff']);
    expect(swatchesOf(documentOf([]))).toEqual(['#000000ff', '#ffffffff']);
  });

  it.each([
    ['brush', '#ff0000ff', 'brush', '#ff0000ff'],
    ['fill', '#ff0000ff', 'fill', '#ff0000ff'],
    ['eraser', '#ffffffff', 'brush', '#ffffffff'],
    ['brush', '#123456ff', 'brush', null],
    ['fill', '#123456ff', 'fill', null],
  ] as const)('picked with the %s tool, %s sets the %s colour and marks %s for recolouring', (tool, colour, target, mark) => {
    expect(colourPick(tool, colour, swatchesOf(doc))).toEqual({ target, recolourFrom: mark });
  });
});

describe('frame labels', () => {
  it('index the first label starting at each frame, layers in list order', () => {
    const labels = frameLabels({
      timeline: {
        layers: [
          layer('a', 'line', [span(0, 3), span(3, 2, [], 'walk')]),
          layer('b', 'line', [span(0, 3, [], 'start'), span(3, 4, [], 'ignored'), span(7, 1, [], 'end')]),
        ],
      },
    });
    expect(labels[0]).toBe('start');
    expect(labels[3]).toBe('walk');
    expect(labels[7]).toBe('end');
    expect(labels.length).toBe(8);
    expect(1 in labels).toBe(false);
  });
});

describe('a peer cursor', () => {
  const doc = documentOf([
    layer('line', 'line', [span(0, 4, [stroke('s')]), span(4, 2)]),
    layer('empty', 'raster', [span(0, 10)]),
    layer('cam', 'camera', [span(0, 20, [stroke('c')])]),
  ]);

  it.each([
    [3, 3, true, 'same frame'],
    [8, 8, true, 'same frame past the drawing'],
    [0, 3, true, 'the drawing at the own frame holds at theirs'],
    [3, 0, true, 'the drawing reaches back to theirs'],
    [0, 4, false, 'their frame lies past the drawing'],
    [4, 5, false, 'the own frame shows an empty key'],
    [12, 15, false, 'only a camera layer spans both'],
  ])('at %i seen from %i shows %s (%s)', (own, peer, shown) => {
    expect(peerCursorVisible(doc, own, peer)).toBe(shown);
  });
});

describe('keys', () => {
  const press = (key: string, mods: Partial<{ ctrlKey: boolean; metaKey: boolean; shiftKey: boolean; altKey: boolean }> = {}) =>
    keyAction({ key, ctrlKey: false, metaKey: false, shiftKey: false, ...mods });

  it.each([
    ['s', { ctrlKey: true }, 'save'],
    ['S', { ctrlKey: true, shiftKey: true }, 'saveAs'],
    ['s', { metaKey: true, shiftKey: true }, 'saveAs'],
    ['O', { ctrlKey: true }, 'open'],
    ['n', { metaKey: true }, 'new'],
    ['z', { ctrlKey: true }, 'undo'],
    ['Z', { ctrlKey: true, shiftKey: true }, 'redo'],
    ['s', {}, null],
    ['x', { ctrlKey: true }, null],
    ['i', {}, 'pickColour'],
    ['I', { shiftKey: true }, 'pickColour'],
    ['i', { ctrlKey: true }, null],
    ['i', { metaKey: true }, null],
    ['i', { altKey: true }, null],
  ] as const)('%s with %o asks for %s', (key, mods, action) => {
    expect(press(key, mods)).toBe(action);
  });

  it.each([
    [{ tagName: 'INPUT', type: 'text' }, true],
    [{ tagName: 'INPUT', type: 'number' }, true],
    [{ tagName: 'INPUT', type: 'TEL' }, true],
    [{ tagName: 'INPUT' }, true],
    [{ tagName: 'INPUT', type: 'checkbox' }, false],
    [{ tagName: 'INPUT', type: 'range' }, false],
    [{ tagName: 'TEXTAREA' }, true],
    [{ tagName: 'SELECT' }, true],
    [{ tagName: 'DIV', isContentEditable: true }, true],
    [{ tagName: 'BUTTON' }, false],
    [null, false],
  ])('focus in %o is typing: %s', (target, typing) => {
    expect(isTypingTarget(target)).toBe(typing);
  });
});
