// A synchronous decoder for the plain PNGs raster tiles are stored as (8 bits a channel, not
// interlaced), so a tile draws in the very frame that first meets it; export cannot wait for an
// asynchronous decode. Anything else answers null and takes the browser's asynchronous path.
import { unzlibSync } from 'fflate';

export interface DecodedPng {
  readonly width: number;
  readonly height: number;
  /** Straight RGBA, rows from the top. */
  readonly rgba: Uint8Array;
}

const SIGNATURE = [137, 80, 78, 71, 13, 10, 26, 10];
const CHANNELS: Readonly<Record<number, number>> = { 0: 1, 2: 3, 4: 2, 6: 4 };
/** Larger pictures are left to the browser's decoder. */
const MOST_PIXELS = 4096 * 4096;

function paeth(a: number, b: number, c: number): number {
  const p = a + b - c;
  const pa = Math.abs(p - a);
  const pb = Math.abs(p - b);
  const pc = Math.abs(p - c);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

export function decodePngSync(bytes: Uint8Array): DecodedPng | null {
  try {
    if (bytes.length < 33 || SIGNATURE.some((v, i) => bytes[i] !== v)) return null;
    const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    let width = 0;
    let height = 0;
    let channels = 0;
    const data: Uint8Array[] = [];
    let at = 8;
    while (at + 8 <= bytes.length) {
      const length = view.getUint32(at);
      const type = String.fromCharCode(bytes[at + 4]!, bytes[at + 5]!, bytes[at + 6]!, bytes[at + 7]!);
      const body = at + 8;
      if (body + length + 4 > bytes.length) return null;
      if (type === 'IHDR') {
        width = view.getUint32(body);
        height = view.getUint32(body + 4);
        const depth = bytes[body + 8];
        channels = CHANNELS[bytes[body + 9]!] ?? 0;
        const interlaced = bytes[body + 12] !== 0;
        if (depth !== 8 || channels === 0 || interlaced || width === 0 || height === 0 || width * height > MOST_PIXELS) return null;
      } else if (type === 'IDAT') data.push(bytes.subarray(body, body + length));
      else if (type === 'IEND') break;
      at = body + length + 4;
    }
    if (channels === 0 || data.length === 0) return null;
    const joined = new Uint8Array(data.reduce((n, d) => n + d.length, 0));
    let o = 0;
    for (const d of data) {
      joined.set(d, o);
      o += d.length;
    }
    const raw = unzlibSync(joined);
    const stride = width * channels;
    if (raw.length < (stride + 1) * height) return null;
    const pixels = new Uint8Array(stride * height);
    for (let y = 0; y < height; y++) {
      const filter = raw[y * (stride + 1)]!;
      const src = y * (stride + 1) + 1;
      const row = y * stride;
      const up = row - stride;
      for (let x = 0; x < stride; x++) {
        const a = x >= channels ? pixels[row + x - channels]! : 0;
        const b = y > 0 ? pixels[up + x]! : 0;
        const c = x >= channels && y > 0 ? pixels[up + x - channels]! : 0;
        const v = raw[src + x]!;
        let out: number;
        switch (filter) {
          case 0: out = v; break;
          case 1: out = v + a; break;
          case 2: out = v + b; break;
          case 3: out = v + ((a + b) >> 1); break;
          case 4: out = v + paeth(a, b, c); break;
          default: return null;
        }
        pixels[row + x] = out & 255;
      }
    }
    if (channels === 4) return { width, height, rgba: pixels };
    const rgba = new Uint8Array(width * height * 4);
    for (let i = 0, j = 0; i < width * height; i++, j += channels) {
      const grey = channels <= 2;
      rgba[i * 4] = pixels[j]!;
      rgba[i * 4 + 1] = grey ? pixels[j]! : pixels[j + 1]!;
      rgba[i * 4 + 2] = grey ? pixels[j]! : pixels[j + 2]!;
      rgba[i * 4 + 3] = channels === 2 ? pixels[j + 1]! : 255;
    }
    return { width, height, rgba };
  } catch {
    return null; // damaged data: the asynchronous path decides, and skips it
  }
}
