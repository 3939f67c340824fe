// Each unit of the render list kept as a surface of the frame's size, with what it was drawn
// from, so a frame that changes one layer draws only that layer. Items added on top of a unit
// draw straight onto its surface: the same pixels a redraw of the whole unit would give.
import { LruCache } from './lru';
import type { Rect } from './frameMaths';
import type { UnitSignature } from './renderUnits';
import type { Surface, TargetPool } from './targets';

/** GPU bytes the unit textures may take before the least recently used go. */
export const LAYER_BUDGET = 256 * 1024 * 1024;

/** Matches no unit: its texture holds nothing that can be used. */
const OUT_OF_DATE: UnitSignature = { records: [], pictures: [Symbol('out of date')], items: -1, groups: '', beat: null };

export interface UnitEntry {
  readonly key: string;
  readonly target: Surface;
  signature: UnitSignature;
  /** The device pixels its drawing can reach; none beyond is drawn. */
  rect: Rect;
  /**
   * What it is drawn over: null for nothing (a layer to put onto a frame), else the key of the
   * pasteboard and paper it is drawn over, the whole frame, when it is a frame's only layer.
   */
  backdrop: string | null;
}

export class LayerCache {
  private readonly entries: LruCache<string, UnitEntry>;
  private context = '';
  /** What the last frame put together from these units showed, and on which surface. */
  lastFrame: { readonly key: string; readonly target: Surface } | null = null;

  constructor(budget = LAYER_BUDGET) {
    this.entries = new LruCache(budget, (entry) => entry.target.dispose());
  }

  /** Whether one surface of that many bytes stays within the budget, as a frame shown from the cache must. */
  fits(bytes: number): boolean {
    return bytes <= this.entries.budget;
  }

  /** GPU bytes of the unit surfaces. */
  get bytes(): number {
    return this.entries.bytes;
  }

  /**
   * Starts a frame. When what all units are drawn through changed, every drawing kept is out
   * of date; the textures stay, to be drawn into anew without making them again. Every entry
   * the frame looks up stays until `end`, even past the budget: the frame draws from them.
   */
  begin(context: string): void {
    if (context !== this.context) {
      for (const entry of this.entries.values()) entry.signature = OUT_OF_DATE;
      this.lastFrame = null;
      this.context = context;
    }
  }

  /** Ends a frame: the entries it used may go again, least recently used first, down to the budget. */
  end(): void {
    this.entries.letGo();
  }

  entry(key: string): UnitEntry | undefined {
    const entry = this.entries.get(key);
    if (entry) this.entries.hold(key);
    return entry;
  }

  /** Forgets a unit that paints nothing now. */
  drop(key: string): void {
    this.entries.delete(key);
  }

  /** A unit's texture to draw it into anew: its old one, or a new one stored under `key`. */
  texture(key: string, pool: TargetPool, signature: UnitSignature, rect: Rect): UnitEntry {
    const old = this.entries.get(key);
    if (old && old.target.width === pool.width && old.target.height === pool.height) {
      this.entries.hold(key);
      old.signature = signature;
      old.rect = rect;
      return old;
    }
    const entry: UnitEntry = { key, target: pool.make(), signature, rect, backdrop: null };
    this.entries.set(key, entry, entry.target.bytes);
    this.entries.hold(key);
    return entry;
  }

  clear(): void {
    this.entries.clear();
    this.lastFrame = null;
  }
}
