// The schema of a drawing's file. Walks the parsed JSON record by record in a fixed order, tests
// every member the program relies on, makes the few repairs older files need, and puts the bulk
// arrays back in place of their markers. The first fault ends the walk, named by its place.
import { EASINGS, EFFECT_KINDS, LAYER_KINDS, LOOP_MODES, MOUTHS, PAPERS, TIPS, type Document } from '../model/types';
import { damaged } from './fileError';

export type SamplesLookup = (n: number) => Float32Array | undefined;
export type BytesLookup = (n: number) => Uint8Array | undefined;

/**
 * Where the bulk arrays come from: a file's markers, looked up in its entries, or the typed
 * arrays a document already holds in memory (a drawing or a command from a peer).
 */
interface ArraySource {
  samples(value: unknown, path: string): Float32Array;
  bytes(value: unknown, path: string): Uint8Array;
}

type Obj = Record<string, unknown>;

export const MATRIX_KEYS = ['a', 'b', 'c', 'd', 'tx', 'ty'] as const;
export const BRUSH_NUMBERS = [
  'hardness',
  'roundness',
  'angle',
  'followStroke',
  'spacing',
  'flow',
  'flowMin',
  'opacity',
  'scatter',
  'sizeJitter',
  'angleJitter',
] as const;
const MOUTH_LETTERS: ReadonlySet<string> = new Set(MOUTHS);
const GRAIN_MODES: ReadonlySet<string> = new Set(['multiply', 'height']);
const OLD_STYLE = ['tip', 'stamp', 'tilt'] as const;

const has = (record: Obj, name: string): boolean => Object.hasOwn(record, name);
const get = (record: Obj, name: string): unknown => (has(record, name) ? record[name] : undefined);

function isObject(value: unknown): value is Obj {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function needObject(value: unknown, path: string): Obj {
  if (!isObject(value)) throw damaged(path);
  return value;
}

function needArray(value: unknown, path: string): unknown[] {
  if (!Array.isArray(value)) throw damaged(path);
  return value;
}

function isInteger(value: unknown, min: number): value is number {
  return typeof value === 'number' && Number.isInteger(value) && value >= min;
}

function needInteger(record: Obj, name: string, path: string, min: number): number {
  const value = get(record, name);
  if (!isInteger(value, min)) throw damaged(`${path}.${name}`);
  return value;
}

function needNumber(record: Obj, name: string, path: string, optional = false): void {
  if (optional && !has(record, name)) return;
  const value = get(record, name);
  if (typeof value !== 'number' || !Number.isFinite(value)) throw damaged(`${path}.${name}`);
}

function needString(record: Obj, name: string, path: string, optional = false): void {
  if (optional && !has(record, name)) return;
  if (typeof get(record, name) !== 'string') throw damaged(`${path}.${name}`);
}

function needBoolean(record: Obj, name: string, path: string, optional = false): void {
  if (optional && !has(record, name)) return;
  if (typeof get(record, name) !== 'boolean') throw damaged(`${path}.${name}`);
}

function needOneOf(record: Obj, name: string, path: string, allowed: readonly string[], optional = false): void {
  if (optional && !has(record, name)) return;
  const value = get(record, name);
  if (typeof value !== 'string' || !allowed.includes(value)) throw damaged(`${path}.${name}`);
}

function isPair(value: unknown): boolean {
  return Array.isArray(value) && value.length === 2 && value.every((n) => typeof n === 'number' && Number.isFinite(n));
}

function needPair(record: Obj, name: string, path: string, optional = false): void {
  if (optional && !has(record, name)) return;
  if (!isPair(get(record, name))) throw damaged(`${path}.${name}`);
}

export type { Walk as RecordChecks };

class Walk {
  /** Layer ids of every timeline walked so far. */
  readonly layerIds = new Set<string>();
  readonly instances: { element: Obj; path: string }[] = [];
  readonly spanSounds: { sound: Obj; path: string }[] = [];
  readonly imageElements: { element: Obj; path: string }[] = [];

  /**
   * `repair` makes the repairs older files need; without it what would need one is a fault, for
   * a value that is not ours to change.
   */
  constructor(
    private readonly arrays: ArraySource,
    private readonly repair: boolean,
  ) {}

  samplesMarker(value: unknown, path: string): Float32Array {
    return this.arrays.samples(value, path);
  }

  bytesMarker(value: unknown, path: string): Uint8Array {
    return this.arrays.bytes(value, path);
  }

  /** Makes a repair, or reports the place that would need it. */
  private repaired(path: string, make: () => void): void {
    if (!this.repair) throw damaged(path);
    make();
  }

  matrix(record: Obj, name: string, path: string, optional = false): void {
    if (optional && !has(record, name)) return;
    const matrix = needObject(get(record, name), `${path}.${name}`);
    for (const key of MATRIX_KEYS) needNumber(matrix, key, `${path}.${name}`);
  }

  tint(record: Obj, name: string, path: string, optional = false): void {
    if (optional && !has(record, name)) return;
    const tint = needObject(get(record, name), `${path}.${name}`);
    needString(tint, 'color', `${path}.${name}`);
    needNumber(tint, 'amount', `${path}.${name}`);
  }

  effects(record: Obj, name: string, path: string, optional = true): void {
    if (optional && !has(record, name)) return;
    const list = `${path}.${name}`;
    needArray(get(record, name), list).forEach((item, i) => {
      const p = `${list} ${i}`;
      const effect = needObject(item, p);
      needOneOf(effect, 'kind', p, EFFECT_KINDS);
      switch (effect.kind) {
        case 'opacity':
          needNumber(effect, 'amount', p);
          break;
        case 'tint':
          needString(effect, 'color', p);
          needNumber(effect, 'amount', p);
          break;
        case 'blur':
          needNumber(effect, 'x', p);
          needNumber(effect, 'y', p);
          break;
        case 'glow':
          needString(effect, 'color', p);
          for (const key of ['x', 'y', 'strength']) needNumber(effect, key, p);
          needBoolean(effect, 'inner', p);
          needBoolean(effect, 'knockout', p);
          break;
        case 'grain':
          needNumber(effect, 'amount', p);
          needNumber(effect, 'scale', p);
          needBoolean(effect, 'moving', p);
          break;
      }
    });
  }

  tween(tween: Obj, p: string): void {
    needPair(tween, 'pivot', p);
    needOneOf(tween, 'easing', p, EASINGS);
    needNumber(tween, 'ease', p);
    needNumber(tween, 'spins', p);
    needBoolean(tween, 'orient', p);
    const keys = needArray(get(tween, 'keys'), `${p}.keys`);
    if (keys.length === 0) throw damaged(`${p}.keys`);
    let previous = -1;
    keys.forEach((item, r) => {
      const kp = `${p} key ${r}`;
      const key = needObject(item, kp);
      const at = get(key, 'at');
      if (!isInteger(at, 0) || (r === 0 ? at !== 0 : at <= previous)) throw damaged(`${kp}.at`);
      previous = at;
      if (has(key, 'position')) {
        const position = needObject(key.position, `${kp}.position`);
        needNumber(position, 'x', `${kp}.position`);
        needNumber(position, 'y', `${kp}.position`);
        needPair(position, 'in', `${kp}.position`, true);
        needPair(position, 'out', `${kp}.position`, true);
      }
      if (has(key, 'scale')) {
        const scale = needObject(key.scale, `${kp}.scale`);
        needNumber(scale, 'x', `${kp}.scale`);
        needNumber(scale, 'y', `${kp}.scale`);
      }
      needNumber(key, 'rotation', kp, true);
      needNumber(key, 'skew', kp, true);
      needNumber(key, 'alpha', kp, true);
      this.tint(key, 'tint', kp, true);
      this.effects(key, 'effects', kp);
    });
  }

  camera(camera: Obj, p: string): void {
    for (const key of ['x', 'y', 'zoom', 'rotation', 'ease']) needNumber(camera, key, p);
    needPair(camera, 'in', p, true);
    needPair(camera, 'out', p, true);
    needOneOf(camera, 'easing', p, EASINGS);
    needBoolean(camera, 'cut', p, true);
  }

  brush(brush: Obj, p: string): void {
    needNumber(brush, 'seed', p);
    const dp = `${p}.def`;
    const def = needObject(get(brush, 'def'), dp);
    needString(def, 'name', dp);
    for (const key of BRUSH_NUMBERS) needNumber(def, key, dp);
    needBoolean(def, 'followTilt', dp);
    needBoolean(def, 'buildUp', dp);
    needOneOf(def, 'tip', dp, TIPS, true);
    for (const key of ['flowCurve', 'hueJitter', 'saturationJitter', 'valueJitter', 'wetEdges']) needNumber(def, key, dp, true);
    if (has(def, 'grain')) {
      const gp = `${dp}.grain`;
      const grain = needObject(def.grain, gp);
      const mode = get(grain, 'mode');
      if (typeof mode !== 'string' || !GRAIN_MODES.has(mode)) throw damaged(`${gp}.mode`);
      needNumber(grain, 'depth', gp);
      needNumber(grain, 'scale', gp);
      needOneOf(grain, 'paper', gp, PAPERS, true);
    }
  }

  element(value: unknown, e: string): void {
    const element = needObject(value, e);
    needString(element, 'id', e);
    const type = get(element, 'type');
    if (type === 'instance') {
      needString(element, 'symbolId', e);
      this.instances.push({ element, path: e });
      this.effects(element, 'effects', e);
      this.matrix(element, 'transform', e);
      needOneOf(element, 'loop', e, LOOP_MODES);
      needInteger(element, 'firstFrame', e, 0);
      if (has(element, 'lastFrame')) needInteger(element, 'lastFrame', e, 0);
      needNumber(element, 'alpha', e, true);
      this.tint(element, 'tint', e, true);
      return;
    }
    if (type === 'tile') {
      needInteger(element, 'x', e, -Infinity);
      needInteger(element, 'y', e, -Infinity);
      const data = this.bytesMarker(get(element, 'data'), `${e}.data`);
      if (element.data !== data) element.data = data;
      this.matrix(element, 'transform', e, true);
      return;
    }
    if (type === 'image') {
      needString(element, 'imageId', e);
      this.imageElements.push({ element, path: e });
      needInteger(element, 'width', e, 1);
      needInteger(element, 'height', e, 1);
      this.matrix(element, 'transform', e);
      return;
    }
    const sp = `${e}.style`;
    const style = needObject(get(element, 'style'), sp);
    needString(style, 'color', sp);
    if (type === 'stroke') {
      const points = this.samplesMarker(get(element, 'points'), `${e}.points`);
      if (element.points !== points) element.points = points;
      needNumber(style, 'widthScale', sp);
      // Members of an older brush model, now carried by the brush definition.
      for (const old of OLD_STYLE) if (has(style, old)) this.repaired(`${sp}.${old}`, () => delete style[old]);
      needNumber(style, 'boil', sp, true);
      needNumber(style, 'hardness', sp, true);
      this.effects(style, 'effects', sp);
      if (has(element, 'pen')) {
        const pen = this.samplesMarker(element.pen, `${e}.pen`);
        if (points.length % 4 !== 0 || pen.length !== (points.length / 4) * 3) throw damaged(`${e}.pen`);
        if (element.pen !== pen) element.pen = pen;
      }
      needPair(element, 'phase', e, true);
      if (has(style, 'brush')) this.brush(needObject(style.brush, `${sp}.brush`), `${sp}.brush`);
      return;
    }
    if (type === 'shape') {
      const rings = needArray(get(element, 'rings'), `${e}.rings`);
      rings.forEach((ring, r) => {
        const rp = `${e}.rings[${r}]`;
        const array = this.samplesMarker(ring, rp);
        if (array.length < 6 || array.length % 2 !== 0) throw damaged(rp);
        if (rings[r] !== array) rings[r] = array;
      });
      return;
    }
    throw damaged(`${e}.type`);
  }

  span(value: unknown, s: string, runningEnd: number): number {
    const span = needObject(value, s);
    const start = get(span, 'start');
    if (!isInteger(start, 0) || start !== runningEnd) throw damaged(`${s}.start`);
    const duration = needInteger(span, 'duration', s, 1);
    needString(span, 'label', s, true);
    if (has(span, 'sound')) {
      const sound = needObject(span.sound, `${s}.sound`);
      this.spanSounds.push({ sound, path: `${s}.sound` });
      needInteger(sound, 'offset', `${s}.sound`, 0);
    }
    if (has(span, 'tween')) this.tween(needObject(span.tween, `${s}.tween`), `${s}.tween`);
    if (has(span, 'camera')) this.camera(needObject(span.camera, `${s}.camera`), `${s}.camera`);
    this.effects(span, 'effects', s);
    needArray(get(span, 'elements'), `${s}.elements`).forEach((element, k) => this.element(element, `${s} element ${k}`));
    return start + duration;
  }

  /** A span list, contiguous from frame 0. */
  spans(value: unknown, l: string): void {
    let end = 0;
    needArray(value, `${l}.spans`).forEach((span, j) => {
      end = this.span(span, `${l} span ${j}`, end);
    });
  }

  /**
   * A layer. Within a timeline `list` holds the ids met before it there and collects its clip
   * for the end of the timeline; a layer on its own is judged without its neighbours.
   */
  layer(item: unknown, l: string, list?: { own: Set<string>; clips: { clip: Obj; path: string }[] }, withSpans = true): void {
    const layer = needObject(item, l);
    needString(layer, 'id', l);
    const id = layer.id as string;
    if (list) {
      if (this.layerIds.has(id)) throw damaged(`${l}.id`);
      this.layerIds.add(id);
    }
    needString(layer, 'name', l);
    if (get(layer, 'kind') === 'mask') this.repaired(`${l}.kind`, () => (layer.kind = 'line'));
    needOneOf(layer, 'kind', l, LAYER_KINDS);
    if (has(layer, 'clip')) {
      const cp = `${l}.clip`;
      const clip = needObject(layer.clip, cp);
      needString(clip, 'layerId', cp);
      if (has(clip, 'colours')) {
        needArray(clip.colours, `${cp}.colours`).forEach((colour, c) => {
          if (typeof colour !== 'string') throw damaged(`${cp}.colours ${c}`);
        });
      }
      needBoolean(clip, 'outside', cp, true);
      list?.clips.push({ clip, path: cp });
    }
    if (has(layer, 'parentId')) {
      const parent = layer.parentId;
      if (typeof parent !== 'string' || (list && !list.own.has(parent))) throw damaged(`${l}.parentId`);
    }
    list?.own.add(id);
    needBoolean(layer, 'visible', l);
    needBoolean(layer, 'locked', l);
    needBoolean(layer, 'outline', l);
    needBoolean(layer, 'collapsed', l, true);
    needBoolean(layer, 'frozen', l, true);
    needString(layer, 'tag', l);
    if (withSpans) this.spans(get(layer, 'spans'), l);
  }

  timeline(value: unknown, t: string): void {
    const timeline = needObject(value, t);
    const layers = needArray(get(timeline, 'layers'), `${t}.layers`);
    const list = { own: new Set<string>(), clips: [] as { clip: Obj; path: string }[] };
    layers.forEach((item, i) => this.layer(item, `${t} layer ${i}`, list));
    for (const { clip, path } of list.clips) if (!list.own.has(clip.layerId as string)) throw damaged(`${path}.layerId`);
  }

  symbol(key: string, item: unknown): void {
    const p = `symbol ${key}`;
    const symbol = this.symbolHead(key, item, p);
    this.timeline(get(symbol, 'timeline'), `${p}.timeline`);
    this.mouths(symbol, p);
  }

  /** A symbol's own members, its timeline aside. */
  symbolFields(key: string, item: unknown): void {
    const p = `symbol ${key}`;
    this.mouths(this.symbolHead(key, item, p), p);
  }

  private symbolHead(key: string, item: unknown, p: string): Obj {
    const symbol = needObject(item, p);
    needString(symbol, 'id', p);
    if (symbol.id !== key) throw damaged(`${p}.id`);
    needString(symbol, 'name', p);
    return symbol;
  }

  private mouths(symbol: Obj, p: string): void {
    if (!has(symbol, 'mouths')) return;
    const mouths = needObject(symbol.mouths, `${p}.mouths`);
    for (const letter of Object.keys(mouths)) {
      if (!MOUTH_LETTERS.has(letter)) throw damaged(`${p}.mouths.${letter}`);
      needInteger(mouths, letter, `${p}.mouths`, 0);
    }
  }

  sound(key: string, item: unknown): void {
    const p = `sound ${key}`;
    const sound = needObject(item, p);
    needString(sound, 'id', p);
    if (sound.id !== key) throw damaged(`${p}.id`);
    needString(sound, 'name', p);
    needString(sound, 'format', p);
    const data = this.bytesMarker(get(sound, 'data'), `${p}.data`);
    if (sound.data !== data) sound.data = data;
  }

  image(key: string, item: unknown): void {
    const p = `image ${key}`;
    const image = needObject(item, p);
    needString(image, 'id', p);
    if (image.id !== key) throw damaged(`${p}.id`);
    needString(image, 'name', p);
    needString(image, 'format', p);
    needInteger(image, 'width', p, 1);
    needInteger(image, 'height', p, 1);
    const data = this.bytesMarker(get(image, 'data'), `${p}.data`);
    if (image.data !== data) image.data = data;
  }

  settings(value: unknown, sp: string): void {
    const settings = needObject(value, sp);
    needInteger(settings, 'width', sp, 1);
    needInteger(settings, 'height', sp, 1);
    const fps = needObject(get(settings, 'fps'), `${sp}.fps`);
    needInteger(fps, 'num', `${sp}.fps`, 1);
    needInteger(fps, 'den', `${sp}.fps`, 1);
    needString(settings, 'background', sp);
  }

  mapMember(doc: Obj, name: string): Obj {
    if (!has(doc, name)) this.repaired(`document.${name}`, () => (doc[name] = {}));
    return needObject(doc[name], `document.${name}`);
  }

  document(value: unknown): Document {
    const doc = needObject(value, 'document');
    this.settings(get(doc, 'settings'), 'document.settings');
    this.timeline(get(doc, 'root'), 'root');

    const library = this.mapMember(doc, 'library');
    for (const [key, item] of Object.entries(library)) this.symbol(key, item);
    for (const { element, path } of this.instances) {
      const id = element.symbolId;
      if (typeof id !== 'string' || !has(library, id)) throw damaged(`${path}.symbolId`);
    }

    const sounds = this.mapMember(doc, 'sounds');
    for (const [key, item] of Object.entries(sounds)) this.sound(key, item);
    for (const { sound, path } of this.spanSounds) {
      const id = get(sound, 'id');
      if (typeof id !== 'string' || !has(sounds, id)) throw damaged(`${path}.id`);
    }

    const images = this.mapMember(doc, 'images');
    for (const [key, item] of Object.entries(images)) this.image(key, item);
    for (const { element, path } of this.imageElements) {
      const id = element.imageId;
      if (typeof id !== 'string' || !has(images, id)) throw damaged(`${path}.imageId`);
    }
    return doc as unknown as Document;
  }
}

function fileArrays(samples: SamplesLookup, bytes: BytesLookup): ArraySource {
  function marker<T>(value: unknown, path: string, key: '$samples' | '$bytes', lookup: (n: number) => T | undefined): T {
    if (!isObject(value)) throw damaged(path);
    const n = get(value, key);
    if (!isInteger(n, 0)) throw damaged(`${path}.${key}`);
    const found = Number.isSafeInteger(n) ? lookup(n) : undefined;
    if (found === undefined) throw damaged(path);
    return found;
  }
  return {
    samples: (value, path) => marker(value, path, '$samples', samples),
    bytes: (value, path) => marker(value, path, '$bytes', bytes),
  };
}

/**
 * Typed arrays a document holds in memory, each counted where it stands: a caller then makes sure
 * the value holds no typed array anywhere else (a file could not give it back as it was).
 */
export class HeldArrays implements ArraySource {
  /** How often each array stands in a place where the document keeps arrays. */
  readonly placed = new Map<ArrayBufferView, number>();

  private place<T extends ArrayBufferView>(value: T): T {
    this.placed.set(value, (this.placed.get(value) ?? 0) + 1);
    return value;
  }

  samples(value: unknown, path: string): Float32Array {
    if (!(value instanceof Float32Array)) throw damaged(path);
    return this.place(value);
  }

  bytes(value: unknown, path: string): Uint8Array {
    if (!(value instanceof Uint8Array)) throw damaged(path);
    return this.place(value);
  }
}

/** The checks of single records, for values that are not ours to repair (a peer's command). */
export function recordChecks(arrays: HeldArrays): Walk {
  return new Walk(arrays, false);
}

/**
 * Checks a document whose arrays are already typed arrays (a drawing from a peer, or a probe of
 * one). With `repair` the value is repaired in place as a file would be; without, what would
 * need a repair is a fault.
 */
export function validateHeld(value: unknown, arrays: HeldArrays, repair: boolean): Document {
  return new Walk(arrays, repair).document(value);
}

export function validateDocument(value: unknown, samples: SamplesLookup, bytes: BytesLookup): Document {
  return new Walk(fileArrays(samples, bytes), true).document(value);
}
