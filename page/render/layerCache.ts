// Each unit of the render list kept as a texture of the frame's size, with what it was drawn
// from, so a frame that changes one layer draws only that layer. The unit drawn last also keeps
// its multisampled surface: items added on top draw onto those samples, the same pixels a
// redraw of the whole unit would give.
import { LruCache } from './lru';
import type { Rect } from './frameMaths';
import type { UnitSignature } from './renderUnits';
import { type DrawTarget, PlainTarget, type TargetPool } from './targets';

/** GPU bytes the unit textures may take before the least recently used go. */
export const LAYER_BUDGET = 256 * 1024 * 1024;

/** Matches no unit: its texture holds nothing that can be used. */
const OUT_OF_DATE: UnitSignature = { records: [], pictures: [Symbol('out of date')], items: -1, groups: '', beat: null };

export interface UnitEntry {
  readonly key: string;
  readonly target: PlainTarget;
  signature: UnitSignature;
  /** The device pixels its drawing can reach; none beyond is drawn. */
  rect: Rect;
}

export class LayerCache {
  private readonly entries: LruCache<string, UnitEntry>;
  private context = '';
  private live: { key: string; target: DrawTarget; pool: TargetPool; cleared: Rect } | null = null;
  /** What the last frame put together from these units showed, and on which surface. */
  lastFrame: { readonly key: string; readonly target: PlainTarget } | null = null;

  constructor(
    private readonly gl: WebGL2RenderingContext,
    budget = LAYER_BUDGET,
  ) {
    this.entries = new LruCache(budget, (entry) => {
      if (this.live?.key === entry.key) this.dropLive();
      entry.target.dispose();
    });
  }

  /** GPU bytes of the unit textures and the kept multisampled surface. */
  get bytes(): number {
    return this.entries.bytes + (this.live?.target.bytes ?? 0);
  }

  /**
   * Starts a frame. When what all units are drawn through changed, every drawing kept is out
   * of date; the textures stay, to be drawn into anew without making them again. Every entry
   * the frame looks up stays until `end`, even past the budget: the frame draws from them.
   */
  begin(context: string): void {
    if (context !== this.context) {
      this.dropLive();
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

  /**
   * The unit's kept samples when `key` was drawn last, and the pixels cleared for it so far: the
   * unit paints nothing beyond them.
   */
  liveFor(key: string): { readonly target: DrawTarget; cleared: Rect } | null {
    return this.live?.key === key ? this.live : null;
  }

  /** A unit's texture to draw it into anew: its old one, or a new one stored under `key`. */
  texture(key: string, width: number, height: number, signature: UnitSignature, rect: Rect): UnitEntry {
    const old = this.entries.get(key);
    if (old && old.target.width === width && old.target.height === height) {
      this.entries.hold(key);
      old.signature = signature;
      old.rect = rect;
      return old;
    }
    const entry: UnitEntry = { key, target: new PlainTarget(this.gl, width, height), signature, rect };
    this.entries.set(key, entry, entry.target.bytes);
    this.entries.hold(key);
    return entry;
  }

  /** Lends the multisampled surface `key` draws into from now on; the one kept before goes back. */
  takeLive(key: string, pool: TargetPool, cleared: Rect): DrawTarget {
    this.dropLive();
    const target = pool.draw();
    this.live = { key, target, pool, cleared };
    return target;
  }

  private dropLive(): void {
    if (this.live) this.live.pool.give(this.live.target);
    this.live = null;
  }

  clear(): void {
    this.dropLive();
    this.entries.clear();
    this.lastFrame = null;
  }
}
