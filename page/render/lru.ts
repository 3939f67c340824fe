// A least-recently-used cache with a byte budget. Entries own GPU objects, so whatever leaves
// the cache (evicted, replaced, cleared) is handed to `release`. Entries can be held: a frame
// still being drawn reads them, so they stay, over budget if need be, until let go.

export class LruCache<K, V> {
  private readonly entries = new Map<K, { value: V; bytes: number }>();
  private used = 0;
  private readonly held = new Set<K>();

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
    this.trim(key);
  }

  /** Keeps the entry from eviction until `letGo`. */
  hold(key: K): void {
    if (this.entries.has(key)) this.held.add(key);
  }

  /** Lets every held entry go, then evicts down to the budget. */
  letGo(): void {
    this.held.clear();
    this.trim();
  }

  private trim(newest?: K): void {
    for (const [k, entry] of this.entries) {
      if (this.used <= this.budget) break;
      if (k === newest || this.held.has(k)) continue;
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
    this.held.delete(key);
    this.used -= entry.bytes;
    this.release(entry.value);
  }

  clear(): void {
    const all = [...this.entries.values()];
    this.entries.clear();
    this.held.clear();
    this.used = 0;
    for (const entry of all) this.release(entry.value);
  }
}
