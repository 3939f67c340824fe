// The JSON text of a drawing with its bulk arrays taken out: every float array becomes
// {"$samples": n} and every byte array {"$bytes": n}, numbered in the order the text meets them;
// an array met again keeps its number, so an array shared by two records is stored once.

export interface Extracted {
  readonly text: string;
  readonly samples: readonly Float32Array[];
  readonly bytes: readonly Uint8Array[];
}

export const UNSAVABLE_NUMBER = "This drawing holds a number that can't be saved, so it was not saved.";

/** Two-space indented JSON, one member per line (the form both texts of a file take). */
export function indentedJson(value: unknown, replacer?: (this: unknown, key: string, value: unknown) => unknown): string {
  return JSON.stringify(value, replacer, 2);
}

export function extractArrays(doc: unknown): Extracted {
  const samples = new Map<Float32Array, number>();
  const bytes = new Map<Uint8Array, number>();
  const text = indentedJson(doc, (_key, value) => {
    if (value instanceof Float32Array) {
      let n = samples.get(value);
      if (n === undefined) samples.set(value, (n = samples.size));
      return { $samples: n };
    }
    if (value instanceof Uint8Array) {
      let n = bytes.get(value);
      if (n === undefined) bytes.set(value, (n = bytes.size));
      return { $bytes: n };
    }
    // JSON has no form for these: the file would not open again.
    if (typeof value === 'number' && !Number.isFinite(value)) throw new Error(UNSAVABLE_NUMBER);
    return value;
  });
  return { text, samples: [...samples.keys()], bytes: [...bytes.keys()] };
}
