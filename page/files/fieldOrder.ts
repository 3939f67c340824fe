// The order in which a drawing's records write their members. Edits build records in whatever
// order their code happens to spread them, so the writer puts every member back in its record's
// field order first: the same drawing always writes the same text and numbers its arrays alike,
// whatever its edit history. Members no record names follow, in the order they came.
import { BRUSH_NUMBERS, MATRIX_KEYS } from './validate';

type RecordName = string;
type Child = RecordName | { readonly list: RecordName } | { readonly map: RecordName };
type Field = string | readonly [string, Child];

const list = (of: RecordName) => ({ list: of }) as const;
const map = (of: RecordName) => ({ map: of }) as const;

const EFFECTS: Field = ['effects', list('effect')];

const RECORDS: Readonly<Record<RecordName, readonly Field[]>> = {
  document: ['schema', ['settings', 'settings'], ['library', map('symbol')], ['sounds', map('sound')], ['images', map('picture')], ['root', 'timeline'], 'view'],
  settings: ['width', 'height', ['fps', 'fps'], 'background'],
  fps: ['num', 'den'],
  symbol: ['id', 'name', ['timeline', 'timeline'], 'scene', 'transition', 'mouths', 'view'],
  timeline: [['layers', list('layer')]],
  layer: ['id', 'name', 'kind', 'visible', 'locked', 'outline', 'tag', ['spans', list('span')], 'parentId', 'collapsed', 'frozen', ['clip', 'layerClip']],
  layerClip: ['layerId', 'colours', 'outside'],
  span: ['start', 'duration', ['elements', list('element')], 'label', ['sound', 'spanSound'], ['tween', 'tween'], ['camera', 'camera'], EFFECTS],
  spanSound: ['id', 'offset'],
  sound: ['id', 'name', 'format', 'data'],
  picture: ['id', 'name', 'format', 'width', 'height', 'data'],
  tween: ['pivot', 'easing', 'ease', 'spins', 'orient', ['keys', list('tweenKey')]],
  tweenKey: ['at', ['position', 'position'], ['scale', 'scale'], 'rotation', 'skew', 'alpha', ['tint', 'tint'], EFFECTS],
  position: ['x', 'y', 'in', 'out'],
  scale: ['x', 'y'],
  camera: ['x', 'y', 'zoom', 'rotation', 'ease', 'in', 'out', 'easing', 'cut'],
  tint: ['color', 'amount'],
  matrix: MATRIX_KEYS,
  style: ['color', 'widthScale', 'boil', 'hardness', EFFECTS, ['brush', 'strokeBrush']],
  strokeBrush: ['seed', ['def', 'brushDef']],
  brushDef: ['name', ...BRUSH_NUMBERS, 'followTilt', 'buildUp', 'tip', 'flowCurve', 'hueJitter', 'saturationJitter', 'valueJitter', 'wetEdges', ['grain', 'grain']],
  grain: ['mode', 'depth', 'scale', 'paper'],
  stroke: ['type', 'id', 'points', 'pen', ['style', 'style'], 'phase'],
  shape: ['type', 'id', 'rings', ['style', 'style']],
  instance: ['type', 'id', 'symbolId', ['transform', 'matrix'], 'loop', 'firstFrame', 'lastFrame', 'alpha', ['tint', 'tint'], EFFECTS],
  image: ['type', 'id', 'imageId', 'width', 'height', ['transform', 'matrix']],
  tile: ['type', 'id', 'x', 'y', 'data', ['transform', 'matrix']],
  opacityEffect: ['kind', 'amount'],
  tintEffect: ['kind', 'color', 'amount'],
  blurEffect: ['kind', 'x', 'y'],
  glowEffect: ['kind', 'color', 'x', 'y', 'strength', 'inner', 'knockout'],
  grainEffect: ['kind', 'amount', 'scale', 'moving'],
  // Chosen by the record's own `type` or `kind` member.
  element: [],
  effect: [],
};

const ELEMENTS: Readonly<Record<string, RecordName>> = { stroke: 'stroke', shape: 'shape', instance: 'instance', image: 'image', tile: 'tile' };
const EFFECT_RECORDS: Readonly<Record<string, RecordName>> = {
  opacity: 'opacityEffect',
  tint: 'tintEffect',
  blur: 'blurEffect',
  glow: 'glowEffect',
  grain: 'grainEffect',
};

type Obj = Record<string, unknown>;

/** Sets a member as data, so a member named "__proto__" stays a member (any other name is a
 *  plain member of the fresh record, and assigning it is cheaper). */
function put(record: Obj, key: string, value: unknown): void {
  if (key === '__proto__') Object.defineProperty(record, key, { value, enumerable: true, writable: true, configurable: true });
  else record[key] = value;
}

function isRecord(value: unknown): value is Obj {
  return typeof value === 'object' && value !== null && !Array.isArray(value) && !ArrayBuffer.isView(value);
}

function chosen(name: RecordName, record: Obj): RecordName | undefined {
  if (name === 'element') return typeof record.type === 'string' ? ELEMENTS[record.type] : undefined;
  if (name === 'effect') return typeof record.kind === 'string' ? EFFECT_RECORDS[record.kind] : undefined;
  return name;
}

function orderedChild(value: unknown, child: Child): unknown {
  if (typeof child === 'string') return orderedRecord(value, child);
  if ('list' in child) return Array.isArray(value) ? value.map((item) => orderedRecord(item, child.list)) : value;
  if (!isRecord(value)) return value;
  const out: Obj = {};
  for (const key of Object.keys(value)) put(out, key, orderedRecord(value[key], child.map));
  return out;
}

/** A copy of `value`, read as the record `name`, with its members in field order. */
export function orderedRecord(value: unknown, name: RecordName): unknown {
  if (!isRecord(value)) return value;
  const record = chosen(name, value);
  if (record === undefined) return value;
  const out: Obj = {};
  for (const field of RECORDS[record] ?? []) {
    const [key, child] = typeof field === 'string' ? [field, undefined] : field;
    if (!Object.hasOwn(value, key)) continue;
    put(out, key, child === undefined ? value[key] : orderedChild(value[key], child));
  }
  for (const key of Object.keys(value)) if (!Object.hasOwn(out, key)) put(out, key, value[key]);
  return out;
}

/** The drawing with every record's members in field order. */
export function orderedDocument(doc: unknown): unknown {
  return orderedRecord(doc, 'document');
}
