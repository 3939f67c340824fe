// What a drawing's JSON text may hold before it is parsed. Members the validator does not name
// are kept as read and written back on every save, so the text must stay within what the writer
// can write again: nesting its recursion can walk, and numbers a double can hold. The check reads
// the UTF-8 bytes as they are inflated, so absurd nesting is refused before most of it exists.

/** Deeper than any drawing Kivo writes, far below what the writer's recursion can take. */
export const MAX_JSON_DEPTH = 100;

const QUOTE = 0x22;
const BACKSLASH = 0x5c;

function isNumberByte(c: number): boolean {
  // digits, '+', '-', '.', 'e', 'E'
  return (c >= 0x30 && c <= 0x39) || c === 0x2b || c === 0x2d || c === 0x2e || c === 0x65 || c === 0x45;
}

/**
 * Reads JSON text piece by piece and tells whether it still nests objects and arrays at most
 * `MAX_JSON_DEPTH` deep and holds only numbers finite as doubles. Only those two limits: the
 * text's own syntax is left to the parser.
 */
export class JsonLimits {
  private depth = 0;
  private inString = false;
  private escaped = false;
  /** The number being read, or null outside numbers. */
  private number: string | null = null;
  private fine = true;

  /** Takes the next piece of the text; false once the text has passed a limit. */
  feed(bytes: Uint8Array): boolean {
    for (let i = 0; this.fine && i < bytes.length; i++) {
      const c = bytes[i]!;
      if (this.inString) {
        if (this.escaped) this.escaped = false;
        else if (c === BACKSLASH) this.escaped = true;
        else if (c === QUOTE) this.inString = false;
        continue;
      }
      if (this.number !== null) {
        if (isNumberByte(c)) {
          this.number += String.fromCharCode(c);
          continue;
        }
        this.endNumber();
      }
      if (c === QUOTE) this.inString = true;
      else if (c === 0x5b || c === 0x7b) {
        if (++this.depth > MAX_JSON_DEPTH) this.fine = false;
      } else if (c === 0x5d || c === 0x7d) this.depth--;
      else if (c === 0x2d || (c >= 0x30 && c <= 0x39)) this.number = String.fromCharCode(c);
    }
    return this.fine;
  }

  /** Whether the whole text stayed within the limits. */
  end(): boolean {
    if (this.number !== null) this.endNumber();
    return this.fine;
  }

  private endNumber(): void {
    const text = this.number!;
    this.number = null;
    // Only an exponent or some 309 digits reach past the largest double.
    if ((/[eE]/.test(text) || text.length > 300) && !Number.isFinite(Number(text))) this.fine = false;
  }
}
