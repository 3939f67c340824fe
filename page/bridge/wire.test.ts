import fc from 'fast-check';
import { describe, expect, it } from 'vitest';

import { fromBase64, fromWire, toBase64, toWire } from './wire';

const bytes = (...values: number[]) => new Uint8Array(values);

describe('base64', () => {
  it.each([
    [bytes(), ''],
    [bytes(0x66), 'Zg=='],
    [bytes(0x66, 0x6f), 'Zm8='],
    [bytes(0x66, 0x6f, 0x6f), 'Zm9v'],
    [bytes(0x66, 0x6f, 0x6f, 0x62, 0x61, 0x72), 'Zm9vYmFy'],
    [bytes(0, 255, 254, 253), 'AP/+/Q=='],
  ])('encodes %o as %s and back', (input, text) => {
    expect(toBase64(input)).toBe(text);
    expect(Array.from(fromBase64(text))).toEqual(Array.from(input));
  });

  it('agrees with the standard coder on random bytes', () => {
    fc.assert(
      fc.property(fc.uint8Array({ maxLength: 3000 }), (data) => {
        const text = toBase64(data);
        expect(text).toBe(Buffer.from(data).toString('base64'));
        expect(Array.from(fromBase64(text))).toEqual(Array.from(data));
      }),
    );
  });

  it('ignores whatever the padding bits hold', () => {
    expect(Array.from(fromBase64('Zh=='))).toEqual([0x66]);
    expect(fromBase64('Zg==').length).toBe(1);
  });
});

describe('the wire form', () => {
  it('writes float32 arrays and byte arrays as one-key objects', () => {
    expect(toWire(new Float32Array([0.5, -1]))).toEqual({ '@f32': [0.5, -1] });
    expect(toWire(bytes(1, 2, 3))).toEqual({ '@u8': 'AQID' });
    expect(toWire(bytes(1, 2))).toEqual({ '@u8': 'AQI=' });
    expect(toWire(bytes(1))).toEqual({ '@u8': 'AQ==' });
    expect(toWire(bytes())).toEqual({ '@u8': '' });
  });

  it('flattens what is not plain data', () => {
    class Point {
      constructor(public x: number) {}
    }
    const wired = toWire({ p: new Point(2), m: new Map([[1, 2]]), d: new Date(0), c: new Uint8ClampedArray([7, 8]) }) as Record<string, unknown>;
    expect(wired).toEqual({ p: { x: 2 }, m: {}, d: {}, c: { 0: 7, 1: 8 } });
    expect(Object.getPrototypeOf(wired.p)).toBe(Object.prototype);
  });

  it('leaves its argument unchanged', () => {
    const value = { a: new Float32Array([1]), b: [bytes(9)], c: 'x' };
    const before = JSON.stringify(toWire(value));
    toWire(value);
    expect(value.a).toBeInstanceOf(Float32Array);
    expect(JSON.stringify(toWire(value))).toBe(before);
  });

  it('reads back typed arrays wherever the keys appear', () => {
    expect(fromWire({ x: { '@f32': [1, 2], other: 3 } })).toEqual({ x: new Float32Array([1, 2]) });
    expect(fromWire([{ '@u8': 'AQID' }])).toEqual([bytes(1, 2, 3)]);
    expect(fromWire({ '@f32': 'not an array', '@u8': 'AQ==' })).toEqual(bytes(1));
    expect(fromWire({ '@u8': 5 })).toEqual({ '@u8': 5 });
  });

  it('keeps a "__proto__" member as a member, never as the prototype', () => {
    const text = '{"__proto__": {"polluted": true}, "a": 1}';
    const read = fromWire(JSON.parse(text)) as Record<string, unknown>;
    expect(Object.getPrototypeOf(read)).toBe(Object.prototype);
    expect((read as { polluted?: unknown }).polluted).toBeUndefined();
    expect(Object.keys(read)).toEqual(['__proto__', 'a']);
    expect(JSON.stringify(toWire(read))).toBe('{"__proto__":{"polluted":true},"a":1}');
  });

  it('survives a JSON round trip for any plain value', () => {
    const leaf = fc.oneof(
      fc.string(),
      fc.boolean(),
      fc.constant(null),
      fc.double({ noNaN: true, noDefaultInfinity: true }).filter((n) => !Object.is(n, -0)),
      fc.float32Array({ noNaN: true, noDefaultInfinity: true }).map((a) => a.map((n) => (Object.is(n, -0) ? 0 : n))),
      fc.uint8Array(),
    );
    const tree = fc.letrec((tie) => ({
      node: fc.oneof({ depthSize: 'small' }, leaf, fc.array(tie('node')), fc.dictionary(fc.string().filter((k) => !k.startsWith('@')), tie('node'))),
    })).node;
    fc.assert(
      fc.property(tree, (value) => {
        expect(fromWire(JSON.parse(JSON.stringify(toWire(value))))).toEqual(value);
      }),
    );
  });

  it('turns NaN, infinities and -0 into 0 and drops undefined members after JSON', () => {
    const back = fromWire(JSON.parse(JSON.stringify(toWire({ f: new Float32Array([NaN, Infinity, -0]), u: undefined })))) as {
      f: Float32Array;
    };
    expect(Array.from(back.f)).toEqual([0, 0, 0]);
    expect(Object.is(back.f[2], 0)).toBe(true);
    expect('u' in back).toBe(false);
  });
});
