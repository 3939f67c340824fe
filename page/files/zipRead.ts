// Reads an archive's directory and hands out its entries' bytes on demand. Everything a header
// claims is checked against the file itself before it is believed: no entry read twice, and any
// fault ends the read with one error. An entry is inflated only when asked for, and its buffer
// grows with what really comes out, so a size that lies costs nothing.
import { Inflate, inflateSync } from 'fflate';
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

/** Compressed bytes handed to the inflater at a time, so a runaway stream is stopped early. */
const INFLATE_STEP = 1024;

/** Sees an entry's bytes as they come out, and may throw to stop the read. */
export type EntryWatch = (chunk: Uint8Array) => void;

/** Entries claiming at most this are inflated in one go into a buffer of the claimed size. */
const WHOLE_INFLATE_LIMIT = 1 << 20;

function inflateEntry(data: Uint8Array, size: number, watch?: EntryWatch): Uint8Array {
  if (size <= WHOLE_INFLATE_LIMIT && !watch) {
    let out: Uint8Array;
    try {
      // One byte of room beyond the claimed size shows a stream that runs longer than claimed.
      out = inflateSync(data, { out: new Uint8Array(size + 1) });
    } catch {
      return fail('does not inflate');
    }
    if (out.length !== size) fail('size differs');
    return out;
  }
  const chunks: Uint8Array[] = [];
  let length = 0;
  const inflater = new Inflate((chunk) => {
    length += chunk.length;
    // More than the claimed size: the stream runs longer than its header says.
    if (length > size) fail('size differs');
    watch?.(chunk);
    chunks.push(chunk);
  });
  try {
    for (let at = 0; at < data.length; at += INFLATE_STEP) {
      const end = Math.min(data.length, at + INFLATE_STEP);
      inflater.push(data.subarray(at, end), end === data.length);
    }
    if (data.length === 0) inflater.push(data, true);
  } catch (error) {
    if (error instanceof ZipDamage || watch) throw error;
    fail('does not inflate');
  }
  if (length !== size) fail('size differs');
  if (chunks.length === 1) return chunks[0]!;
  const out = new Uint8Array(size);
  let offset = 0;
  for (const chunk of chunks) {
    out.set(chunk, offset);
    offset += chunk.length;
  }
  return out;
}

/** An archive whose directory has been checked; entries are read when first asked for. */
export class Archive {
  private readonly read = new Map<string, Uint8Array>();

  constructor(
    private readonly bytes: Uint8Array,
    private readonly listed: ReadonlyMap<string, Listed>,
  ) {}

  get names(): string[] {
    return [...this.listed.keys()];
  }

  /** The unpacked size the directory claims for an entry, or undefined when there is none. */
  claimedSize(name: string): number | undefined {
    return this.listed.get(name)?.size;
  }

  /**
   * An entry's bytes, the same array on every call; undefined when there is none. Throws
   * ZipDamage, or whatever `watch` throws while it sees the bytes of a first read come out.
   */
  entry(name: string, watch?: EntryWatch): Uint8Array | undefined {
    const known = this.read.get(name);
    if (known) return known;
    const entry = this.listed.get(name);
    if (!entry) return undefined;
    const data = this.bytes.subarray(entry.dataStart, entry.dataStart + entry.packed);
    let out: Uint8Array;
    if (entry.method === 0) {
      out = data.slice();
      watch?.(out);
    } else out = inflateEntry(data, entry.size, watch);
    if (crc32(out) !== entry.crc) fail('checksum differs');
    this.read.set(name, out);
    return out;
  }
}

/** Reads a whole archive into a table from entry name to its bytes. */
export function unzipEntries(bytes: Uint8Array): Map<string, Uint8Array> {
  const archive = openArchive(bytes);
  return new Map(archive.names.map((name) => [name, archive.entry(name)!]));
}

export function openArchive(bytes: Uint8Array): Archive {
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

  return new Archive(bytes, new Map(listed.map((entry) => [entry.name, entry])));
}
