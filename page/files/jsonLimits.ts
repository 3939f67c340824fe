// What a drawing's JSON text may hold before it is parsed. Members the validator does not name
// are kept as read and written back on every save, so the text must stay within what the writer
// can write again: nesting its recursion can walk, and numbers a double can hold.

/** Deeper than any drawing Kivo writes, far below what the writer's recursion can take. */
export const MAX_JSON_DEPTH = 100;

const QUOTE = 0x22;
const BACKSLASH = 0x5c;

function isNumberChar(c: number): boolean {
  // digits, '+', '-', '.', 'e', 'E'
  return (c >= 0x30 && c <= 0x39) || c === 0x2b || c === 0x2d || c === 0x2e || c === 0x65 || c === 0x45;
}

/**
 * Whether the text nests objects and arrays at most `MAX_JSON_DEPTH` deep and every number in it
 * is finite as a double. A single pass that stops at the first fault, so absurd nesting costs
 * no parse; the text's own JSON syntax is left to the parser.
 */
export function readableJson(text: string): boolean {
  let depth = 0;
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i);
    if (c === QUOTE) {
      for (i++; i < text.length; i++) {
        const d = text.charCodeAt(i);
        if (d === BACKSLASH) i++;
        else if (d === QUOTE) break;
      }
    } else if (c === 0x5b || c === 0x7b) {
      if (++depth > MAX_JSON_DEPTH) return false;
    } else if (c === 0x5d || c === 0x7d) {
      depth--;
    } else if (c === 0x2d || (c >= 0x30 && c <= 0x39)) {
      const start = i;
      let exponent = false;
      while (i + 1 < text.length && isNumberChar(text.charCodeAt(i + 1))) {
        i++;
        const d = text.charCodeAt(i);
        if (d === 0x65 || d === 0x45) exponent = true;
      }
      // Only an exponent or some 309 digits reach past the largest double.
      if ((exponent || i - start > 300) && !Number.isFinite(Number(text.slice(start, i + 1)))) return false;
    }
  }
  return true;
}
