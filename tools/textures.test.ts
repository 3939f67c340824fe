import { inflateSync } from 'node:zlib';

import { describe, expect, it } from 'vitest';

import { makeIcon, makeTextures, splatterTipAddress } from './textures.mjs';

function header(png: Buffer) {
  expect(png.subarray(0, 8).toString('hex')).toBe('89504e470d0a1a0a');
  expect(png.subarray(12, 16).toString('latin1')).toBe('IHDR');
  return { width: png.readUInt32BE(16), height: png.readUInt32BE(20), depth: png[24], colour: png[25] };
}

describe('the texture maker', () => {
  const textures = makeTextures();

  it('makes the eight tip files and five papers as 8-bit greyscale PNGs at their sizes', () => {
    const sizes: Record<string, number> = {
      streaks: 256, dry: 256, chalk: 256, bristles: 256, flat: 256, painterly: 256, charcoal: 256, rough: 256,
      fine: 280, fibre: 512, sketch: 512, 'cold-press': 512, canvas: 512,
    };
    expect(Object.keys(textures).sort()).toEqual(Object.keys(sizes).sort());
    for (const [name, png] of Object.entries(textures)) {
      expect(header(png), name).toEqual({ width: sizes[name], height: sizes[name], depth: 8, colour: 0 });
    }
  });

  it('gives every texture a picture of its own, not a flat field', () => {
    const seen = new Set<string>();
    for (const [name, png] of Object.entries(textures)) {
      const idat = png.indexOf('IDAT');
      const length = png.readUInt32BE(idat - 4);
      const raw = inflateSync(png.subarray(idat + 4, idat + 4 + length));
      expect(new Set(raw).size, name).toBeGreaterThan(2);
      seen.add(raw.toString('base64'));
    }
    expect(seen.size).toBe(Object.keys(textures).length);
  });

  it('gives the same bytes every run', () => {
    const again = makeTextures();
    for (const [name, png] of Object.entries(textures)) expect(again[name]!.equals(png), name).toBe(true);
    expect(splatterTipAddress()).toBe(splatterTipAddress());
  });

  it('makes the splatter tip an inline PNG address and the icon 32 x 32 RGBA', () => {
    const address = splatterTipAddress();
    expect(address.startsWith('data:image/png;base64,')).toBe(true);
    expect(header(Buffer.from(address.slice(22), 'base64'))).toEqual({ width: 256, height: 256, depth: 8, colour: 0 });
    const icon = makeIcon();
    expect(icon.length).toBe(4096);
    expect(icon[(16 * 32 + 16) * 4 + 3]).toBe(255);
    expect(icon[3]).toBe(0);
  });
});
