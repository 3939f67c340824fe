// The .kivo file: a ZIP archive holding the drawing as JSON text and its bulk data (stroke
// samples, shape outlines, tiles, pictures, sounds) as entries of raw bytes.
import { requireLittleEndian } from '../bridge/littleEndian';
import { frozen } from '../model/freeze';
import type { Document } from '../model/types';
import { extractArrays, indentedJson } from './documentJson';
import { orderedDocument } from './fieldOrder';
import { JsonLimits } from './jsonLimits';
import {
  DOCUMENT_UNREADABLE,
  FileError,
  NEWER_VERSION,
  NO_SCHEMA,
  NOT_KIVO,
  NOT_KIVO_OR_DAMAGED,
} from './fileError';
import { validateDocument } from './validate';
import { openArchive, ZipDamage, type Archive } from './zipRead';
import { zipEntries, type ZipEntry } from './zipWrite';

// Samples are written and read as the arrays' own memory bytes.
requireLittleEndian();

export const MIMETYPE = 'application/x-kivo';

export interface OpenedDocument {
  readonly doc: Document;
  /** The file comes from a newer version of Kivo. */
  readonly readOnly: boolean;
}

const encoder = new TextEncoder();
const decoder = new TextDecoder('utf-8');
const exactDecoder = new TextDecoder('utf-8', { ignoreBOM: true });

/** The mimetype entry's text must be exactly the type: no mark before it, no line end after. */
function isMimetype(archive: Archive): boolean {
  // Looked at only when its size could hold the text, so a huge entry is never inflated.
  const size = archive.claimedSize('mimetype');
  if (size === undefined || size > 4 * MIMETYPE.length) return false;
  return exactDecoder.decode(archive.entry('mimetype')) === MIMETYPE;
}

function asBytes(array: Float32Array): Uint8Array {
  return new Uint8Array(array.buffer, array.byteOffset, array.byteLength);
}

export function packDocument(doc: Document, appVersion: string): Uint8Array {
  const { text, samples, bytes } = extractArrays(orderedDocument(doc));
  const names = [
    'mimetype',
    'manifest.json',
    'document.json',
    ...samples.map((_, n) => `samples/${n}.f32`),
    ...bytes.map((_, n) => `bytes/${n}.bin`),
  ];
  const manifest = indentedJson({ schema: doc.schema, app: appVersion, entries: names });
  const entries: ZipEntry[] = [
    { name: 'mimetype', data: encoder.encode(MIMETYPE), level: 0 },
    { name: 'manifest.json', data: encoder.encode(manifest), level: 6 },
    { name: 'document.json', data: encoder.encode(text), level: 6 },
    ...samples.map((array, n): ZipEntry => ({ name: `samples/${n}.f32`, data: asBytes(array), level: 6 })),
    ...bytes.map((array, n): ZipEntry => ({ name: `bytes/${n}.bin`, data: array, level: 0 })),
  ];
  return zipEntries(entries);
}

function openedValue(bytes: Uint8Array): { value: unknown; schema: number; archive: Archive } {
  let archive: Archive;
  let text: string;
  // Nesting the writer could not walk again, or a number beyond a double, never opens: what
  // opens must save. The text is refused as soon as it passes either, while it is inflated.
  const limits = new JsonLimits();
  const unreadable = new FileError(DOCUMENT_UNREADABLE);
  try {
    archive = openArchive(bytes);
    if (!isMimetype(archive)) throw new FileError(NOT_KIVO);
    const json = archive.entry('document.json', (chunk) => {
      if (!limits.feed(chunk)) throw unreadable;
    });
    if (!limits.end()) throw unreadable;
    // The decoder drops a leading byte-order mark and turns malformed sequences into U+FFFD.
    text = decoder.decode(json ?? new Uint8Array(0));
  } catch (error) {
    if (error instanceof FileError) throw error;
    throw new FileError(NOT_KIVO_OR_DAMAGED);
  }
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    throw new FileError(DOCUMENT_UNREADABLE);
  }
  const schema = typeof value === 'object' && value !== null && !Array.isArray(value) && Object.hasOwn(value, 'schema')
    ? (value as { schema: unknown }).schema
    : undefined;
  if (typeof schema !== 'number' || !Number.isInteger(schema) || schema < 1) throw new FileError(NO_SCHEMA);
  return { value, schema, archive };
}

export function unpackDocument(bytes: Uint8Array): OpenedDocument {
  const { value, schema, archive } = openedValue(bytes);
  const readOnly = schema > 1;
  const samples = new Map<number, Float32Array>();
  const samplesLookup = (n: number): Float32Array | undefined => {
    let array = samples.get(n);
    if (array) return array;
    const entry = archive.entry(`samples/${n}.f32`);
    if (!entry || entry.length % 4 !== 0) return undefined;
    array = new Float32Array(entry.length / 4);
    new Uint8Array(array.buffer).set(entry);
    samples.set(n, array);
    return array;
  };
  const bytesLookup = (n: number): Uint8Array | undefined => archive.entry(`bytes/${n}.bin`);
  let doc: Document;
  try {
    doc = validateDocument(value, samplesLookup, bytesLookup);
  } catch (error) {
    // Entries are inflated as markers name them: damage found there is damage of the archive.
    if (error instanceof ZipDamage) throw new FileError(NOT_KIVO_OR_DAMAGED);
    if (error instanceof FileError) throw readOnly ? new FileError(NEWER_VERSION) : error;
    // Only running out of memory for the arrays gets here; the file cannot be opened either way.
    throw new FileError(DOCUMENT_UNREADABLE);
  }
  return { doc: frozen(doc), readOnly };
}
