import { deflateSync } from 'node:zlib';

import { describe, expect, it } from 'vitest';

import { decodePngSync } from './pngDecode';

function chunk(type: string, data: Uint8Array): Buffer {
  const out = Buffer.alloc(data.length + 12);
  out.writeUInt32BE(data.length, 0);
  out.write(type, 4, 'latin1');
  Buffer.from(data).copy(out, 8);
  return out; // the decoder does not read CRCs
}

const paeth = (a: number, b: number, c: number) => {
  const p = a + b - c;
  const [pa, pb, pc] = [Math.abs(p - a), Math.abs(p - b), Math.abs(p - c)];
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
};

/** A PNG whose row y uses filter y mod 5, so every filter is met. */
function png(width: number, height: number, colourType: number, channels: number, samples: Uint8Array, options: { depth?: number; interlace?: number } = {}): Uint8Array {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([options.depth ?? 8, colourType, 0, 0, options.interlace ?? 0], 8);
  const stride = width * channels;
  const raw = Buffer.alloc((stride + 1) * height);
  for (let y = 0; y < height; y++) {
    const filter = y % 5;
    raw[y * (stride + 1)] = filter;
    for (let x = 0; x < stride; x++) {
      const v = samples[y * stride + x]!;
      const a = x >= channels ? samples[y * stride + x - channels]! : 0;
      const b = y > 0 ? samples[(y - 1) * stride + x]! : 0;
      const c = x >= channels && y > 0 ? samples[(y - 1) * stride + x - channels]! : 0;
      const predicted = [0, a, b, (a + b) >> 1, paeth(a, b, c)][filter]!;
      raw[y * (stride + 1) + 1 + x] = (v - predicted) & 255;
    }
  }
  const idat = deflateSync(raw);
  // IDAT split in two, as encoders may do
  const half = idat.length >> 1;
  return new Uint8Array(
    Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk('IHDR', header), chunk('IDAT', idat.subarray(0, half)), chunk('IDAT', idat.subarray(half)), chunk('IEND', new Uint8Array())]),
  );
}

const noise = (n: number) => Uint8Array.from({ length: n }, (_, i) => (i * 73 + ((i * i) >> 3)) & 255);

describe('decodePngSync', () => {
  it('decodes RGBA through every row filter', () => {
    const samples = noise(7 * 6 * 4);
    const decoded = decodePngSync(png(7, 6, 6, 4, samples))!;
    expect([decoded.width, decoded.height]).toEqual([7, 6]);
    expect(Array.from(decoded.rgba)).toEqual(Array.from(samples));
  });

  it.each([
    ['grey', 0, 1, (s: number[]) => [s[0], s[0], s[0], 255]],
    ['grey and alpha', 4, 2, (s: number[]) => [s[0], s[0], s[0], s[1]]],
    ['RGB', 2, 3, (s: number[]) => [s[0], s[1], s[2], 255]],
  ])('widens %s to RGBA', (_name, type, channels, widen) => {
    const samples = noise(5 * 5 * channels);
    const decoded = decodePngSync(png(5, 5, type, channels, samples))!;
    for (let i = 0; i < 25; i++) {
      expect(Array.from(decoded.rgba.subarray(i * 4, i * 4 + 4))).toEqual(widen(Array.from(samples.subarray(i * channels, (i + 1) * channels))));
    }
  });

  it('leaves what it does not read plainly to the browser: other depths, interlacing, palettes', () => {
    expect(decodePngSync(png(4, 4, 6, 4, noise(64), { depth: 16 }))).toBeNull();
    expect(decodePngSync(png(4, 4, 6, 4, noise(64), { interlace: 1 }))).toBeNull();
    expect(decodePngSync(png(4, 4, 3, 1, noise(16)))).toBeNull();
  });

  it('answers null for damaged data instead of throwing', () => {
    const good = png(4, 4, 6, 4, noise(64));
    expect(decodePngSync(new Uint8Array([1, 2, 3]))).toBeNull();
    expect(decodePngSync(good.slice(0, good.length - 30))).toBeNull();
    const badDeflate = good.slice();
    badDeflate.fill(0x55, 45, 60);
    expect(decodePngSync(badDeflate)).toBeNull();
  });
});
