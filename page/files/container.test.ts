import { strToU8, unzipSync, zipSync, type Zippable } from 'fflate';
import { describe, expect, it } from 'vitest';
import { newSceneDocument } from '../model/document';
import { doc, instance, layer, library, span, stroke, symbol } from '../model/testing/builders';
import type { Document, Shape, Sound, Tile } from '../model/types';
import { MIMETYPE, packDocument, unpackDocument } from './container';
import { FileError } from './fileError';
import { ENTRY_TIME } from './zipWrite';

const u16 = (b: Uint8Array, at: number) => b[at]! | (b[at + 1]! << 8);
const u32 = (b: Uint8Array, at: number) => (u16(b, at) | (u16(b, at + 2) << 16)) >>> 0;
const text = (b: Uint8Array, from: number, to: number) => new TextDecoder().decode(b.subarray(from, to));

function richDocument(): Document {
  const shared = new Float32Array([1, 2, 3, 4, 5, 6, 7, 8]);
  const shape: Shape = {
    type: 'shape',
    id: 'sh',
    rings: [new Float32Array([0, 0, 10, 0, 10, 10]), new Float32Array([1, 1, 2, 1, 2, 2, 1, 2])],
    style: { color: '#ff0000ff' },
  };
  const tile: Tile = { type: 'tile', id: 't', x: -1, y: 2, data: new Uint8Array([137, 80, 78, 71]) };
  const sound: Sound = { id: 'snd', name: 'take', format: 'wav', data: new Uint8Array([82, 73, 70, 70, 1, 2]) };
  return doc(
    [
      layer('L1', 'line', [
        span(0, 2, [stroke('a', [], { points: shared, pen: new Float32Array([0.5, 0, 1, 0.6, 0, 1]) }), stroke('b', [], { points: shared }), shape]),
        span(2, 1, [tile]),
      ]),
      layer('A', 'audio', [span(0, 3, [], { sound: { id: 'snd', offset: 0 } })]),
    ],
    {
      sounds: { snd: sound },
      library: library(symbol('S', [layer('L2', 'line', [span(0, 1, [stroke('c', [0.25, 0.5, 1, 2])])])], { mouths: { X: 0, A: 1 } })),
    },
  );
}

function zip(files: Zippable, options: { level?: 0 | 6 } = {}): Uint8Array {
  return zipSync(files, { level: options.level ?? 6 });
}

const MIME = strToU8(MIMETYPE);
const plainDoc = () => strToU8(JSON.stringify({ schema: 1, settings: { width: 2, height: 2, fps: { num: 24, den: 1 }, background: '#fff' }, root: { layers: [] } }));

describe('the archive on disk', () => {
  const bytes = packDocument(richDocument(), '1.0.0');
  const entries = unzipSync(bytes);
  const names = JSON.parse(new TextDecoder().decode(entries['manifest.json'])).entries as string[];

  it('starts with a stored mimetype entry at fixed places', () => {
    expect([...bytes.subarray(0, 4)]).toEqual([0x50, 0x4b, 0x03, 0x04]);
    expect(text(bytes, 30, 38)).toBe('mimetype');
    expect(text(bytes, 38, 56)).toBe('application/x-kivo');
    expect(u32(bytes, 56)).toBe(0x04034b50);
  });

  it('writes the entries in order, samples before bytes, each kind rising', () => {
    expect(names).toEqual(['mimetype', 'manifest.json', 'document.json', 'samples/0.f32', 'samples/1.f32', 'samples/2.f32', 'samples/3.f32', 'samples/4.f32', 'bytes/0.bin', 'bytes/1.bin']);
    expect(Object.keys(entries)).toEqual(names);
  });

  it('gives every header the fixed values and correct sizes', () => {
    const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    const endAt = bytes.length - 22;
    expect(view.getUint32(endAt, true)).toBe(0x06054b50);
    expect(view.getUint16(endAt + 20, true)).toBe(0); // no archive comment
    const count = view.getUint16(endAt + 10, true);
    expect(count).toBe(names.length);
    let at = view.getUint32(endAt + 16, true);
    for (let i = 0; i < count; i++) {
      expect(view.getUint32(at, true)).toBe(0x02014b50);
      expect(view.getUint16(at + 4, true)).toBe(20); // made by 2.0, host 0
      expect(view.getUint16(at + 6, true)).toBe(20);
      expect(view.getUint16(at + 8, true)).toBe(0); // flags
      const method = view.getUint16(at + 10, true);
      const name = names[i]!;
      expect(method).toBe(name === 'mimetype' || name.startsWith('bytes/') ? 0 : 8);
      expect(view.getUint16(at + 12, true)).toBe(0);
      expect(view.getUint16(at + 14, true)).toBe(ENTRY_TIME);
      expect(view.getUint16(at + 30, true)).toBe(0); // extra
      expect(view.getUint16(at + 32, true)).toBe(0); // comment
      expect(view.getUint32(at + 38, true)).toBe(0); // external attributes
      const local = view.getUint32(at + 42, true);
      // The local header repeats everything, sizes and checksum included.
      expect(view.getUint32(local, true)).toBe(0x04034b50);
      expect(view.getUint16(local + 4, true)).toBe(20);
      expect(view.getUint16(local + 6, true)).toBe(0);
      expect(view.getUint16(local + 12, true)).toBe(ENTRY_TIME);
      for (const offset of [14, 18, 22]) expect(view.getUint32(local + offset, true)).toBe(view.getUint32(at + offset + 2, true));
      expect(view.getUint16(local + 28, true)).toBe(0);
      at += 46 + view.getUint16(at + 28, true);
    }
  });

  it('writes indented JSON with markers in field order and the manifest', () => {
    const json = new TextDecoder().decode(entries['document.json']);
    expect(json.startsWith('{\n  "schema": 1,\n  "settings": {\n    "width": 1920,')).toBe(true);
    expect(json.endsWith('}')).toBe(true);
    expect(json).toContain('"points": {\n');
    expect(json).toContain('"$samples": 0');
    expect(json).toContain('"sounds": {\n    "snd": {');
    expect(json).toContain('"images": {}');
    const manifest = new TextDecoder().decode(entries['manifest.json']);
    expect(JSON.parse(manifest)).toEqual({ schema: 1, app: '1.0.0', entries: names });
    expect(manifest).toMatch(/^\{\n  "schema": 1,\n  "app": "1.0.0",\n  "entries": \[\n    "mimetype",/);
  });

  it('numbers arrays as the text meets them: library, sounds, then the master', () => {
    const floats = (name: string) => [...new Float32Array(entries[name]!.slice().buffer)];
    expect(floats('samples/0.f32')).toEqual([0.25, 0.5, 1, 2]);
    expect(floats('samples/1.f32')).toEqual([1, 2, 3, 4, 5, 6, 7, 8]);
    expect(floats('samples/2.f32')).toEqual([0.5, 0, 1, 0.6, 0, 1].map(Math.fround));
    expect([...entries['bytes/0.bin']!]).toEqual([82, 73, 70, 70, 1, 2]);
    expect([...entries['bytes/1.bin']!]).toEqual([137, 80, 78, 71]);
  });

  it('packs the same document to the same bytes', () => {
    expect(packDocument(richDocument(), '1.0.0')).toEqual(bytes);
  });

  it('packs a document without bulk data into three entries', () => {
    const bare = unzipSync(packDocument(doc([layer('L')]), 'x'));
    expect(Object.keys(bare)).toEqual(['mimetype', 'manifest.json', 'document.json']);
    expect(JSON.parse(new TextDecoder().decode(bare['manifest.json'])).entries).toEqual(['mimetype', 'manifest.json', 'document.json']);
  });

  it('writes members in the records\' field order, whatever order the edits built them in', () => {
    const pen = new Float32Array([1, 0, 0]);
    const points = new Float32Array([0, 0, 1, 0]);
    // Built as edits spread them: effects before sound, camera last, the pen before the points.
    const edited = {
      start: 0, duration: 2, elements: [{ type: 'stroke', id: 's', pen, points, style: { widthScale: 1, color: '#000000ff' } }],
      effects: [{ amount: 0.5, kind: 'opacity' }], sound: { offset: 0, id: 'snd' },
      camera: { easing: 'simple', x: 1, y: 2, zoom: 1, rotation: 0, ease: 0 },
    };
    const sound: Sound = { id: 'snd', name: 'take', format: 'wav', data: new Uint8Array([1]) };
    const built = doc([layer('L', 'line', [edited as never])], { sounds: { snd: sound } });
    const json = new TextDecoder().decode(unzipSync(packDocument(built, 'x'))['document.json']);
    const spanText = json.slice(json.indexOf('"start"'));
    const order = (...keys: string[]) => keys.map((k) => spanText.indexOf(`"${k}"`));
    const rising = (at: number[]) => at.every((n, i) => n >= 0 && (i === 0 || n > at[i - 1]!));
    expect(rising(order('start', 'duration', 'elements', 'sound', 'camera', 'effects'))).toBe(true);
    expect(rising(order('type', 'id', 'points', 'pen', 'style'))).toBe(true);
    expect(rising(order('color', 'widthScale'))).toBe(true);
    expect(rising(order('kind', 'amount'))).toBe(true);
    expect(rising(order('x', 'y', 'zoom', 'rotation', 'ease', 'easing'))).toBe(true);
    expect(json.indexOf('"id": "snd"')).toBeLessThan(json.indexOf('"offset"'));
    // Numbering follows the written order: the points come first.
    const opened = unpackDocument(packDocument(built, 'x')).doc.root.layers[0]!.spans[0]!.elements[0]!;
    expect(opened.type === 'stroke' && [...opened.points]).toEqual([0, 0, 1, 0]);
    expect(json).toMatch(/"points": \{\s+"\$samples": 0\s+\}/);
  });

  it('keeps members no record names, after the named ones', () => {
    const extra = { ...doc([layer('L')]), zzz: { b: 1, a: [2] } } as unknown as Document;
    const json = new TextDecoder().decode(unzipSync(packDocument(extra, 'x'))['document.json']);
    expect(json.indexOf('"zzz"')).toBeGreaterThan(json.indexOf('"root"'));
    expect(JSON.parse(json).zzz).toEqual({ b: 1, a: [2] });
  });

  it('writes no number JSON cannot hold', () => {
    const broken = doc([layer('L', 'line', [span(0, 1, [stroke('s', [], { style: { color: '#000f', widthScale: Number.NaN } })])])]);
    expect(() => packDocument(broken, 'x')).toThrow(/can't be saved/);
  });
});

describe('archives the format cannot hold', () => {
  it('refuses one past 4 GiB before laying out a byte', () => {
    const huge = new Uint8Array(8);
    // Stands for a sound of 4 GiB without holding one.
    Object.defineProperty(huge, 'length', { value: 2 ** 32 });
    const big = doc([layer('L')], { sounds: { s: { id: 's', name: 's', format: 'wav', data: huge } } });
    expect(() => packDocument(big, 'x')).toThrow('too large to save');
  });

  it('refuses more entries than the directory can count', () => {
    const points = Array.from({ length: 65_534 }, (_, i) => stroke(`s${i}`, [i, 0, 1, 0]));
    const many = doc([layer('L', 'line', [span(0, 1, points)])]);
    expect(() => packDocument(many, 'x')).toThrow('too many');
  }, 60_000);
});

describe('opening', () => {
  it('gives back an equal document with shared arrays shared again', () => {
    const original = richDocument();
    const { doc: opened, readOnly } = unpackDocument(packDocument(original, '1.0.0'));
    expect(readOnly).toBe(false);
    expect(opened).toEqual(original);
    const [a, b] = opened.root.layers[0]!.spans[0]!.elements;
    expect(a?.type === 'stroke' && b?.type === 'stroke' && a.points === b.points).toBe(true);
    expect(Object.isFrozen(opened.root.layers[0]!.spans[0])).toBe(true);
  });

  it('gives back every record kind the program makes', () => {
    const brush = {
      seed: 3,
      def: { name: 'Chalk', hardness: 0.5, roundness: 1, angle: 0, followStroke: 0, spacing: 0.1, flow: 1, flowMin: 0.2, opacity: 1, scatter: 0, sizeJitter: 0, angleJitter: 0, followTilt: true, buildUp: false, tip: 'chalk' as const, grain: { mode: 'height' as const, depth: 0.4, scale: 1, paper: 'canvas' as const } },
    };
    const full = doc(
      [
        layer('cam', 'camera', [span(0, 4, [], { camera: { x: 1, y: 2, zoom: 1.5, rotation: 10, ease: 0, easing: 'stop-start', in: [1, 1], cut: true } })]),
        layer('ink', 'line', [
          span(0, 4, [instance('i', 'S', { alpha: 0.5, tint: { color: '#ff0000ff', amount: 0.2 }, effects: [{ kind: 'glow', color: '#fff', x: 1, y: 2, strength: 1, inner: false, knockout: true }] })], {
            label: 'walk',
            tween: { pivot: [1, 2], easing: 'simple', ease: -0.5, spins: 1, orient: true, keys: [{ at: 0 }, { at: 3, position: { x: 4, y: 5, in: [1, 0] }, scale: { x: 2, y: 2 }, rotation: 45, skew: 5, alpha: 1, tint: { color: '#000000ff', amount: 1 }, effects: [{ kind: 'grain', amount: 1, scale: 2, moving: true }] }] },
            effects: [{ kind: 'opacity', amount: 0.5 }, { kind: 'tint', color: '#00ff00ff', amount: 0.1 }, { kind: 'blur', x: 1, y: 1 }],
          }),
        ], { clip: { layerId: 'ink', colours: ['#000000ff'], outside: true }, collapsed: false, frozen: true }),
        layer('pic', 'raster', [span(0, 4, [{ type: 'image', id: 'im', imageId: 'P', width: 2, height: 2, transform: { a: 1, b: 0, c: 0, d: 1, tx: 3, ty: 4 } }, stroke('br', [0, 0, 1, 0], { style: { color: '#000f', widthScale: 1, boil: 2, hardness: 0.5, brush, effects: [] }, phase: [0.5, 1] })])], { parentId: 'cam' }),
      ],
      {
        library: library(symbol('S', [layer('SL', 'line', [span(0, 2, [stroke('c')])])], { scene: true, mouths: { X: 0, H: 1 } })),
        images: { P: { id: 'P', name: 'pic', format: 'png', width: 2, height: 2, data: new Uint8Array([9, 9]) } },
        view: { frame: 2, layers: ['ink'], scroll: 0, onion: { on: false }, loop: null, multi: [] },
      },
    );
    expect(unpackDocument(packDocument(full, '1.0.0')).doc).toEqual(full);
    const fresh = newSceneDocument();
    expect(unpackDocument(packDocument(fresh, '1.0.0')).doc).toEqual(fresh);
  });

  it('writes two equal but distinct arrays twice', () => {
    const twice = doc([layer('L', 'line', [span(0, 1, [stroke('a', [1, 2, 3, 4]), stroke('b', [1, 2, 3, 4])])])]);
    const names = Object.keys(unzipSync(packDocument(twice, 'x')));
    expect(names.filter((n) => n.startsWith('samples/'))).toEqual(['samples/0.f32', 'samples/1.f32']);
  });

  const cases: [string, Uint8Array, string][] = [
    ['an empty file', new Uint8Array(0), "This file isn't a .kivo file, or it is damaged."],
    ['a text file', strToU8('hello, this is not an archive at all'), "This file isn't a .kivo file, or it is damaged."],
    ['a PNG picture', new Uint8Array([137, 80, 78, 71, 13, 10, 26, 10, 0, 0, 0, 13, 73, 72, 68, 82, 0, 0, 0, 1, 0, 0, 0, 1, 8, 6, 0, 0, 0]), "This file isn't a .kivo file, or it is damaged."],
    ['an archive with no entries', zip({}), "This file isn't a .kivo file."],
    ['a mimetype ending with a line end', zip({ mimetype: strToU8(MIMETYPE + '\n'), 'document.json': plainDoc() }), "This file isn't a .kivo file."],
    ['no mimetype', zip({ 'document.json': plainDoc() }), "This file isn't a .kivo file."],
    ['no document', zip({ mimetype: MIME }), "This .kivo file is damaged: its document can't be read."],
    ['a document that is not JSON', zip({ mimetype: MIME, 'document.json': strToU8('{"schema": 1,') }), "This .kivo file is damaged: its document can't be read."],
    ['a null document', zip({ mimetype: MIME, 'document.json': strToU8('null') }), 'This .kivo file is damaged: it has no schema version.'],
    ['an array document', zip({ mimetype: MIME, 'document.json': strToU8('[1]') }), 'This .kivo file is damaged: it has no schema version.'],
    ['a number document', zip({ mimetype: MIME, 'document.json': strToU8('7') }), 'This .kivo file is damaged: it has no schema version.'],
    ['schema 0', zip({ mimetype: MIME, 'document.json': strToU8('{"schema": 0}') }), 'This .kivo file is damaged: it has no schema version.'],
    ['schema 1.5', zip({ mimetype: MIME, 'document.json': strToU8('{"schema": 1.5}') }), 'This .kivo file is damaged: it has no schema version.'],
    ['schema as text', zip({ mimetype: MIME, 'document.json': strToU8('{"schema": "1"}') }), 'This .kivo file is damaged: it has no schema version.'],
    ['a damaged member', zip({ mimetype: MIME, 'document.json': strToU8('{"schema": 1, "settings": {}}') }), 'This .kivo file is damaged (document.settings.width).'],
    ['a damaged member of a newer file', zip({ mimetype: MIME, 'document.json': strToU8('{"schema": 2, "settings": {}}') }), 'This file was made by a newer version of Kivo. Update Kivo to open it.'],
  ];
  it.each(cases)('refuses %s', (_name, bytes, message) => {
    expect(() => unpackDocument(bytes)).toThrow(FileError);
    expect(() => unpackDocument(bytes)).toThrow(message);
  });

  it('accepts a deflated mimetype that is not first, and a byte-order mark', () => {
    const json = new Uint8Array([0xef, 0xbb, 0xbf, ...plainDoc()]);
    const bytes = zipSync({ 'document.json': json, mimetype: [MIME, { level: 9 }] });
    expect(unpackDocument(bytes).doc.settings.width).toBe(2);
  });

  it('refuses a mimetype led by a byte-order mark', () => {
    const bytes = zip({ mimetype: new Uint8Array([0xef, 0xbb, 0xbf, ...MIME]), 'document.json': plainDoc() });
    expect(() => unpackDocument(bytes)).toThrow("This file isn't a .kivo file.");
  });

  const withMember = (member: string) =>
    zip({ mimetype: MIME, 'document.json': strToU8(new TextDecoder().decode(plainDoc()).replace('"schema":1', `"schema":1,"kept":${member}`)) });

  it.each([
    ['arrays 2,200 deep', '['.repeat(2_200) + ']'.repeat(2_200)],
    ['objects 4,100 deep', '{"a":'.repeat(4_100) + '0' + '}'.repeat(4_100)],
    ['arrays 2 million deep', '['.repeat(2_000_000)],
    ['a number past the largest double', '[1, 1e999]'],
    ['a negative one', '{"n": -1e999}'],
  ])('refuses on opening what it could not save again: an unnamed member holding %s', (_name, member) => {
    expect(() => unpackDocument(withMember(member))).toThrow("This .kivo file is damaged: its document can't be read.");
  });

  it('opens and saves again what an unnamed member may hold', () => {
    const member = '['.repeat(60) + '"[[{{\\"", 1e300, -0.5e-300, 12345678901234567890' + ']'.repeat(60);
    const opened = unpackDocument(withMember(member)).doc;
    const again = unpackDocument(packDocument(opened, 'x')).doc;
    expect(again).toEqual(opened);
  });

  /** The archive with the data of entry `name` overwritten by 0xff bytes: deflate data that cannot inflate. */
  function spoiled(files: Zippable, name: string): Uint8Array {
    const bytes = zip(files);
    const view = new DataView(bytes.buffer);
    for (let at = 0; at + 30 < bytes.length && view.getUint32(at, true) === 0x04034b50;) {
      const nameLength = view.getUint16(at + 26, true);
      const dataStart = at + 30 + nameLength + view.getUint16(at + 28, true);
      const packed = view.getUint32(at + 18, true);
      if (text(bytes, at + 30, at + 30 + nameLength) === name) bytes.fill(0xff, dataStart, dataStart + packed);
      at = dataStart + packed;
    }
    return bytes;
  }

  it('never inflates an entry no marker names', () => {
    const junk = new Uint8Array(100_000);
    expect(unpackDocument(spoiled({ mimetype: MIME, 'document.json': plainDoc(), 'samples/0.f32': junk, 'junk.bin': junk }, 'junk.bin')).doc.settings.width).toBe(2);
    expect(unpackDocument(spoiled({ mimetype: MIME, 'document.json': plainDoc(), 'samples/0.f32': junk }, 'samples/0.f32')).doc.settings.width).toBe(2);
  });

  it('refuses an entry a marker names when its data does not inflate', () => {
    const value = JSON.parse(new TextDecoder().decode(plainDoc()));
    value.root.layers = [
      { id: 'L', name: 'L', kind: 'line', visible: true, locked: false, outline: false, tag: '', spans: [{ start: 0, duration: 1, elements: [{ id: 's', type: 'stroke', style: { color: '#000', widthScale: 1 }, points: { $samples: 0 } }] }] },
    ];
    const files: Zippable = { mimetype: MIME, 'document.json': strToU8(JSON.stringify(value)), 'samples/0.f32': new Uint8Array(4000) };
    expect(unpackDocument(zip(files)).doc.root.layers[0]!.spans[0]!.elements).toHaveLength(1);
    expect(() => unpackDocument(spoiled(files, 'samples/0.f32'))).toThrow("This file isn't a .kivo file, or it is damaged.");
  });

  it('opens a newer file that passes as read-only', () => {
    const newer = strToU8(new TextDecoder().decode(plainDoc()).replace('"schema":1', '"schema":2'));
    const opened = unpackDocument(zip({ mimetype: MIME, 'document.json': newer }));
    expect(opened.readOnly).toBe(true);
    expect(opened.doc.library).toEqual({});
  });

  it('refuses a samples entry of 6 bytes at the member that names it', () => {
    const value = JSON.parse(new TextDecoder().decode(plainDoc()));
    value.root.layers = [
      { id: 'L', name: 'L', kind: 'line', visible: true, locked: false, outline: false, tag: '', spans: [{ start: 0, duration: 1, elements: [{ id: 's', type: 'stroke', style: { color: '#000', widthScale: 1 }, points: { $samples: 0 } }] }] },
    ];
    const bytes = zip({ mimetype: MIME, 'document.json': strToU8(JSON.stringify(value)), 'samples/0.f32': new Uint8Array(6) });
    expect(() => unpackDocument(bytes)).toThrow('This .kivo file is damaged (root layer 0 span 0 element 0.points).');
  });

  it('refuses archives whose checksum, sizes or methods lie', () => {
    const good = packDocument(richDocument(), '1.0.0');
    const endAt = good.length - 22;
    const view = (b: Uint8Array) => new DataView(b.buffer, b.byteOffset, b.byteLength);
    const directory = view(good).getUint32(endAt + 16, true);
    const mutate = (fn: (v: DataView) => void) => {
      const copy = good.slice();
      fn(view(copy));
      return copy;
    };
    // The third central header is document.json's.
    let third = directory;
    for (let i = 0; i < 2; i++) third += 46 + view(good).getUint16(third + 28, true);
    const damaged = [
      mutate((v) => v.setUint32(third + 16, v.getUint32(third + 16, true) ^ 1, true)), // checksum
      mutate((v) => v.setUint32(third + 24, 0x7fffffff, true)), // claims a huge size
      mutate((v) => v.setUint32(third + 24, v.getUint32(third + 24, true) + 1, true)), // claims one byte more
      mutate((v) => v.setUint32(third + 24, v.getUint32(third + 24, true) - 1, true)), // claims one byte less
      mutate((v) => v.setUint16(third + 10, 12, true)), // bzip2
      mutate((v) => v.setUint16(third + 8, 1, true)), // encrypted
      mutate((v) => v.setUint32(third + 42, 0, true)), // points at the mimetype's header
      good.subarray(0, good.length - 1),
    ];
    for (const bytes of damaged) expect(() => unpackDocument(bytes)).toThrow("This file isn't a .kivo file, or it is damaged.");
  });
});
