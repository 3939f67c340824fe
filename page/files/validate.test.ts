import { describe, expect, it } from 'vitest';
import { FileError } from './fileError';
import { validateDocument } from './validate';

/* eslint-disable @typescript-eslint/no-explicit-any */
type Value = any;

const matrix = () => ({ a: 1, b: 0, c: 0, d: 1, tx: 0, ty: 0 });
const lineLayer = (id: string, spans: Value[] = [{ start: 0, duration: 1, elements: [] }], extra: Value = {}) => ({
  id,
  name: id,
  kind: 'line',
  visible: true,
  locked: false,
  outline: false,
  tag: '#000000ff',
  spans,
  ...extra,
});
const strokeRecord = (extra: Value = {}) => ({ id: 's', type: 'stroke', points: { $samples: 0 }, style: { color: '#000000ff', widthScale: 1 }, ...extra });

/** A sound document touching every record kind; each case breaks one member. */
function base(): Value {
  return {
    schema: 1,
    settings: { width: 1920, height: 1080, fps: { num: 24, den: 1 }, background: '#ffffffff' },
    library: {
      S: { id: 'S', name: 'Mouth', timeline: { layers: [lineLayer('SL', [{ start: 0, duration: 2, elements: [] }])] }, mouths: { X: 0, A: 1 } },
    },
    sounds: { snd: { id: 'snd', name: 'take', format: 'wav', data: { $bytes: 0 } } },
    images: { img: { id: 'img', name: 'pic', format: 'png', width: 4, height: 4, data: { $bytes: 1 } } },
    root: {
      layers: [
        lineLayer('L0', [
          {
            start: 0,
            duration: 3,
            elements: [
              strokeRecord(),
              { id: 'sh', type: 'shape', rings: [{ $samples: 2 }], style: { color: '#f00f' } },
              { id: 'i', type: 'instance', symbolId: 'S', transform: matrix(), loop: 'loop', firstFrame: 0 },
              { id: 'p', type: 'image', imageId: 'img', width: 4, height: 4, transform: matrix() },
              { id: 't', type: 'tile', x: -1, y: 0, data: { $bytes: 2 } },
            ],
            tween: { pivot: [0, 0], easing: 'simple', ease: 0, spins: 0, orient: false, keys: [{ at: 0 }, { at: 2, position: { x: 1, y: 2 } }] },
            effects: [{ kind: 'blur', x: 1, y: 1 }],
          },
          { start: 3, duration: 2, elements: [] },
        ]),
        lineLayer('A', [{ start: 0, duration: 5, elements: [], sound: { id: 'snd', offset: 0 } }], { kind: 'audio' }),
        lineLayer('C', [{ start: 0, duration: 5, elements: [], camera: { x: 0, y: 0, zoom: 1, rotation: 0, ease: 0, easing: 'simple' } }], { kind: 'camera', clip: { layerId: 'L0' } }),
      ],
    },
  };
}

const samples: Record<number, Float32Array> = {
  0: new Float32Array(8),
  1: new Float32Array(6),
  2: new Float32Array(6),
  3: new Float32Array(4),
  4: new Float32Array(3),
  5: new Float32Array(7),
};
const bytes: Record<number, Uint8Array> = { 0: new Uint8Array([1]), 1: new Uint8Array([2]), 2: new Uint8Array([3]) };
const run = (value: Value) => validateDocument(value, (n) => samples[n], (n) => bytes[n]);

function faultOf(change: (v: Value) => void): string {
  const value = base();
  change(value);
  try {
    run(value);
  } catch (error) {
    expect(error).toBeInstanceOf(FileError);
    return (error as Error).message.replace(/^This \.kivo file is damaged \((.*)\)\.$/, '$1');
  }
  return 'passes';
}

const L0 = (v: Value) => v.root.layers[0];
const S0 = (v: Value) => L0(v).spans[0];
const E = (v: Value, k: number) => S0(v).elements[k];

describe('validateDocument', () => {
  it('passes the sound document and puts the arrays in place', () => {
    const doc: Value = run(base());
    expect(doc.root.layers[0].spans[0].elements[0].points).toBe(samples[0]);
    expect(doc.root.layers[0].spans[0].elements[1].rings[0]).toBe(samples[2]);
    expect(doc.sounds.snd.data).toBe(bytes[0]);
    expect(doc.images.img.data).toBe(bytes[1]);
    expect(doc.root.layers[0].spans[0].elements[4].data).toBe(bytes[2]);
  });

  it('makes the repairs older files need', () => {
    const value = base();
    delete value.library;
    delete value.sounds;
    delete value.images;
    value.root.layers = [lineLayer('M', [{ start: 0, duration: 1, elements: [strokeRecord({ style: { color: '#000f', widthScale: 2, tip: 'x', stamp: 1, tilt: null, boil: 1 } })] }], { kind: 'mask' })];
    const doc: Value = run(value);
    expect(doc.library).toEqual({});
    expect(doc.sounds).toEqual({});
    expect(doc.images).toEqual({});
    expect(doc.root.layers[0].kind).toBe('line');
    expect(doc.root.layers[0].spans[0].elements[0].style).toEqual({ color: '#000f', widthScale: 2, boil: 1 });
  });

  it('keeps members it does not know', () => {
    const value = base();
    value.view = { anything: [1] };
    value.library.S.scene = true;
    value.library.S.transition = 'not checked';
    expect((run(value) as Value).library.S.transition).toBe('not checked');
  });

  const cases: [string, (v: Value) => void, string][] = [
    ['a width written 1920.0', (v) => (v.settings.width = 1920.0), 'passes'],
    ['a width as text', (v) => (v.settings.width = '1920'), 'document.settings.width'],
    ['a missing fps', (v) => delete v.settings.fps, 'document.settings.fps'],
    ['an fps den of 0', (v) => (v.settings.fps.den = 0), 'document.settings.fps.den'],
    ['a background of null', (v) => (v.settings.background = null), 'document.settings.background'],
    ['a root without layers', (v) => delete v.root.layers, 'root.layers'],
    ['a kind outside the set', (v) => (L0(v).kind = 'sketch'), 'root layer 0.kind'],
    ['a layer that is null', (v) => (v.root.layers[1] = null), 'root layer 1'],
    ['one id in the master and a symbol', (v) => (v.library.S.timeline.layers[0].id = 'L0'), 'symbol S.timeline layer 0.id'],
    ['spans 0+3 and 3+2', () => undefined, 'passes'],
    ['spans 0+3 and 4+1', (v) => (L0(v).spans[1] = { start: 4, duration: 1, elements: [] }), 'root layer 0 span 1.start'],
    ['a single span from 1', (v) => (v.root.layers[1].spans[0].start = 1), 'root layer 1 span 0.start'],
    ['a duration of 0', (v) => (L0(v).spans[1].duration = 0), 'root layer 0 span 1.duration'],
    ['a parent that comes after', (v) => (L0(v).parentId = 'A'), 'root layer 0.parentId'],
    ['a parent that is the layer itself', (v) => (L0(v).parentId = 'L0'), 'root layer 0.parentId'],
    ['a non-folder parent above', (v) => (v.root.layers[1].parentId = 'L0'), 'passes'],
    ['a clip naming a layer of another timeline', (v) => (v.root.layers[2].clip.layerId = 'SL'), 'root layer 2.clip.layerId'],
    ['a clip naming itself', (v) => (v.root.layers[2].clip.layerId = 'C'), 'passes'],
    ['a clip colour that is a number', (v) => (v.root.layers[2].clip.colours = ['#fff', 3]), 'root layer 2.clip.colours 1'],
    ['a clip fault after a later layer fault', (v) => ((v.root.layers[2].clip.layerId = 'x'), (v.root.layers[1].tag = 1)), 'root layer 1.tag'],
    ['a pen of 6 for 8 points', (v) => (E(v, 0).pen = { $samples: 1 }), 'passes'],
    ['a pen of 3 for 8 points', (v) => (E(v, 0).pen = { $samples: 4 }), 'root layer 0 span 0 element 0.pen'],
    ['a pen of 8 for 8 points', (v) => (E(v, 0).pen = { $samples: 0 }), 'root layer 0 span 0 element 0.pen'],
    ['6 points without a pen', (v) => (E(v, 0).points = { $samples: 1 }), 'passes'],
    ['6 points with a pen', (v) => ((E(v, 0).points = { $samples: 1 }), (E(v, 0).pen = { $samples: 4 })), 'root layer 0 span 0 element 0.pen'],
    ['a ring of 4 values', (v) => (E(v, 1).rings = [{ $samples: 2 }, { $samples: 3 }]), 'root layer 0 span 0 element 1.rings[1]'],
    ['a ring of 7 values', (v) => (E(v, 1).rings = [{ $samples: 5 }]), 'root layer 0 span 0 element 1.rings[0]'],
    ['tween keys at 0, 5, 5', (v) => (S0(v).tween.keys = [{ at: 0 }, { at: 5 }, { at: 5 }]), 'root layer 0 span 0.tween key 2.at'],
    ['a first tween key at 1', (v) => (S0(v).tween.keys = [{ at: 1 }]), 'root layer 0 span 0.tween key 0.at'],
    ['a tween without keys', (v) => (S0(v).tween.keys = []), 'root layer 0 span 0.tween.keys'],
    ['a tween easing outside the set', (v) => (S0(v).tween.easing = 'bounce'), 'root layer 0 span 0.tween.easing'],
    ['a tween key position without y', (v) => (S0(v).tween.keys[1].position = { x: 1 }), 'root layer 0 span 0.tween key 1.position.y'],
    ['a camera zoom of 0', (v) => (v.root.layers[2].spans[0].camera.zoom = 0), 'passes'],
    ['a camera handle of three numbers', (v) => (v.root.layers[2].spans[0].camera.in = [1, 2, 3]), 'root layer 2 span 0.camera.in'],
    ['an instance of no symbol', (v) => (E(v, 2).symbolId = 'nope'), 'root layer 0 span 0 element 2.symbolId'],
    ['a symbol under another key', (v) => (v.library.S.id = 'T'), 'symbol S.id'],
    ['a mouth named Z', (v) => (v.library.S.mouths.Z = 1), 'symbol S.mouths.Z'],
    ['a mouth frame of -1', (v) => (v.library.S.mouths.A = -1), 'symbol S.mouths.A'],
    ['a null label', (v) => (S0(v).label = null), 'root layer 0 span 0.label'],
    ['a null lastFrame', (v) => (E(v, 2).lastFrame = null), 'root layer 0 span 0 element 2.lastFrame'],
    ['null effects', (v) => (S0(v).effects = null), 'root layer 0 span 0.effects'],
    ['an effect of an unknown kind', (v) => (S0(v).effects = [{ kind: 'blur', x: 1, y: 2 }, { kind: 'sparkle' }]), 'root layer 0 span 0.effects 1.kind'],
    ['a glow without knockout', (v) => (S0(v).effects = [{ kind: 'glow', color: '#fff', x: 1, y: 1, strength: 1, inner: false }]), 'root layer 0 span 0.effects 0.knockout'],
    ['an instance matrix without ty', (v) => delete E(v, 2).transform.ty, 'root layer 0 span 0 element 2.transform.ty'],
    ['an instance loop outside the set', (v) => (E(v, 2).loop = 'bounce'), 'root layer 0 span 0 element 2.loop'],
    ['an unknown type with a style', (v) => (E(v, 0).type = 'blob'), 'root layer 0 span 0 element 0.type'],
    ['an unknown type without a style', (v) => ((E(v, 0).type = 'blob'), delete E(v, 0).style), 'root layer 0 span 0 element 0.style'],
    ['a stroke style without a colour', (v) => delete E(v, 0).style.color, 'root layer 0 span 0 element 0.style.color'],
    ['a tile at a fractional place', (v) => (E(v, 4).x = 0.5), 'root layer 0 span 0 element 4.x'],
    ['a phase of one number', (v) => (E(v, 0).phase = [1]), 'root layer 0 span 0 element 0.phase'],
    ['a brush tip outside the set', (v) => (E(v, 0).style.brush = brush({ tip: 'crayon' })), 'root layer 0 span 0 element 0.style.brush.def.tip'],
    ['a brush grain mode outside the set', (v) => (E(v, 0).style.brush = brush({ grain: { mode: 'add', depth: 1, scale: 1 } })), 'root layer 0 span 0 element 0.style.brush.def.grain.mode'],
    ['a brush without flowMin', (v) => (E(v, 0).style.brush = brush({ flowMin: undefined })), 'root layer 0 span 0 element 0.style.brush.def.flowMin'],
    ['a full brush', (v) => (E(v, 0).style.brush = brush({ tip: 'chalk', grain: { mode: 'height', depth: 1, scale: 2, paper: 'canvas' } })), 'passes'],
    ['a missing samples entry', (v) => (E(v, 0).points = { $samples: 9 }), 'root layer 0 span 0 element 0.points'],
    ['a samples number of -1', (v) => (E(v, 0).points = { $samples: -1 }), 'root layer 0 span 0 element 0.points.$samples'],
    ['a marker that is a number', (v) => (E(v, 0).points = 0), 'root layer 0 span 0 element 0.points'],
    ['a sound under another key', (v) => (v.sounds.snd.id = 'x'), 'sound snd.id'],
    ['a sound without data', (v) => delete v.sounds.snd.data, 'sound snd.data'],
    ['a span sound of no sound', (v) => (v.root.layers[1].spans[0].sound.id = 'x'), 'root layer 1 span 0.sound.id'],
    ['a span sound offset of -1', (v) => (v.root.layers[1].spans[0].sound.offset = -1), 'root layer 1 span 0.sound.offset'],
    ['an image of width 0', (v) => (v.images.img.width = 0), 'image img.width'],
    ['an image element of no image', (v) => (E(v, 3).imageId = 'x'), 'root layer 0 span 0 element 3.imageId'],
    ['a broken reference reported after a later fault', (v) => ((E(v, 2).symbolId = 'x'), (v.sounds.snd.name = 1)), 'root layer 0 span 0 element 2.symbolId'],
    ['a library that is an array', (v) => (v.library = []), 'document.library'],
    ['a number too large for a double', (v) => (E(v, 2).transform.a = Number.POSITIVE_INFINITY), 'root layer 0 span 0 element 2.transform.a'],
  ];
  it.each(cases)('%s', (_name, change, expected) => {
    expect(faultOf(change)).toBe(expected);
  });

  it('names the whole value when it is not an object', () => {
    for (const value of [null, [], 3, 'x']) expect(() => run(value)).toThrow('This .kivo file is damaged (document).');
  });
});

function brush(def: Value): Value {
  const full: Value = {
    name: 'b',
    hardness: 1,
    roundness: 1,
    angle: 0,
    followStroke: 0,
    spacing: 0.1,
    flow: 1,
    flowMin: 0,
    opacity: 1,
    scatter: 0,
    sizeJitter: 0,
    angleJitter: 0,
    followTilt: false,
    buildUp: false,
    ...def,
  };
  for (const key of Object.keys(full)) if (full[key] === undefined) delete full[key];
  return { seed: 1, def: full };
}
