// Reads a whole archive into a table from entry name to its bytes. Everything a header claims is
// checked against the file itself before it is believed: no allocation larger than what the
// entries can really hold, no entry read twice, and any fault ends the read with one error.
import { inflateSync } from 'fflate';
import { crc32 } from './crc32';

export class ZipDamage extends Error {}

const LOCAL = 0x04034b50;
const CENTRAL = 0x02014b50;
const END = 0x06054b50;
const END_RECORD = 22;
/** Deflate cannot expand data by more than this (a 258-byte match in one bit, and some slack). */
const MAX_RATIO = 1032;
/** The most a drawing's entries may hold in all, unpacked. */
export const MAX_UNPACKED = 2 ** 32;

function fail(why: string): never {
  throw new ZipDamage(why);
}

function findEnd(bytes: Uint8Array, view: DataView): number {
  const last = bytes.length - END_RECORD;
  const first = Math.max(0, last - 0xffff);
  for (let at = last; at >= first; at--) {
    if (view.getUint32(at, true) === END && at + END_RECORD + view.getUint16(at + 20, true) === bytes.length) return at;
  }
  return fail('no end of central directory');
}

interface Listed {
  readonly name: string;
  readonly method: number;
  readonly crc: number;
  readonly packed: number;
  readonly size: number;
  readonly local: number;
  readonly dataStart: number;
}

const utf8 = new TextDecoder('utf-8');
const latin1 = new TextDecoder('latin1');

export function unzipEntries(bytes: Uint8Array): Map<string, Uint8Array> {
  if (bytes.length < END_RECORD) fail('too short');
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const end = findEnd(bytes, view);
  if (view.getUint16(end + 4, true) !== 0 || view.getUint16(end + 6, true) !== 0) fail('spans disks');
  const count = view.getUint16(end + 10, true);
  if (view.getUint16(end + 8, true) !== count) fail('spans disks');
  const directorySize = view.getUint32(end + 12, true);
  const directory = view.getUint32(end + 16, true);
  if (directory + directorySize > end) fail('directory out of place');

  const listed: Listed[] = [];
  const names = new Set<string>();
  let at = directory;
  let unpacked = 0;
  for (let i = 0; i < count; i++) {
    if (at + 46 > directory + directorySize || view.getUint32(at, true) !== CENTRAL) fail('bad central header');
    const flags = view.getUint16(at + 8, true);
    if (flags & 0x41) fail('encrypted');
    const method = view.getUint16(at + 10, true);
    if (method !== 0 && method !== 8) fail('unknown method');
    const crc = view.getUint32(at + 16, true);
    const packed = view.getUint32(at + 20, true);
    const size = view.getUint32(at + 24, true);
    const nameLength = view.getUint16(at + 28, true);
    const extraLength = view.getUint16(at + 30, true);
    const commentLength = view.getUint16(at + 32, true);
    const local = view.getUint32(at + 42, true);
    const next = at + 46 + nameLength + extraLength + commentLength;
    if (next > directory + directorySize) fail('bad central header');
    const rawName = bytes.subarray(at + 46, at + 46 + nameLength);
    const name = (flags & 0x800 ? utf8 : latin1).decode(rawName);
    if (names.has(name)) fail('an entry twice');
    names.add(name);
    if (method === 0 ? size !== packed : size > packed * MAX_RATIO + 64) fail('impossible sizes');
    unpacked += size;
    if (unpacked > MAX_UNPACKED) fail('too large');
    if (local + 30 > directory || view.getUint32(local, true) !== LOCAL) fail('bad local header');
    const dataStart = local + 30 + view.getUint16(local + 26, true) + view.getUint16(local + 28, true);
    if (dataStart + packed > directory) fail('data out of place');
    listed.push({ name, method, crc, packed, size, local, dataStart });
    at = next;
  }
  // Entries sharing bytes would let a small file unpack many times over.
  const byPlace = listed.slice().sort((a, b) => a.local - b.local);
  for (let i = 1; i < byPlace.length; i++) {
    const before = byPlace[i - 1]!;
    if (before.dataStart + before.packed > byPlace[i]!.local) fail('entries overlap');
  }

  const table = new Map<string, Uint8Array>();
  for (const entry of listed) {
    const data = bytes.subarray(entry.dataStart, entry.dataStart + entry.packed);
    let out: Uint8Array;
    if (entry.method === 0) out = data.slice();
    else {
      // One byte of room beyond the claimed size shows a stream that runs longer than claimed.
      const inflated = inflateSync(data, { out: new Uint8Array(entry.size + 1) });
      if (inflated.length !== entry.size) fail('size differs');
      out = inflated;
    }
    if (crc32(out) !== entry.crc) fail('checksum differs');
    table.set(entry.name, out);
  }
  return table;
}
