import fc from 'fast-check';
import { describe, expect, it } from 'vitest';
import { frozen } from '../model/freeze';
import type { Document, Element, Layer, Span, Symbol } from '../model/types';
import { packDocument, unpackDocument } from './container';
import { FileError } from './fileError';

const id = fc.string({ unit: fc.constantFrom(...'ABCDEFGHJK0123456789'), minLength: 1, maxLength: 6 });
const num = fc.double({ noNaN: true, noDefaultInfinity: true, min: -1e6, max: 1e6 }).map((n) => (Object.is(n, -0) ? 0 : n));
const floats = (multiple: number, min = 0) =>
  fc.array(fc.float({ noNaN: true, noDefaultInfinity: true }), { minLength: min, maxLength: 40 }).map((values) => {
    const length = values.length - (values.length % multiple);
    return new Float32Array(values.slice(0, Math.max(length, 0)));
  });
const colour = fc.constantFrom('#000000ff', '#ff8800cc', '#12345678');
const matrix = fc.record({ a: num, b: num, c: num, d: num, tx: num, ty: num });

const strokeArb = (sharedPoints: Float32Array) =>
  fc
    .record({
      id,
      points: fc.oneof(floats(4), fc.constant(sharedPoints)),
      style: fc.record({ color: colour, widthScale: num }, { requiredKeys: ['color', 'widthScale'] }),
      withPen: fc.boolean(),
      phase: fc.option(fc.tuple(num, num), { nil: undefined }),
    })
    .map(({ id, points, style, withPen, phase }): Element => ({
      type: 'stroke',
      id,
      points,
      ...(withPen ? { pen: new Float32Array((points.length / 4) * 3).fill(0.5) } : {}),
      style,
      ...(phase ? { phase } : {}),
    }));
const shapeArb = fc.record({ id, rings: fc.array(floats(2, 6), { minLength: 1, maxLength: 3 }), color: colour }).map(
  ({ id, rings, color }): Element => ({ type: 'shape', id, rings: rings.filter((r) => r.length >= 6), style: { color } }),
);
const tileArb = fc.record({ id, x: fc.integer({ min: -5, max: 5 }), y: fc.integer({ min: -5, max: 5 }), data: fc.uint8Array({ maxLength: 64 }) }).map(
  (t): Element => ({ type: 'tile', ...t }),
);

function layersArb(prefix: string, sharedPoints: Float32Array, symbols: string[]) {
  const element = fc.oneof(
    strokeArb(sharedPoints),
    shapeArb,
    tileArb,
    ...(symbols.length ? [fc.record({ id, symbolId: fc.constantFrom(...symbols), transform: matrix, firstFrame: fc.nat(4) }).map((i): Element => ({ type: 'instance', ...i, loop: 'once' }))] : []),
  );
  const spanList = fc.array(fc.record({ duration: fc.integer({ min: 1, max: 5 }), elements: fc.array(element, { maxLength: 4 }), label: fc.option(fc.string(), { nil: undefined }) }), {
    minLength: 1,
    maxLength: 3,
  });
  return fc.array(spanList, { maxLength: 3 }).map((lists) =>
    lists.map((list, i): Layer => {
      let start = 0;
      const spans = list.map(({ duration, elements, label }): Span => {
        const span: Span = { start, duration, elements, ...(label === undefined ? {} : { label }) };
        start += duration;
        return span;
      });
      return { id: `${prefix}${i}`, name: `Layer ${i}`, kind: 'line', visible: i % 2 === 0, locked: false, outline: false, tag: '#4a90d9ff', spans };
    }),
  );
}

const documentArb = floats(4).chain((shared) =>
  fc
    .record({
      symbolLayers: layersArb('S', shared, []),
      rootLayers: layersArb('R', shared, ['sym']),
      sound: fc.uint8Array({ maxLength: 100 }),
      width: fc.integer({ min: 1, max: 4000 }),
      name: fc.string(),
    })
    .map(({ symbolLayers, rootLayers, sound, width, name }): Document => {
      const sym: Symbol = { id: 'sym', name, timeline: { layers: symbolLayers }, mouths: { X: 0 } };
      return frozen({
        schema: 1,
        settings: { width, height: 10, fps: { num: 30000, den: 1001 }, background: '#ffffffff' },
        library: { sym },
        sounds: { snd: { id: 'snd', name: 'take', format: 'wav', data: sound } },
        images: {},
        root: { layers: rootLayers },
      });
    }),
);

describe('the container under random input', () => {
  it('gives back every document it packs', () => {
    fc.assert(
      fc.property(documentArb, (doc) => {
        const { doc: opened, readOnly } = unpackDocument(packDocument(doc, '1.0.0'));
        expect(readOnly).toBe(false);
        expect(opened).toEqual(doc);
      }),
      { numRuns: 150 },
    );
  }, 60_000);

  const archive = packDocument(
    fc.sample(documentArb.filter((d) => d.root.layers.length > 0), { numRuns: 1, seed: 7 })[0]!,
    '1.0.0',
  );

  it('meets damaged bytes with FileError only', () => {
    const mutation = fc.array(fc.tuple(fc.nat(archive.length - 1), fc.integer({ min: 0, max: 255 })), { minLength: 1, maxLength: 8 });
    fc.assert(
      fc.property(mutation, fc.option(fc.nat(archive.length), { nil: undefined }), (changes, cut) => {
        const bytes = archive.slice(0, cut ?? archive.length);
        for (const [at, value] of changes) if (at < bytes.length) bytes[at] = value;
        try {
          unpackDocument(bytes);
        } catch (error) {
          expect(error).toBeInstanceOf(FileError);
        }
      }),
      { numRuns: 2000 },
    );
  }, 60_000);

  it('meets arbitrary bytes with FileError only', () => {
    fc.assert(
      fc.property(fc.uint8Array({ maxLength: 300 }), (bytes) => {
        expect(() => unpackDocument(bytes)).toThrow(FileError);
      }),
      { numRuns: 500 },
    );
  }, 60_000);
});
