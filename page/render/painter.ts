// Draws one frame of a render spec into a drawing target: paper, onion skins, then the render
// list with its effect groups, clipped. Colours are premultiplied throughout.
import { IDENTITY, invert, type Matrix, matrixScale, multiply } from '../model/matrix';
import { type Effect, type EffectGroup, type Element, type GroupClip, type RenderItem, type Shape, type Stroke, TILE_SIZE } from '../model/types';
import { parseColour, type Rgba } from './colour';
import { bindTexture, Compositor } from './compositor';
import { clipMatrix, deviceBounds, intersect, ndcMatrix, paintBox, placesToRedraw, premultiplied, type Rect, squareClip, stripsAround, toRect, unionRect } from './frameMaths';
import type { Program } from './gl';
import type { Gpu } from './gpu';
import type { LayerCache, UnitEntry } from './layerCache';
import { detailLevel } from './meshes';
import { type RenderUnit, renderUnits, sameSignature, unitChange, type UnitSignature, unitSignature } from './renderUnits';
import type { RenderSpec } from './renderSpec';
import { drawSmoothPaper } from './smoothPaper';
import { COVERAGE_LEVELS, MARK_BITS, type Surface, type TargetPool } from './targets';

/** Strokes gathered into one run at most (each takes one depth layer). */
const MAX_RUN = 65536;
/** Strokes per vertex buffer and draw. */
const RUN_CHUNK = 256;

/**
 * A stroke drawn as plain geometry (no brush). A stroke's own style effects reach the renderer as
 * an effect group of the render list, like every other effect, so they are not applied here.
 */
function runnable(item: RenderItem): boolean {
  const e = item.element;
  return e.type === 'stroke' && (!e.style.brush || item.outline);
}

function sameMatrix(m: Matrix, n: Matrix): boolean {
  return m === n || (m.a === n.a && m.b === n.b && m.c === n.c && m.d === n.d && m.tx === n.tx && m.ty === n.ty);
}

/**
 * Device pixels per unit of a placement into clip space on a canvas of that size, when it keeps
 * shapes (turns, mirrors and scales alike in every direction); 0 when it squashes or shears.
 */
function similarityScale(toNdc: Matrix, width: number, height: number): number {
  const a = (toNdc.a * width) / 2;
  const b = (toNdc.b * height) / 2;
  const c = (toNdc.c * width) / 2;
  const d = (toNdc.d * height) / 2;
  const scale = Math.sqrt(Math.abs(a * d - b * c));
  const near = (p: number, q: number) => Math.abs(p - q) <= 1e-6 * scale;
  const keeps = (near(a, d) && near(b, -c)) || (near(a, -d) && near(b, c));
  return keeps && scale > 0 && Number.isFinite(scale) ? scale : 0;
}

export const MOST_SQUASH_STEPS = 8;

/**
 * How much a placement into clip space on a canvas of that size squashes, in half steps of two:
 * k where the mean scale is at most 2^(k/2) times the smallest across any direction (0 when it
 * keeps shapes). An edge across the squashed direction has that many times fewer pixels a unit.
 */
export function squashSteps(toNdc: Matrix, width: number, height: number): number {
  const a = (toNdc.a * width) / 2;
  const b = (toNdc.b * height) / 2;
  const c = (toNdc.c * width) / 2;
  const d = (toNdc.d * height) / 2;
  // The two scales of the placement (its singular values): q + r and |q - r|.
  const q = Math.sqrt(((a + d) / 2) ** 2 + ((b - c) / 2) ** 2);
  const r = Math.sqrt(((a - d) / 2) ** 2 + ((b + c) / 2) ** 2);
  const ratio = Math.sqrt((q + r) / Math.abs(q - r));
  if (!Number.isFinite(ratio)) return 0; // flat: nothing of it shows
  // Past sixteen the fringe would reach further along the stretched direction than it is worth.
  return Math.max(0, Math.min(MOST_SQUASH_STEPS, Math.ceil(2 * Math.log2(ratio) - 1e-9)));
}

export class FramePainter {
  private readonly gl: WebGL2RenderingContext;
  private readonly pool: TargetPool;
  private readonly view: Matrix;
  private readonly ndcToDoc: Matrix;
  private readonly deviceScale: number;
  private readonly clip: Matrix | null;
  private readonly beat: number | null;
  private readonly groups: readonly EffectGroup[];
  private readonly compositor: Compositor;
  /** Window pixels → the clip box's square. */
  private readonly windowClip: Matrix;
  /** The window pixels whose centres the clip box holds, when it lies square to them (else null). */
  private readonly clipPixels: Rect | null;

  constructor(
    private readonly gpu: Gpu,
    private readonly spec: RenderSpec,
    private readonly width: number,
    private readonly height: number,
    private readonly ratio: number,
    /** Counts the pictures that became ready: what was drawn without them is stale. */
    private readonly generation = 0,
  ) {
    this.gl = gpu.gl;
    this.pool = gpu.targets(width, height);
    this.view = ndcMatrix(spec.view, width, height, ratio);
    this.ndcToDoc = invert(this.view) ?? IDENTITY;
    this.deviceScale = Math.abs(spec.view.zoom) * ratio;
    const artboard = spec.artboard;
    const clipRect = spec.clipTo ?? (spec.clip && artboard ? { x: artboard.width / 2, y: artboard.height / 2, turn: 0, width: artboard.width, height: artboard.height } : null);
    this.clip = spec.clip || spec.clipTo ? (clipRect ? clipMatrix(clipRect) : null) : null;
    this.beat = spec.boiling ? (spec.beat ?? 0) : null;
    this.groups = spec.groups ?? [];
    const windowToNdc: Matrix = { a: 2 / width, b: 0, c: 0, d: 2 / height, tx: -1, ty: -1 };
    this.windowClip = multiply(this.clip ?? IDENTITY, multiply(this.ndcToDoc, windowToNdc));
    this.clipPixels = this.clip ? squareClip(this.windowClip, width, height) : null;
    const space = { width, height, ndcToDoc: this.ndcToDoc, clip: this.clip, deviceScale: this.deviceScale, beat: spec.beat ?? 0 };
    this.compositor = new Compositor(gpu, this.pool, space, () => this.scissor);
  }

  /** The box every draw is held to, or none; nested boxes intersect. */
  private scissor: Rect | null = null;

  /**
   * Where `paint` changed the surface it answered, in device pixels: null nowhere, 'all' when
   * it may have changed anywhere (a surface other than last frame's counts as changed whole).
   */
  redrawn: Rect | 'all' | null = 'all';

  private applyScissor(): void {
    const gl = this.gl;
    if (this.scissor) {
      gl.enable(gl.SCISSOR_TEST);
      gl.scissor(...this.scissor);
    } else gl.disable(gl.SCISSOR_TEST);
  }

  /** Runs `draw` with drawing held to `rect` too; answers what it answers. */
  private within<T>(rect: Rect | null, draw: () => T): T {
    const outer = this.scissor;
    this.scissor = intersect(outer, rect);
    this.applyScissor();
    try {
      return draw();
    } finally {
      this.scissor = outer;
      this.applyScissor();
    }
  }

  /**
   * With a cache, each unit of the list is drawn into a texture of its own that later frames
   * reuse while its records and the view hold, then put onto the frame; layers `cached` declines
   * draw straight onto the frame. A frame of one kept layer and nothing else is that layer's
   * own surface, drawn over the pasteboard and the paper. Answers the surface that holds the
   * finished frame: the one `frameSurface` gives (asked for only when needed) or that one.
   */
  paint(frameSurface: () => Surface, cache: LayerCache | null = null, cached: (layerId: string) => boolean = () => true): Surface {
    const gl = this.gl;
    gl.disable(gl.DEPTH_TEST);
    gl.disable(gl.CULL_FACE);
    gl.enable(gl.BLEND);
    gl.blendEquation(gl.FUNC_ADD);
    gl.blendFunc(gl.ONE, gl.ONE_MINUS_SRC_ALPHA);
    if (!cache) {
      const frame = frameSurface();
      this.compose(frame, null, null);
      return frame;
    }
    cache.begin(`${this.unitContext()}|${this.generation}`);
    try {
      return this.paintFromUnits(frameSurface, cache, cached);
    } finally {
      cache.end();
    }
  }

  private paintFromUnits(frameSurface: () => Surface, cache: LayerCache, cached: (layerId: string) => boolean): Surface {
    // Every kept unit is brought up to date first, noting where the frame changes with them.
    const layout: { unit: RenderUnit; entry: UnitEntry | null; direct: boolean }[] = [];
    let damage: Rect | null = null;
    let everywhere = false;
    // Onion skins are kept like units: the neighbouring frames rarely change while this one is edited.
    const skins = (this.spec.onion ?? []).map((skin, k) => {
      // Never a unit's key, which ends in '#' and a number.
      const { entry, changed } = this.kept(cache, `onion@${k}`, skin.elements, (layer) => this.drawList(layer, skin.elements, false));
      if (changed) damage = damage ? unionRect(damage, changed) : changed;
      return entry;
    });
    for (let k = skins.length; cache.entry(`onion@${k}`); k++) cache.drop(`onion@${k}`);
    const units = renderUnits(this.spec.elements, this.groups);
    const a = this.spec.artboard;
    if (skins.length === 0 && units.length === 1 && cached(units[0]!.layerId) && cache.fits(this.width * this.height * 4)) {
      // One layer alone: drawn over the paper, its surface is the frame, and nothing is put together.
      const backdrop = JSON.stringify([this.spec.pasteboard, a ? [a.width, a.height, a.background] : null, this.spec.pageView ?? null]);
      const last = cache.lastFrame;
      const { entry, changed } = this.unitTexture(cache, units[0]!, backdrop);
      if (entry) {
        const key = `${backdrop}|${entry.key}`;
        cache.lastFrame = { key, target: entry.target };
        this.redrawn = last && last.key === key && last.target === entry.target ? changed : 'all';
        return entry.target;
      }
    }
    for (const unit of units) {
      const direct = !cached(unit.layerId);
      if (direct) {
        everywhere = true;
        layout.push({ unit, entry: null, direct });
        continue;
      }
      const { entry, changed } = this.unitTexture(cache, unit, null);
      if (changed) damage = damage ? unionRect(damage, changed) : changed;
      layout.push({ unit, entry, direct });
    }
    const onion = (this.spec.onion ?? []).map((skin) => [skin.color, skin.opacity]);
    const key = JSON.stringify([this.spec.pasteboard, a ? [a.width, a.height, a.background] : null, this.spec.pageView ?? null, onion, layout.map((l) => l.unit.key)]);
    const frame = frameSurface();
    const last = cache.lastFrame;
    cache.lastFrame = { key, target: frame };
    const whole = everywhere || !last || last.key !== key || last.target !== frame;
    if (whole) this.compose(frame, null, layout, skins);
    else if (damage) this.within(damage, () => this.compose(frame, damage, layout, skins));
    this.redrawn = whole ? 'all' : damage;
    return frame;
  }

  /** Lays the pasteboard and the paper over all of `target`, or within the scissor box with `within`. */
  private backdrop(target: Surface, within: boolean): void {
    const gl = this.gl;
    const filled = within ? null : this.paperFillsFrame();
    if (within) {
      target.bind();
      gl.clearColor(...premultiplied(this.spec.pasteboard));
      gl.clear(gl.COLOR_BUFFER_BIT);
    } else target.clearTo(filled ?? premultiplied(this.spec.pasteboard));
    if (!filled) this.paper(target);
  }

  /**
   * Puts the frame together: pasteboard, paper, onion skins, then the units (from their
   * textures, or drawn straight on) or without a layout the whole list drawn straight on.
   * Within `region` only, when given: the rest of the frame is as the last one left it. Onion
   * skins come from `skins` (their kept textures, null where one paints nothing) when given.
   */
  private compose(
    frame: Surface,
    region: Rect | null,
    layout: readonly { unit: RenderUnit; entry: UnitEntry | null; direct: boolean }[] | null,
    skins: readonly (UnitEntry | null)[] | null = null,
  ): void {
    this.backdrop(frame, region !== null);
    (this.spec.onion ?? []).forEach((skin, k) => {
      const [r, g, b, a] = parseColour(skin.color);
      const tinted = { tint: [r, g, b, 1], opacity: Math.max(0, Math.min(1, skin.opacity)) * a, clipped: true };
      if (skins) {
        const entry = skins[k];
        if (entry) this.within(entry.rect, () => this.compositor.pass(frame, this.gpu.layer, entry.target.texture, tinted, true));
        return;
      }
      const rect = this.itemsRect(skin.elements, 0);
      if (rect === 'nothing') return;
      this.within(rect, () => {
        const layer = this.pool.take();
        this.drawList(layer, skin.elements, false);
        this.compositor.pass(frame, this.gpu.layer, layer.texture, tinted, true);
        this.pool.give(layer);
      });
    });
    if (!layout) {
      this.drawRange(frame, 0, this.spec.elements.length, 0);
      return;
    }
    for (const { unit, entry, direct } of layout) {
      if (direct) this.drawRange(frame, unit.from, unit.to, unit.group);
      else if (entry) this.within(entry.rect, () => this.compositor.pass(frame, this.gpu.layer, entry.target.texture, {}, true));
    }
  }

  /** What every unit is drawn through: a change of it redraws them all. */
  private unitContext(): string {
    const m = this.view;
    const c = this.clip;
    return [this.width, this.height, this.ratio, m.a, m.b, m.c, m.d, m.tx, m.ty, c ? [c.a, c.b, c.c, c.d, c.tx, c.ty].join() : '-'].join('|');
  }

  /**
   * The unit's texture brought up to date: kept, drawn anew where its items changed, or drawn
   * anew whole (null when it paints nothing), and the device pixels where it changed. Over
   * `backdrop` (the key of the pasteboard and paper under it) when it is not null.
   */
  private unitTexture(cache: LayerCache, unit: RenderUnit, backdrop: string | null): { entry: UnitEntry | null; changed: Rect | null } {
    const items = this.spec.elements;
    const signature = unitSignature(items, this.groups, unit, this.beat, this.spec.images);
    const found = cache.entry(unit.key);
    // Drawn over another backdrop, or none, it is of no use but for its surface.
    const entry = found && found.backdrop === backdrop ? found : undefined;
    if (entry && sameSignature(entry.signature, signature)) return { entry, changed: null };
    const change = entry && unitChange(entry.signature, signature);
    if (entry && change) {
      const places = this.changedPlaces([...change.removed, ...change.added]);
      if (places === 'nothing') {
        entry.signature = signature;
        return { entry, changed: null };
      }
      if (places) {
        const target = entry.target;
        const where = places.reduce(unionRect);
        // Items on top go down onto the surface as they are; anything else redraws, from
        // cleared pixels, every item that reaches each place a change lies.
        if (change.onTop) this.within(where, () => this.drawList(target, change.added, false));
        else {
          for (const place of places) {
            this.within(place, () => {
              if (backdrop === null) target.clearHere();
              else this.backdrop(target, true);
              this.drawList(target, this.reaching(items, unit.from, unit.to, place), false);
            });
          }
        }
        entry.signature = signature;
        entry.rect = unionRect(entry.rect, where);
        return { entry, changed: where };
      }
    }
    return this.drawnAnew(cache, unit.key, signature, this.unitRect(unit), (target) => this.drawRange(target, unit.from, unit.to, unit.group), backdrop);
  }

  /**
   * The items of [from, to) whose drawing can reach into `rect`, in their order. Every item of a
   * layer is looked at, so this stays free of allocations: items side by side share a placement,
   * composed once for the run, and a box's extremes through it are found axis by axis.
   */
  private reaching(items: readonly RenderItem[], from: number, to: number, rect: Rect): RenderItem[] {
    const [rx, ry, rw, rh] = rect;
    const { width, height } = this;
    const found: RenderItem[] = [];
    let matrix: Matrix | null = null;
    let m = IDENTITY;
    for (let i = from; i < to; i++) {
      const item = items[i]!;
      const box = paintBox(item.element);
      if (!box) continue;
      if (item.matrix !== matrix) {
        matrix = item.matrix;
        m = multiply(this.view, matrix);
      }
      const ax0 = m.a * box[0], ax1 = m.a * box[2], cy0 = m.c * box[1], cy1 = m.c * box[3];
      const bx0 = m.b * box[0], bx1 = m.b * box[2], dy0 = m.d * box[1], dy1 = m.d * box[3];
      const left = ((m.tx + Math.min(ax0, ax1) + Math.min(cy0, cy1) + 1) / 2) * width;
      const right = ((m.tx + Math.max(ax0, ax1) + Math.max(cy0, cy1) + 1) / 2) * width;
      const bottom = ((m.ty + Math.min(bx0, bx1) + Math.min(dy0, dy1) + 1) / 2) * height;
      const top = ((m.ty + Math.max(bx0, bx1) + Math.max(dy0, dy1) + 1) / 2) * height;
      if (!Number.isFinite(left + right + bottom + top)) {
        found.push(item); // where it reaches cannot be told
        continue;
      }
      // The whole pixels it touches, grown as every item's reach is.
      const x0 = Math.max(0, Math.floor(left - 3));
      const y0 = Math.max(0, Math.floor(bottom - 3));
      const x1 = Math.min(width, Math.ceil(right + 3));
      const y1 = Math.min(height, Math.ceil(top + 3));
      if (x1 > x0 && y1 > y0 && x0 < rx + rw && rx < x1 && y0 < ry + rh && ry < y1) found.push(item);
    }
    return found;
  }

  /** The texture kept under `key` for `items` drawn without groups, drawn anew by `draw` only when they changed. */
  private kept(cache: LayerCache, key: string, items: readonly RenderItem[], draw: (target: Surface) => void): { entry: UnitEntry | null; changed: Rect | null } {
    const unit: RenderUnit = { key, layerId: '', from: 0, to: items.length, group: 0, grouped: false };
    const signature = unitSignature(items, [], unit, this.beat, this.spec.images);
    const entry = cache.entry(key);
    if (entry && sameSignature(entry.signature, signature)) return { entry, changed: null };
    return this.drawnAnew(cache, key, signature, this.itemsRect(items, 0), draw);
  }

  /**
   * Draws a kept surface anew within `reach` (its device pixels, null for all) by `draw`.
   * Answers the entry (null when it paints nothing) and where the frame changes.
   */
  private drawnAnew(cache: LayerCache, key: string, signature: UnitSignature, reach: Rect | null | 'nothing', draw: (target: Surface) => void, backdrop: string | null = null): { entry: UnitEntry | null; changed: Rect | null } {
    const entry = cache.entry(key);
    const before = entry ? (entry.backdrop === null ? entry.rect : [0, 0, this.width, this.height] as Rect) : null;
    if (reach === 'nothing') {
      cache.drop(key);
      return { entry: null, changed: before };
    }
    const rect: Rect = reach ?? [0, 0, this.width, this.height];
    const fresh = cache.texture(key, this.pool, signature, rect);
    if (backdrop !== null) this.backdrop(fresh.target, false);
    else {
      // Transparent outside the reach, so later additions anywhere land on nothing: a surface
      // holds nothing beyond what it last reached (a new one nothing at all).
      const stale = before ? unionRect(before, rect) : rect;
      this.within(stale, () => fresh.target.clearHere());
    }
    fresh.backdrop = backdrop;
    this.within(rect, () => draw(fresh.target));
    return { entry: fresh, changed: before ? unionRect(before, rect) : rect };
  }

  /** The device pixels a unit can change, with the spread of its blurs and glows. */
  private unitRect(unit: RenderUnit): Rect | null | 'nothing' {
    let spread = 0;
    for (const g of this.groups) {
      if (g.from < unit.from || g.to > unit.to) continue;
      for (const e of g.effects) if (e.kind === 'blur' || e.kind === 'glow') spread += 1.5 * Math.max(0, e.x, e.y) * this.deviceScale + 2;
    }
    return this.itemsRect(this.spec.elements.slice(unit.from, unit.to), spread);
  }

  private paper(frame: Surface): void {
    const artboard = this.spec.artboard;
    if (!artboard) return;
    const view = this.spec.pageView ? ndcMatrix(this.spec.pageView, this.width, this.height, this.ratio) : this.view;
    frame.bind();
    if (this.paperByClear(view, artboard.width, artboard.height)) return;
    drawSmoothPaper(this.gpu, view, Math.abs((this.spec.pageView ?? this.spec.view).zoom) * this.ratio, artboard);
  }

  /**
   * Paper that lies square on whole device pixels (as in every export) is filled by a scissored
   * clear with the paper already laid over the pasteboard: the same pixels, without shading a
   * full-frame quad. Anything else is drawn as a quad.
   */
  private paperByClear(view: Matrix, width: number, height: number): boolean {
    const box = this.paperPixels(view, width, height);
    if (!box) return false;
    const [left, bottom, right, top] = box;
    if (right > left && top > bottom) {
      const gl = this.gl;
      this.within([left, bottom, right - left, top - bottom], () => {
        gl.clearColor(...this.paperOverPasteboard());
        gl.clear(gl.COLOR_BUFFER_BIT);
      });
    }
    return true;
  }

  private paperOverPasteboard(): Rgba {
    const paper = premultiplied(this.spec.artboard!.background);
    const under = premultiplied(this.spec.pasteboard);
    return paper.map((c, i) => c + under[i]! * (1 - paper[3])) as Rgba;
  }

  /** The paper's device pixels [left, bottom, right, top] within the frame, or null when its edges miss whole pixels. */
  private paperPixels(view: Matrix, width: number, height: number): [number, number, number, number] | null {
    if (view.b !== 0 || view.c !== 0) return null;
    const x0 = ((view.tx + 1) / 2) * this.width;
    const x1 = ((view.a * width + view.tx + 1) / 2) * this.width;
    const y0 = ((view.d * height + view.ty + 1) / 2) * this.height;
    const y1 = ((view.ty + 1) / 2) * this.height;
    const whole = (v: number) => Math.abs(v - Math.round(v)) < 1e-4;
    if (![x0, x1, y0, y1].every(whole)) return null;
    const left = Math.max(0, Math.round(Math.min(x0, x1)));
    const right = Math.min(this.width, Math.round(Math.max(x0, x1)));
    const bottom = Math.max(0, Math.round(Math.min(y0, y1)));
    const top = Math.min(this.height, Math.round(Math.max(y0, y1)));
    return [left, bottom, right, top];
  }

  /** The one colour of a frame the paper covers whole on whole pixels (every export's), else null. */
  private paperFillsFrame(): Rgba | null {
    const artboard = this.spec.artboard;
    if (!artboard) return null;
    const view = this.spec.pageView ? ndcMatrix(this.spec.pageView, this.width, this.height, this.ratio) : this.view;
    const box = this.paperPixels(view, artboard.width, artboard.height);
    return box && box[0] === 0 && box[1] === 0 && box[2] === this.width && box[3] === this.height ? this.paperOverPasteboard() : null;
  }

  /** Draws items [from, to), opening each effect group that starts on the way; answers the next group index. */
  private drawRange(target: Surface, from: number, to: number, groupIndex: number): number {
    let gi = groupIndex;
    let i = from;
    while (i < to) {
      const group = this.groups[gi];
      if (group && group.from < i) {
        gi++; // overlaps what is already drawn: not a group of this range
        continue;
      }
      if (group && group.from === i) {
        gi++;
        if (group.to > to || group.to <= group.from) continue;
        gi = this.drawGroup(target, group, gi);
        i = group.to;
        continue;
      }
      const item = this.spec.elements[i]!;
      if (runnable(item)) {
        // Plain strokes side by side under one placement go down in one draw.
        const nextGroup = this.groups[gi]?.from ?? Infinity;
        let j = i + 1;
        while (j < to && j < nextGroup && j - i < MAX_RUN && runnable(this.spec.elements[j]!) && sameMatrix(this.spec.elements[j]!.matrix, item.matrix)) j++;
        this.drawStrokeRun(target, this.spec.elements.slice(i, j), false);
        i = j;
        continue;
      }
      this.drawItem(target, item, false);
      i++;
    }
    while (this.groups[gi] && this.groups[gi]!.from < to) gi++;
    return gi;
  }

  private drawGroup(target: Surface, group: EffectGroup, groupIndex: number): number {
    const rect = this.groupRect(group);
    if (rect === 'nothing') {
      let next = groupIndex;
      while (this.groups[next] && this.groups[next]!.from < group.to) next++; // the groups inside it
      return next;
    }
    // A group's layer, passes and compositing stay inside what its drawing can reach.
    let next = groupIndex;
    this.within(rect, () => {
      const layer = this.pool.take();
      next = this.drawRange(layer, group.from, group.to, groupIndex);
      this.finishLayer(target, layer, group.effects, group.clip);
    });
    return next;
  }

  /**
   * The device pixels a group can change: its items' boxes, grown by the spread of every blur
   * and glow within it; null when that cannot be told, 'nothing' when it paints nothing.
   */
  private groupRect(group: EffectGroup): Rect | null | 'nothing' {
    let spread = 0;
    for (const g of this.groups) {
      if (g.from < group.from || g.to > group.to) continue;
      for (const e of g.effects) if (e.kind === 'blur' || e.kind === 'glow') spread += 1.5 * Math.max(0, e.x, e.y) * this.deviceScale + 2;
    }
    return this.itemsRect(this.spec.elements.slice(Math.max(0, group.from), Math.max(0, group.to)), spread);
  }

  /** Where changing these items can change pixels, as a few boxes apart; null when that cannot be told. */
  private changedPlaces(items: readonly RenderItem[]): Rect[] | null | 'nothing' {
    const rects: Rect[] = [];
    for (const item of items) {
      const rect = this.itemsRect([item], 0);
      if (rect === null) return null;
      if (rect !== 'nothing') rects.push(rect);
    }
    return rects.length > 0 ? placesToRedraw(rects) : 'nothing';
  }

  /**
   * The device pixels that drawing these items can change, grown by `spread`. A layer's every
   * item is looked at on every full redraw, so this allocates nothing per item: items side by
   * side share a placement, composed once for the run.
   */
  private itemsRect(items: readonly RenderItem[], spread: number): Rect | null | 'nothing' {
    const { width, height } = this;
    let minX = Infinity;
    let minY = Infinity;
    let maxX = -Infinity;
    let maxY = -Infinity;
    let matrix: Matrix | null = null;
    let m = IDENTITY;
    for (const item of items) {
      const box = paintBox(item.element);
      if (!box) continue;
      if (item.matrix !== matrix) {
        matrix = item.matrix;
        m = multiply(this.view, matrix);
      }
      // The box's corners through the placement, then clip space to pixels, as deviceBounds does.
      let x0 = Infinity;
      let y0 = Infinity;
      let x1 = -Infinity;
      let y1 = -Infinity;
      for (let corner = 0; corner < 4; corner++) {
        const x = corner & 1 ? box[2] : box[0];
        const y = corner & 2 ? box[3] : box[1];
        const px = m.a * x + m.c * y + m.tx;
        const py = m.b * x + m.d * y + m.ty;
        x0 = Math.min(x0, px);
        y0 = Math.min(y0, py);
        x1 = Math.max(x1, px);
        y1 = Math.max(y1, py);
      }
      x0 = ((x0 + 1) / 2) * width;
      y0 = ((y0 + 1) / 2) * height;
      x1 = ((x1 + 1) / 2) * width;
      y1 = ((y1 + 1) / 2) * height;
      if (!Number.isFinite(x0) || !Number.isFinite(y0) || !Number.isFinite(x1) || !Number.isFinite(y1)) return null;
      minX = Math.min(minX, x0);
      minY = Math.min(minY, y0);
      maxX = Math.max(maxX, x1);
      maxY = Math.max(maxY, y1);
    }
    if (minX > maxX) return 'nothing';
    return toRect([minX, minY, maxX, maxY], 3 + spread, width, height);
  }

  /** Runs a layer's effects, masks it and puts it onto the target; gives the layer back. */
  private finishLayer(target: Surface, layer: Surface, effects: readonly Effect[], clip: GroupClip | undefined): void {
    const owned: Surface[] = [];
    const result = this.compositor.applyEffects(layer.texture, effects, owned);
    let mask: Surface | null = null;
    if (clip) {
      mask = this.pool.take();
      this.drawMask(mask, clip);
    }
    this.compositor.pass(target, this.gpu.layer, result, { mask: mask ? { texture: mask.texture, outside: !!clip?.outside } : null, clipped: true }, true);
    if (mask) this.pool.give(mask);
    for (const t of owned) this.pool.give(t);
    this.pool.give(layer);
  }

  /** The coverage of the clipping items, only those of the listed colours when a list is given. */
  private drawMask(mask: Surface, clip: GroupClip): void {
    const colours = clip.colours ? new Set(clip.colours.map((c) => c.toLowerCase())) : null;
    const items = this.spec.elements.slice(Math.max(0, clip.from), Math.max(0, clip.to)).filter((item) => {
      const element = item.element;
      if (!colours) return true;
      return (element.type === 'stroke' || element.type === 'shape') && colours.has(element.style.color.toLowerCase());
    });
    this.drawList(mask, items, true);
  }

  /** Items without groups (onion skins, masks): plain strokes still go down in runs. */
  private drawList(target: Surface, items: readonly RenderItem[], coverage: boolean): void {
    let i = 0;
    while (i < items.length) {
      const item = items[i]!;
      if (!runnable(item)) {
        this.drawItem(target, item, coverage);
        i++;
        continue;
      }
      let j = i + 1;
      while (j < items.length && j - i < MAX_RUN && runnable(items[j]!) && sameMatrix(items[j]!.matrix, item.matrix)) j++;
      this.drawStrokeRun(target, items.slice(i, j), coverage);
      i = j;
    }
  }


  private useSolid(item: Matrix, colour: readonly number[]): void {
    this.gpu.solid
      .use()
      .matrix('uView', this.view)
      .matrix('uItem', item)
      .matrix('uClip', this.clip ?? IDENTITY)
      .int('uClipOn', this.clip ? 1 : 0)
      .vec4('uColor', colour);
  }

  /** One element; `coverage` draws it fully opaque (for masks). */
  private drawItem(target: Surface, item: RenderItem, coverage: boolean): void {
    const element: Element = item.element;
    target.bind();
    switch (element.type) {
      case 'stroke':
        if (element.style.brush && !item.outline) this.drawBrushStroke(target, item, element, coverage);
        else this.drawStrokeRun(target, [item], coverage);
        break;
      case 'shape': {
        if (item.outline) {
          this.drawStrokeRun(target, [item], coverage);
          break;
        }
        const [r, g, b, a] = parseColour(element.style.color);
        const colour = premultiplied([r, g, b, coverage ? 1 : a]);
        this.drawShape(target, element, item.matrix, colour);
        break;
      }
      case 'image': {
        const picture = this.spec.images?.[element.imageId];
        const texture = picture ? this.gpu.pictures.picture(picture) : null;
        if (texture) this.drawPicture(multiply(item.matrix, element.transform), element.width, element.height, texture, true);
        break;
      }
      case 'tile': {
        const texture = this.gpu.pictures.tile(element.data);
        const cell: Matrix = { a: 1, b: 0, c: 0, d: 1, tx: element.x * TILE_SIZE, ty: element.y * TILE_SIZE };
        if (texture) this.drawPicture(multiply(item.matrix, multiply(element.transform ?? IDENTITY, cell)), TILE_SIZE, TILE_SIZE, texture);
        break;
      }
      case 'instance':
        break; // the render list holds placed symbols' own elements instead
    }
  }

  private level(matrix: Matrix): number {
    return detailLevel(matrixScale(matrix) * this.deviceScale);
  }

  private boilBeat(stroke: Stroke): number | null {
    return this.beat !== null && (stroke.style.boil ?? 0) > 0 ? this.beat : null;
  }

  /**
   * Plain strokes (and outlines) under one placement, a few hundred to a draw: an edit to one
   * stroke rebuilds only its own chunk's vertex buffer.
   */
  private drawStrokeRun(target: Surface, items: readonly RenderItem[], coverage: boolean): void {
    for (let i = 0; i < items.length; i += RUN_CHUNK) this.drawStrokeChunk(target, items.slice(i, i + RUN_CHUNK), coverage);
  }

  private drawStrokeChunk(target: Surface, items: readonly RenderItem[], coverage: boolean): void {
    if (items.length === 0) return;
    const held = this.clipPixels;
    const triangles = held ? this.within(held, () => this.drawStrokeBatch(target, items, coverage, false)) : this.drawStrokeBatch(target, items, coverage, this.clip !== null);
    this.gpu.drew(triangles);
  }

  /** The chunk's strokes, with the clip box tested per pixel when `clipTest`; answers the triangles drawn. */
  private drawStrokeBatch(target: Surface, items: readonly RenderItem[], coverage: boolean, clipTest: boolean): number {
    const gl = this.gl;
    const meshes = this.gpu.meshes;
    const matrix = items[0]!.matrix;
    const level = this.level(matrix);
    const place = multiply(this.view, matrix);
    const pixelsPerUnit = similarityScale(place, this.width, this.height);
    const squash = pixelsPerUnit > 0 ? 0 : squashSteps(place, this.width, this.height);
    const names: string[] = [];
    for (const item of items) {
      const element = item.element as Stroke | Shape;
      const beat = element.type === 'stroke' ? this.boilBeat(element) : null;
      names.push(`${meshes.nameOf(element)}${item.outline ? 'o' : ''}${beat !== null ? `@${beat}` : ''}`);
    }
    const key = `r${level}${squash > 0 ? `q${squash}` : ''}${coverage ? 'c' : ''}|${names.join(',')}`;
    const batch = meshes.strokeRun(key, () =>
      items.map((item) => {
        const element = item.element as Stroke | Shape;
        const beat = element.type === 'stroke' ? this.boilBeat(element) : null;
        const [r, g, b, a] = parseColour(element.style.color);
        const mesh = item.outline || element.type === 'shape' ? meshes.outlineMesh(element, level, beat, squash) : meshes.strokeMesh(element, level, beat, squash);
        return { mesh, colour: premultiplied([r, g, b, coverage ? 1 : a]) };
      }),
    );
    target.bind();
    const use = (depthByCoverage: boolean) =>
      this.gpu
        .strokes({ depthByCoverage, keeps: pixelsPerUnit > 0, clip: clipTest })
        .use()
        .matrix('uPlace', place)
        .matrix('uWindowClip', this.windowClip)
        .float('uPixelsPerUnit', pixelsPerUnit);
    if (batch.seeThrough.length === 0) {
      use(false);
      batch.drawStrokes(0, batch.strokes);
      return batch.count / 3;
    }
    // A see-through stroke first lays down its depths alone, then paints the pixels of its
    // fullest coverage, each once; the opaque ones between go down as they are.
    const { base, step } = target.attachDepth().reserveLayers(batch.strokes);
    let from = 0;
    for (const k of batch.seeThrough) {
      use(false);
      batch.drawStrokes(from, k);
      const mark = target.attachDepth().nextMark(); // before the state below: making room clears the stencil
      use(true).float('uDepthBase', base).float('uDepthStep', step).float('uLevelStep', step / COVERAGE_LEVELS);
      gl.enable(gl.DEPTH_TEST);
      gl.depthFunc(gl.LESS);
      gl.depthMask(true);
      gl.colorMask(false, false, false, false);
      batch.drawStrokes(k, k + 1);
      gl.colorMask(true, true, true, true);
      gl.depthFunc(gl.EQUAL);
      gl.depthMask(false);
      gl.enable(gl.STENCIL_TEST);
      gl.stencilMask(MARK_BITS);
      gl.stencilFunc(gl.NOTEQUAL, mark, MARK_BITS);
      gl.stencilOp(gl.KEEP, gl.KEEP, gl.REPLACE);
      batch.drawStrokes(k, k + 1);
      gl.disable(gl.STENCIL_TEST);
      gl.stencilMask(0xff);
      gl.depthMask(true);
      gl.disable(gl.DEPTH_TEST);
      from = k + 1;
    }
    use(false);
    batch.drawStrokes(from, batch.strokes);
    return batch.count / 3;
  }

  /**
   * An even-odd fill with smoothed edges. The fans leave the inside bit set where a pixel's
   * centre lies inside; the strips across the edges then paint the pixels within half a pixel
   * of an edge by their distance from it, inside and out, marking each so it is painted once;
   * the fill paints the rest of the inside. Every bit is left clear for the next shape.
   */
  private drawShape(target: Surface, shape: Shape, matrix: Matrix, colour: readonly number[]): void {
    const gl = this.gl;
    target.attachDepth(); // for the stencil
    const mesh = this.gpu.meshes.shape(shape);
    const INSIDE = 0x80;
    const PAINTED = 0x40;
    gl.enable(gl.STENCIL_TEST);
    this.useSolid(matrix, colour);
    gl.stencilMask(INSIDE);
    gl.colorMask(false, false, false, false);
    gl.stencilFunc(gl.ALWAYS, 0, 0xff);
    gl.stencilOp(gl.KEEP, gl.KEEP, gl.INVERT);
    mesh.fans.draw();
    gl.colorMask(true, true, true, true);
    const edges = this.gpu.shapeEdges
      .use()
      .matrix('uView', this.view)
      .matrix('uItem', matrix)
      .matrix('uClip', this.clip ?? IDENTITY)
      .int('uClipOn', this.clip ? 1 : 0)
      .float('uFringe', 1 / Math.max(1e-9, matrixScale(matrix) * this.deviceScale))
      .vec4('uColor', colour);
    gl.stencilMask(PAINTED);
    gl.stencilOp(gl.KEEP, gl.KEEP, gl.INVERT);
    for (const inside of [true, false]) {
      gl.stencilFunc(gl.EQUAL, inside ? INSIDE : 0, INSIDE | PAINTED);
      edges.int('uInside', inside ? 1 : 0);
      mesh.drawEdges();
    }
    this.useSolid(matrix, colour);
    gl.stencilMask(0xff);
    gl.stencilFunc(gl.EQUAL, INSIDE, INSIDE | PAINTED);
    gl.stencilOp(gl.KEEP, gl.KEEP, gl.ZERO);
    mesh.fans.draw();
    // What is left set lies on the strips.
    gl.colorMask(false, false, false, false);
    gl.stencilMask(INSIDE | PAINTED);
    gl.stencilFunc(gl.ALWAYS, 0, 0xff);
    gl.stencilOp(gl.ZERO, gl.ZERO, gl.ZERO);
    mesh.drawEdges();
    gl.colorMask(true, true, true, true);
    gl.stencilMask(0xff);
    gl.disable(gl.STENCIL_TEST);
  }

  /** `smooth` covers the edge pixels as far as they lie inside; tiles meet edge to edge and keep theirs hard. */
  private drawPicture(matrix: Matrix, width: number, height: number, texture: WebGLTexture, smooth = false): void {
    bindTexture(this.gl, 0, texture);
    // A device pixel along each of the element's axes, in its units.
    const m = multiply(this.view, matrix);
    const pixels = (x: number, y: number) => Math.hypot((x * this.width) / 2, (y * this.height) / 2);
    const across = pixels(m.a, m.b);
    const down = pixels(m.c, m.d);
    const pad = smooth && across > 0 && down > 0 && Number.isFinite(across + down) ? [1 / across, 1 / down] : [0, 0];
    this.gpu.picture
      .use()
      .matrix('uView', this.view)
      .matrix('uItem', matrix)
      .matrix('uClip', this.clip ?? IDENTITY)
      .int('uClipOn', this.clip ? 1 : 0)
      .vec2('uPad', pad[0]!, pad[1]!)
      .vec2('uSize', width, height)
      .int('uTexture', 0)
      .float('uAlpha', 1);
    this.gpu.unit.draw();
  }



  /** The dabs go down on a layer of their own, which then goes onto the picture with the paper's grain. */
  private drawBrushStroke(target: Surface, item: RenderItem, stroke: Stroke, coverage: boolean): void {
    const gl = this.gl;
    const brush = stroke.style.brush!;
    const def = brush.def;
    const dabs = this.gpu.meshes.dabs(stroke, this.boilBeat(stroke));
    if (!dabs.box) return;
    const rect = toRect(deviceBounds(multiply(this.view, item.matrix), dabs.box, this.width, this.height), 2, this.width, this.height);
    if (rect === 'nothing') return;
    const [r, g, b, a] = parseColour(stroke.style.color);
    // Uploading a texture binds it, so every texture is fetched before any is bound for drawing.
    const tip = def.tip ? this.gpu.brushTexture('tip', def.tip) : null;
    const grain = def.grain;
    const paperName = grain?.paper ?? 'fine';
    const paper = grain ? this.gpu.brushTexture('paper', paperName) : null;

    this.within(rect, () => {
      const scratch = this.pool.take();
      scratch.bind();
      bindTexture(this.gl, 0, tip);
      this.gpu.dab
        .use()
        .matrix('uView', this.view)
        .matrix('uItem', item.matrix)
        .float('uRoundness', def.roundness)
        .int('uTip', 0)
        .int('uHasTip', tip ? 1 : 0)
        .float('uHardness', Math.max(0, Math.min(1, stroke.style.hardness ?? def.hardness)))
        .vec3('uColour', r, g, b);
      // Without build-up a pixel keeps its strongest dab, so a stroke's density is its flow;
      // with it, dabs pile up where they overlap.
      if (def.buildUp) gl.blendFunc(gl.ONE, gl.ONE_MINUS_SRC_ALPHA);
      else gl.blendEquation(gl.MAX);
      dabs.draw();
      gl.blendEquation(gl.FUNC_ADD);
      gl.blendFunc(gl.ONE, gl.ONE_MINUS_SRC_ALPHA);

      target.bind();
      bindTexture(this.gl, 0, scratch.texture);
      bindTexture(this.gl, 1, paper);
      const [pw, ph] = this.gpu.paperSize(paperName);
      const scale = grain && grain.scale > 0 ? grain.scale : 1;
      this.gpu.brush
        .use()
        .matrix('uNdcToDoc', this.ndcToDoc)
        .matrix('uClip', this.clip ?? IDENTITY)
        .int('uClipOn', this.clip ? 1 : 0)
        .int('uDabs', 0)
        .int('uPaper', 1)
        .int('uHasPaper', paper ? 1 : 0)
        .int('uGrainMode', grain?.mode === 'height' ? 1 : 0)
        .float('uGrainDepth', Math.max(0, Math.min(1, grain?.depth ?? 0)))
        .vec2('uGrainSize', pw * scale, ph * scale)
        .float('uOpacity', coverage ? 1 : Math.max(0, Math.min(1, def.opacity)) * a)
        .float('uWetEdges', Math.max(0, Math.min(1, def.wetEdges ?? 0)))
        .vec2('uTexel', 1 / this.width, 1 / this.height);
      this.gpu.screen.draw();
      this.pool.give(scratch);
    });
  }
}
