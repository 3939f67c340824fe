import { describe, expect, it } from 'vitest';
import { cameraAt, cameraMatrix, shotAt } from './camera';
import { cellAt, documentLength, hasScenes, newSceneDocument, spanAt, timelineLength } from './document';
import { eased } from './easing';
import { newId } from './ids';
import { multiply, type Matrix } from './matrix';
import { elementsAt, layerOfElement } from './render';
import { scopedDocument } from './scope';
import { soundPlacements } from './sounds';
import { doc, instance, layer, library, span, spans, stroke, symbol } from './testing/builders';
import { poseMatrix, poseOf, tweenedInstance } from './tween';
import type { CameraKey, EffectGroup, Sound, Tween } from './types';

const near = (m: Matrix, expected: Matrix) => {
  for (const key of ['a', 'b', 'c', 'd', 'tx', 'ty'] as const) expect(m[key]).toBeCloseTo(expected[key], 9);
};
const key = (extra: Partial<CameraKey> = {}): CameraKey => ({ x: 0, y: 0, zoom: 1, rotation: 0, ease: 0, easing: 'simple', ...extra });
const sound = (id: string): Sound => ({ id, name: id, format: 'wav', data: new Uint8Array(0) });

describe('ids and new documents', () => {
  it('makes 26-letter ids that sort by time', () => {
    const a = newId(1_000);
    const b = newId(2_000);
    expect(a).toMatch(/^[0-9A-HJKMNP-TV-Z]{26}$/);
    expect(a < b).toBe(true);
    expect(newId()).not.toBe(newId());
  });

  it('starts New with a Scenes layer placing Scene 1', () => {
    const fresh = newSceneDocument();
    expect(hasScenes(fresh)).toBe(true);
    const placed = fresh.root.layers[0]!.spans[0]!.elements[0]!;
    expect(placed.type === 'instance' && fresh.library[placed.symbolId]!.name).toBe('Scene 1');
    expect(fresh.settings).toEqual({ width: 1920, height: 1080, fps: { num: 24, den: 1 }, background: '#ffffffff' });
    expect(Object.isFrozen(fresh.root.layers[0])).toBe(true);
    expect(newSceneDocument().root.layers[0]!.id).not.toBe(fresh.root.layers[0]!.id);
  });
});

describe('timeline queries', () => {
  const d = doc([layer('L', 'line', spans([2, 3])), layer('E', 'line', [])]);
  it('measures lengths, at least 1', () => {
    expect(documentLength(d)).toBe(5);
    expect(documentLength(doc([layer('E', 'line', [])]))).toBe(1);
    expect(timelineLength(symbol('S', [layer('x', 'line', spans([7]))]))).toBe(7);
    expect(hasScenes(d)).toBe(false);
  });
  it.each([
    [0, 0],
    [1, 0],
    [2, 2],
    [4, 2],
    [5, undefined],
  ])('spanAt frame %i starts at %s', (frame, startAt) => {
    expect(spanAt(d.root.layers[0]!, frame)?.start).toBe(startAt);
    expect(cellAt(d.root.layers[0]!, frame)?.key).toBe(startAt);
  });
});

describe('soundPlacements', () => {
  it('places visible audio layers, then the scenes’ own sounds moved by their span', () => {
    const d = doc(
      [
        layer('F', 'folder', [], { visible: false }),
        layer('hidden', 'audio', [span(0, 2, [], { sound: { id: 's1', offset: 0 } })], { parentId: 'F' }),
        layer('A', 'audio', [span(0, 2), span(2, 3, [], { sound: { id: 's1', offset: 4 } }), span(5, 1, [], { sound: { id: 'gone', offset: 0 } })]),
        layer('SC', 'scenes', [span(0, 10, [instance('i', 'scene')]), span(10, 5, [instance('j', 'scene')])]),
      ],
      {
        sounds: { s1: sound('s1'), s2: sound('s2') },
        library: library(symbol('scene', [layer('VA', 'audio', [span(0, 1), span(1, 4, [], { sound: { id: 's2', offset: 0 } })])])),
      },
    );
    expect(soundPlacements(d)).toEqual([
      { soundId: 's1', start: 2, duration: 3, offset: 4 },
      { soundId: 's2', start: 1, duration: 4, offset: 0 },
      { soundId: 's2', start: 11, duration: 4, offset: 0 },
    ]);
  });
});

describe('scopedDocument', () => {
  const d = doc([layer('L')], { library: library(symbol('S', [layer('SL')])) });
  it('roots the document at a symbol, the same object for the same inputs', () => {
    const scoped = scopedDocument(d, 'S');
    expect(scoped.root).toBe(d.library.S!.timeline);
    expect(scoped.settings).toBe(d.settings);
    expect(scopedDocument(d, 'S')).toBe(scoped);
    expect(scopedDocument(d, 'nope')).toBe(d);
    expect(scopedDocument(d, null)).toBe(d);
  });
});

describe('elementsAt', () => {
  const inner = stroke('in');
  const d = doc(
    [
      layer('top', 'line', [span(0, 2, [stroke('t')], { effects: [{ kind: 'blur', x: 2, y: 2 }] })], { clip: { layerId: 'bottom' } }),
      layer('guide', 'guide', [span(0, 2, [stroke('g')])]),
      layer('off', 'line', [span(0, 2, [stroke('o')])], { visible: false }),
      layer('bottom', 'line', [
        span(0, 2, [stroke('b'), instance('i', 'S', { transform: { a: 2, b: 0, c: 0, d: 2, tx: 10, ty: 0 }, alpha: 0.5, loop: 'loop' })]),
      ]),
    ],
    {
      library: library(
        symbol('S', [layer('SL', 'line', spans([1, 1], [[inner], [stroke('in2')]]))]),
        symbol('loop', [layer('LL', 'line', [span(0, 1, [instance('self', 'loop')])])]),
      ),
    },
  );

  it('flattens bottom layer first, expands symbols and collects groups', () => {
    const groups: EffectGroup[] = [];
    const items = elementsAt(d, 1, { groups });
    expect(items.map((item) => `${item.element.id}@${item.layerId}`)).toEqual(['b@bottom', 'in2@bottom', 'g@guide', 't@top']);
    near(items[1]!.matrix, { a: 2, b: 0, c: 0, d: 2, tx: 10, ty: 0 });
    expect(groups).toEqual([
      { from: 1, to: 2, effects: [{ kind: 'opacity', amount: 0.5 }] },
      { from: 3, to: 4, effects: [{ kind: 'blur', x: 2, y: 2 }], clip: { from: 0, to: 2 } },
    ]);
  });

  it('leaves guides and clipped layers out on request', () => {
    expect(elementsAt(d, 0, { guides: false, clipped: false }).map((i) => i.element.id)).toEqual(['b', 'in']);
  });

  it('draws a symbol placed inside itself once and stops', () => {
    const looping = doc([layer('x', 'line', [span(0, 1, [instance('o', 'loop')])])], { library: d.library });
    expect(elementsAt(looping, 0)).toEqual([]);
  });

  it('finds the layer of an element', () => {
    expect(layerOfElement(d, 0, 'b')).toBe('bottom');
    expect(layerOfElement(d, 0, 'in')).toBeNull();
    expect(layerOfElement(d, 5, 'b')).toBeNull();
  });

  it('shows placed symbols by their loop mode', () => {
    const frames = (loop: 'loop' | 'once' | 'single', firstFrame = 0) => {
      const placed = doc([layer('x', 'line', [span(0, 6, [instance('p', 'three', { loop, firstFrame })])])], {
        library: library(symbol('three', [layer('t', 'line', spans([1, 1, 1], [[stroke('0')], [stroke('1')], [stroke('2')]]))])),
      });
      return [0, 1, 2, 3, 4].map((f) => elementsAt(placed, f)[0]!.element.id).join('');
    };
    expect(frames('loop')).toBe('01201');
    expect(frames('once')).toBe('01222');
    expect(frames('single', 1)).toBe('11111');
    expect(frames('loop', 1)).toBe('12121');
  });
});

describe('tweens', () => {
  const tween = (extra: Partial<Tween> = {}): Tween => ({
    pivot: [0, 0],
    easing: 'simple',
    ease: 0,
    spins: 0,
    orient: false,
    keys: [{ at: 0 }, { at: 4, position: { x: 40, y: 0 }, rotation: 90, alpha: 0 }],
    ...extra,
  });
  const placed = instance('p', 'S');

  it('moves toward the next key and holds after the last', () => {
    const half = tweenedInstance(placed, tween(), 2);
    near(half.transform, poseMatrix({ x: 20, y: 0, scaleX: 1, scaleY: 1, rotation: 45, skew: 0 }, [0, 0]));
    expect(half.alpha).toBeCloseTo(0.5);
    near(tweenedInstance(placed, tween(), 9).transform, { a: 0, b: 1, c: -1, d: 0, tx: 40, ty: 0 });
  });

  it('keeps the instance’s own pose where keys are silent', () => {
    const own = instance('p', 'S', { transform: { a: 2, b: 0, c: 0, d: 3, tx: 5, ty: 6 } });
    near(tweenedInstance(own, tween({ keys: [{ at: 0 }] }), 1).transform, own.transform);
  });

  it('poses and matrices are each other’s inverse', () => {
    const m: Matrix = multiply({ a: 0.8, b: 0.6, c: -0.6, d: 0.8, tx: 3, ty: 4 }, { a: 2, b: 0, c: 0.5, d: 1.5, tx: 0, ty: 0 });
    near(poseMatrix(poseOf(m, [7, -2]), [7, -2]), m);
  });

  it.each([
    ['simple', 0, 0.25, 0.25],
    ['simple', 1, 0.5, 0.75],
    ['simple', -1, 0.5, 0.25],
    ['stop-start', 0, 0.5, 0.5],
    ['stop-start', 0, 0.25, 0.15625],
  ] as const)('%s easing %d at %d gives %d', (easing, ease, t, expected) => {
    expect(eased(t, easing, ease)).toBeCloseTo(expected);
  });
});

describe('the camera', () => {
  const cameraLayer = layer('cam', 'camera', [
    span(0, 4, [], { camera: key({ x: 0, zoom: 1 }) }),
    span(4, 4, [], { camera: key({ x: 100, zoom: 4, cut: true }) }),
    span(8, 2, [], { camera: key({ x: 0 }) }),
  ]);

  it('moves toward the next key, and a cut key jumps', () => {
    expect(cameraAt(cameraLayer, 2)).toMatchObject({ x: 50, zoom: 2 });
    expect(cameraAt(cameraLayer, 6)).toMatchObject({ x: 100, zoom: 4 });
    expect(cameraAt(cameraLayer, 12)).toBeNull();
  });

  it('films the key’s point at the centre, turned and zoomed', () => {
    const m = cameraMatrix(key({ x: 10, y: 20, zoom: 2, rotation: 90 }), 100, 50);
    expect(m.a * 10 + m.c * 20 + m.tx).toBeCloseTo(50);
    expect(m.b * 10 + m.d * 20 + m.ty).toBeCloseTo(25);
    // A point right of the camera's point shows above it: the picture turns back against the camera.
    expect(m.b * 11 + m.d * 20 + m.ty).toBeCloseTo(23);
  });

  it('shotAt uses the master camera, hidden gives none', () => {
    expect(shotAt(doc([cameraLayer]), 0)).toMatchObject({ x: 0 });
    expect(shotAt(doc([{ ...cameraLayer, visible: false }]), 0)).toBeNull();
  });

  it('shotAt finds the scene’s camera, and the leaving one during a transition', () => {
    const sceneWith = (id: string, x: number | null, frames: number) =>
      symbol(id, [layer(`${id}-l`, 'line', spans([frames])), ...(x === null ? [] : [layer(`${id}-c`, 'camera', [span(0, frames, [], { camera: key({ x }) })])])], { scene: true });
    const d = doc(
      [
        layer('SC', 'scenes', [
          span(0, 3, [instance('1', 'one', { loop: 'once' })]),
          span(3, 2, [instance('2', 'fade', { loop: 'once' })]),
          span(5, 3, [instance('3', 'two', { loop: 'once' })]),
          span(8, 2, [instance('4', 'fade', { loop: 'once' })]),
          span(10, 2, [instance('5', 'three', { loop: 'once' })]),
        ]),
      ],
      {
        library: library(
          sceneWith('one', 1, 3),
          sceneWith('two', null, 3),
          sceneWith('three', 3, 2),
          symbol('fade', [layer('f', 'line', spans([2]))], { transition: { before: 1, after: 1, from: 0, to: 0 } }),
        ),
      },
    );
    expect(shotAt(d, 1)).toMatchObject({ x: 1 });
    expect(shotAt(d, 4)).toMatchObject({ x: 1 });
    expect(shotAt(d, 6)).toBeNull();
    expect(shotAt(d, 9)).toMatchObject({ x: 3 });
    expect(shotAt(d, 20)).toBeNull();
  });
});
