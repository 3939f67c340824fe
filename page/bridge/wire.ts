// The wire form: documents and commands with typed arrays, made safe to carry as JSON text
// between windows and between programs.

export const F32_KEY = '@f32';
export const U8_KEY = '@u8';
export const BASE64_ALPHABET = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/';

const DECODE = (() => {
  const table = new Uint8Array(128);
  for (let i = 0; i < BASE64_ALPHABET.length; i++) table[BASE64_ALPHABET.charCodeAt(i)] = i;
  return table;
})();

export function toWire(value: unknown): unknown {
  if (value instanceof Float32Array) return { [F32_KEY]: Array.from(value) };
  if (value instanceof Uint8Array) return { [U8_KEY]: toBase64(value) };
  if (Array.isArray(value)) return value.map(toWire);
  if (value !== null && typeof value === 'object') {
    const out: Record<string, unknown> = {};
    for (const key of Object.keys(value)) setOwn(out, key, toWire((value as Record<string, unknown>)[key]));
    return out;
  }
  return value;
}

export function fromWire(value: unknown): unknown {
  if (Array.isArray(value)) return value.map(fromWire);
  if (value !== null && typeof value === 'object') {
    const record = value as Record<string, unknown>;
    const f32 = record[F32_KEY];
    if (Array.isArray(f32)) return Float32Array.from(f32 as number[], (n) => Number(n));
    const u8 = record[U8_KEY];
    if (typeof u8 === 'string') return fromBase64(u8);
    const out: Record<string, unknown> = {};
    for (const key of Object.keys(record)) setOwn(out, key, fromWire(record[key]));
    return out;
  }
  return value;
}

// A plain assignment to "__proto__" would replace the object's prototype instead of adding a
// member: text from another window or a peer must never reach an object's prototype. Every other
// name is a plain member of a fresh object, and assigning it is several times cheaper.
function setOwn(out: Record<string, unknown>, key: string, value: unknown): void {
  if (key === '__proto__') Object.defineProperty(out, key, { value, enumerable: true, writable: true, configurable: true });
  else out[key] = value;
}

export function toBase64(bytes: Uint8Array): string {
  const parts: string[] = [];
  let chunk = '';
  const n = bytes.length;
  for (let i = 0; i < n; i += 3) {
    const a = bytes[i]!;
    const b = i + 1 < n ? bytes[i + 1]! : 0;
    const c = i + 2 < n ? bytes[i + 2]! : 0;
    const bits = (a << 16) | (b << 8) | c;
    chunk +=
      BASE64_ALPHABET[(bits >> 18) & 63]! +
      BASE64_ALPHABET[(bits >> 12) & 63]! +
      (i + 1 < n ? BASE64_ALPHABET[(bits >> 6) & 63]! : '=') +
      (i + 2 < n ? BASE64_ALPHABET[bits & 63]! : '=');
    // Join in pieces: long strings built one character at a time grow slowly.
    if (chunk.length >= 8192) {
      parts.push(chunk);
      chunk = '';
    }
  }
  parts.push(chunk);
  return parts.join('');
}

export function fromBase64(text: string): Uint8Array {
  const pad = text.endsWith('==') ? 2 : text.endsWith('=') ? 1 : 0;
  const size = Math.max(0, Math.floor(text.length / 4) * 3 - pad);
  const out = new Uint8Array(size);
  let o = 0;
  for (let i = 0; i + 3 < text.length; i += 4) {
    const bits =
      (DECODE[text.charCodeAt(i) & 127]! << 18) |
      (DECODE[text.charCodeAt(i + 1) & 127]! << 12) |
      (DECODE[text.charCodeAt(i + 2) & 127]! << 6) |
      DECODE[text.charCodeAt(i + 3) & 127]!;
    if (o < size) out[o++] = (bits >> 16) & 255;
    if (o < size) out[o++] = (bits >> 8) & 255;
    if (o < size) out[o++] = bits & 255;
  }
  return out;
}
