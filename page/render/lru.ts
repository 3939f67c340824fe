// A least-recently-used cache with a byte budget. Entries own GPU objects, so whatever leaves
// the cache (evicted, replaced, cleared) is handed to `release`.

export class LruCache<K, V> {
  private readonly entries = new Map<K, { value: V; bytes: number }>();
  private used = 0;

  constructor(
    readonly budget: number,
    private readonly release: (value: V) => void,
  ) {}

  get bytes(): number {
    return this.used;
  }

  get size(): number {
    return this.entries.size;
  }

  /** The value, now the most recently used; undefined when absent. */
  get(key: K): V | undefined {
    const entry = this.entries.get(key);
    if (!entry) return undefined;
    this.entries.delete(key);
    this.entries.set(key, entry);
    return entry.value;
  }

  /**
   * Stores the value, then evicts the least recently used entries until the budget holds. The
   * newest entry is kept even when it alone is over budget: the frame being drawn needs it.
   */
  set(key: K, value: V, bytes: number): void {
    const old = this.entries.get(key);
    if (old) {
      this.entries.delete(key);
      this.used -= old.bytes;
      if (old.value !== value) this.release(old.value);
    }
    this.entries.set(key, { value, bytes });
    this.used += bytes;
    for (const [k, entry] of this.entries) {
      if (this.used <= this.budget || k === key) break;
      this.entries.delete(k);
      this.used -= entry.bytes;
      this.release(entry.value);
    }
  }

  /** Every value, least recently used first, without touching their order. */
  *values(): IterableIterator<V> {
    for (const entry of this.entries.values()) yield entry.value;
  }

  /** Removes the entry, releasing its value. */
  delete(key: K): void {
    const entry = this.entries.get(key);
    if (!entry) return;
    this.entries.delete(key);
    this.used -= entry.bytes;
    this.release(entry.value);
  }

  clear(): void {
    const all = [...this.entries.values()];
    this.entries.clear();
    this.used = 0;
    for (const entry of all) this.release(entry.value);
  }
}
