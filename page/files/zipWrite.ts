// Writes the archive of a drawing: local header and data of each entry in the given order, then
// the central directory and its end record, every field as the format below fixes it.
import { deflateSync } from 'fflate';
import { crc32 } from './crc32';

/** The date field of every entry: 2 January 1980 (time field 0, midnight), the same on every save. */
export const ENTRY_TIME = 0x0022;

export interface ZipEntry {
  readonly name: string;
  readonly data: Uint8Array;
  /** 0 stores the bytes as they are; 6 deflates them. */
  readonly level: 0 | 6;
}

const LOCAL_HEADER = 30;
const CENTRAL_HEADER = 46;
const END_RECORD = 22;
/** Sizes and offsets are 32-bit fields, counts 16-bit: there are no ZIP64 records. */
const MAX_ARCHIVE = 0xffffffff;
const MAX_ENTRIES = 0xffff;

export const TOO_LARGE = "This drawing is too large to save as a .kivo file: its file would pass 4 GiB.";
export const TOO_MANY_ENTRIES = 'This drawing holds too many strokes, shapes, tiles, sounds and pictures to save as one .kivo file.';

function asciiName(name: string): Uint8Array {
  const bytes = new Uint8Array(name.length);
  for (let i = 0; i < name.length; i++) {
    const code = name.charCodeAt(i);
    if (code > 0x7e || code < 0x20) throw new Error(`entry name ${JSON.stringify(name)} is not plain ASCII`);
    bytes[i] = code;
  }
  return bytes;
}

export function zipEntries(entries: readonly ZipEntry[]): Uint8Array {
  if (entries.length > MAX_ENTRIES) throw new Error(TOO_MANY_ENTRIES);
  // Deflating only shrinks what it keeps, so the stored entries and the headers alone tell early
  // when the archive cannot fit.
  let least = END_RECORD;
  for (const entry of entries) least += LOCAL_HEADER + CENTRAL_HEADER + 2 * entry.name.length + (entry.level === 0 ? entry.data.length : 0);
  if (least > MAX_ARCHIVE) throw new Error(TOO_LARGE);
  const prepared = entries.map((entry) => {
    const name = asciiName(entry.name);
    const stored = entry.level === 0 ? entry.data : deflateSync(entry.data, { level: 6 });
    return { name, stored, method: entry.level === 0 ? 0 : 8, crc: crc32(entry.data), size: entry.data.length };
  });
  // Everything is measured before a byte is laid out, so an archive past the format's limit is
  // refused whole instead of being written with wrapped sizes.
  let total = END_RECORD;
  for (const p of prepared) total += LOCAL_HEADER + CENTRAL_HEADER + 2 * p.name.length + p.stored.length;
  if (total > MAX_ARCHIVE) throw new Error(TOO_LARGE);

  const out = new Uint8Array(total);
  const view = new DataView(out.buffer);
  const offsets: number[] = [];
  let at = 0;
  const header = (signature: number, p: (typeof prepared)[number], central: boolean): void => {
    view.setUint32(at, signature, true);
    at += 4;
    if (central) {
      view.setUint16(at, 20, true); // made by: version 2.0, host 0
      at += 2;
    }
    view.setUint16(at, 20, true); // needed to extract
    view.setUint16(at + 2, 0, true); // flags
    view.setUint16(at + 4, p.method, true);
    view.setUint16(at + 6, 0, true); // time
    view.setUint16(at + 8, ENTRY_TIME, true); // date
    view.setUint32(at + 10, p.crc, true);
    view.setUint32(at + 14, p.stored.length, true);
    view.setUint32(at + 18, p.size, true);
    view.setUint16(at + 22, p.name.length, true);
    view.setUint16(at + 24, 0, true); // extra field length
    at += 26;
  };
  for (const p of prepared) {
    offsets.push(at);
    header(0x04034b50, p, false);
    out.set(p.name, at);
    at += p.name.length;
    out.set(p.stored, at);
    at += p.stored.length;
  }
  const directory = at;
  prepared.forEach((p, i) => {
    header(0x02014b50, p, true);
    view.setUint16(at, 0, true); // comment length
    view.setUint16(at + 2, 0, true); // disk
    view.setUint16(at + 4, 0, true); // internal attributes
    view.setUint32(at + 6, 0, true); // external attributes
    view.setUint32(at + 10, offsets[i]!, true);
    at += 14;
    out.set(p.name, at);
    at += p.name.length;
  });
  view.setUint32(at, 0x06054b50, true);
  view.setUint16(at + 4, 0, true);
  view.setUint16(at + 6, 0, true);
  view.setUint16(at + 8, prepared.length, true);
  view.setUint16(at + 10, prepared.length, true);
  view.setUint32(at + 12, total - END_RECORD - directory, true);
  view.setUint32(at + 16, directory, true);
  view.setUint16(at + 20, 0, true);
  return out;
}
