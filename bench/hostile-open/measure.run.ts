// Opens one small file (named by HOSTILE_CASE) as a drawing and writes how long the opening
// took and the process's peak resident memory, as JSON, to the file named by HOSTILE_OUT. The
// files are built here: hostile ones that cost nothing to make, and an ordinary drawing.
import { writeFileSync } from 'node:fs';

import { strToU8, zipSync, type Zippable } from 'fflate';
import { it } from 'vitest';

import { packDocument, unpackDocument } from '../../page/files/container';
import { doc, layer, span, stroke } from '../../page/model/testing/builders';

const MIME = strToU8('application/x-kivo');
const plain = { schema: 1, settings: { width: 2, height: 2, fps: { num: 24, den: 1 }, background: '#fff' }, root: { layers: [] } };

/**
 * A deflate stream of `bytes` zero bytes (a multiple of 258, plus one) in one block of fixed
 * codes: a literal zero, then copies of 258 bytes from one back, 13 bits each.
 */
function zeros(copies: number): Uint8Array {
  const out = new Uint8Array(Math.ceil((3 + 8 + copies * 13 + 7) / 8) + 1);
  let bit = 0;
  const put = (value: number, count: number) => {
    for (let i = 0; i < count; i++, bit++) if ((value >> i) & 1) out[bit >> 3]! |= 1 << (bit & 7);
  };
  // Huffman codes go most significant bit first.
  const code = (value: number, count: number) => {
    for (let i = count - 1; i >= 0; i--, bit++) if ((value >> i) & 1) out[bit >> 3]! |= 1 << (bit & 7);
  };
  put(1, 1); // final block
  put(1, 2); // fixed codes
  code(0x30, 8); // literal 0
  for (let i = 0; i < copies; i++) {
    code(0b11000101, 8); // length 258
    code(0, 5); // distance 1
  }
  code(0, 7); // end of block
  return out.subarray(0, Math.ceil(bit / 8));
}

/** A ZIP of stored names and raw (already deflated where `deflated`) data, with the claimed sizes. */
function rawZip(entries: { name: string; data: Uint8Array; deflated: boolean; size: number; crc: number }[]): Uint8Array {
  const parts: Uint8Array[] = [];
  const central: Uint8Array[] = [];
  let offset = 0;
  for (const e of entries) {
    const name = strToU8(e.name);
    const local = new Uint8Array(30 + name.length);
    const v = new DataView(local.buffer);
    v.setUint32(0, 0x04034b50, true);
    v.setUint16(4, 20, true);
    v.setUint16(8, e.deflated ? 8 : 0, true);
    v.setUint32(14, e.crc, true);
    v.setUint32(18, e.data.length, true);
    v.setUint32(22, e.size, true);
    v.setUint16(26, name.length, true);
    local.set(name, 30);
    const c = new Uint8Array(46 + name.length);
    const cv = new DataView(c.buffer);
    cv.setUint32(0, 0x02014b50, true);
    cv.setUint16(4, 20, true);
    cv.setUint16(6, 20, true);
    cv.setUint16(10, e.deflated ? 8 : 0, true);
    cv.setUint32(16, e.crc, true);
    cv.setUint32(20, e.data.length, true);
    cv.setUint32(24, e.size, true);
    cv.setUint16(28, name.length, true);
    cv.setUint32(42, offset, true);
    c.set(name, 46);
    parts.push(local, e.data);
    central.push(c);
    offset += local.length + e.data.length;
  }
  const directorySize = central.reduce((n, c) => n + c.length, 0);
  const end = new Uint8Array(22);
  const ev = new DataView(end.buffer);
  ev.setUint32(0, 0x06054b50, true);
  ev.setUint16(8, entries.length, true);
  ev.setUint16(10, entries.length, true);
  ev.setUint32(12, directorySize, true);
  ev.setUint32(16, offset, true);
  const all = [...parts, ...central, end];
  const bytes = new Uint8Array(all.reduce((n, p) => n + p.length, 0));
  let at = 0;
  for (const p of all) {
    bytes.set(p, at);
    at += p.length;
  }
  return bytes;
}

const stored = (name: string, data: Uint8Array) => ({ name, data, deflated: false, size: data.length, crc: 0 });

function withCrc<T extends { data: Uint8Array; deflated: boolean }>(e: T): T & { crc: number } {
  // Stored entries only: their bytes are their contents.
  let crc = ~0;
  for (const byte of e.data) {
    crc ^= byte;
    for (let k = 0; k < 8; k++) crc = (crc >>> 1) ^ (0xedb88320 & -(crc & 1));
  }
  return { ...e, crc: ~crc >>> 0 };
}

const ZERO_COPIES = Math.floor((2 ** 30 - 1) / 258); // one GiB of zeros in some 6.5 MB

function build(which: string): Uint8Array {
  const base = [withCrc(stored('mimetype', MIME)), withCrc(stored('document.json', strToU8(JSON.stringify(plain))))];
  switch (which) {
    case 'unreferenced-zeros': {
      const data = zeros(ZERO_COPIES);
      return rawZip([...base, { name: 'junk.bin', data, deflated: true, size: 1 + ZERO_COPIES * 258, crc: 0 }]);
    }
    case 'two-unreferenced': {
      const data = zeros(Math.floor(ZERO_COPIES / 2));
      const size = 1 + Math.floor(ZERO_COPIES / 2) * 258;
      return rawZip([...base, { name: 'a.bin', data, deflated: true, size, crc: 0 }, { name: 'b.bin', data: data.slice(), deflated: true, size, crc: 0 }]);
    }
    case 'deep-nesting': {
      const files: Zippable = { mimetype: [MIME, { level: 0 }], 'document.json': strToU8(`{"schema":1,"x":${'['.repeat(20_000_000)}`) };
      return zipSync(files, { level: 6 });
    }
    case 'lying-size': {
      // A samples entry that a stroke names, claiming a thousand times the data it holds.
      const value = structuredClone(plain) as Record<string, unknown> & { root: { layers: unknown[] } };
      value.root.layers = [{ id: 'L', name: 'L', kind: 'line', visible: true, locked: false, outline: false, tag: '', spans: [{ start: 0, duration: 1, elements: [{ type: 'stroke', id: 's', points: { $samples: 0 }, style: { color: '#000', widthScale: 1 } }] }] }];
      const data = zeros(8_000);
      return rawZip([withCrc(stored('mimetype', MIME)), withCrc(stored('document.json', strToU8(JSON.stringify(value)))), { name: 'samples/0.f32', data, deflated: true, size: data.length * 1000, crc: 0 }]);
    }
    case 'ordinary': {
      let seed = 1;
      const random = () => (seed = (seed * 16807) % 2147483647) / 2147483647;
      const strokes = Array.from({ length: 4000 }, (_, s) =>
        stroke(`s${s}`, Array.from({ length: 200 * 4 }, (_, i) => (i % 4 === 3 ? i : random() * 1000))),
      );
      return packDocument(doc([layer('L', 'line', [span(0, 1, strokes)])]), 'bench');
    }
    default:
      throw new Error(`no case ${which}`);
  }
}

it('opens one file', () => {
  const which = process.env.HOSTILE_CASE ?? 'ordinary';
  const bytes = build(which);
  const rssBefore = process.resourceUsage().maxRSS;
  const start = performance.now();
  let outcome = 'opened';
  try {
    unpackDocument(bytes);
  } catch (error) {
    outcome = `refused: ${(error as Error).message}`;
  }
  const ms = performance.now() - start;
  const peakGrowthKiB = process.resourceUsage().maxRSS - rssBefore;
  const out = process.env.HOSTILE_OUT;
  if (out) writeFileSync(out, JSON.stringify({ which, fileBytes: bytes.length, ms, peakGrowthKiB, outcome }));
});
