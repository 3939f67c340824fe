// What each command holds, field by field. A command's shape is read before it is applied: its
// fields are of their types and ranges, and every record it puts into the drawing passes the
// file validator's test of that record, so nothing that applies leaves a drawing that would not
// open again. What a record refers to (symbols, sounds, pictures, neighbouring layers) is the
// drawing's to judge after applying.
import { HeldArrays, recordChecks, type RecordChecks } from '../files/validate';
import type { Id } from '../model/types';
import { checkCount, checkFrame, malformedCommand } from './errors';

type Fields = Record<string, unknown>;

/** How deep batches may nest; deeper ones are refused before anything of them is used. */
export const MAX_BATCH_DEPTH = 16;

/**
 * The level of each record a command puts into a drawing where it lies deepest (in a symbol):
 * the document is level 1, the master's stored view 2, a symbol 3, a symbol's stored view 4, a
 * layer 6, an element 10.
 */
export const DEPTH = { settings: 2, masterView: 2, symbol: 3, sound: 3, image: 3, view: 4, layer: 6, spans: 7, span: 8, elements: 9, element: 10 } as const;

/** What a shape reads with: the validator's record tests, and where the command's records land. */
export class ShapeReader {
  readonly arrays = new HeldArrays();
  readonly records: RecordChecks = recordChecks(this.arrays);
  /** Values the command puts into the drawing, with the level each lands at. */
  readonly landing: { value: unknown; depth: number; path: string }[] = [];
  batchDepth = 0;

  lands(value: unknown, depth: number, path: string): void {
    this.landing.push({ value, depth, path });
  }
}

export type Shape = (command: Fields, read: ShapeReader, path: string) => void;

export const isFields = (value: unknown): value is Fields => typeof value === 'object' && value !== null && !Array.isArray(value);
const isText = (value: unknown): value is string => typeof value === 'string';

function need(ok: boolean): void {
  if (!ok) throw malformedCommand();
}

const textField = (c: Fields, name: string) => need(isText(c[name]));
const optional = (c: Fields, name: string, ok: (value: unknown) => boolean) => need(!Object.hasOwn(c, name) || ok(c[name]));
/** A timeline: null (or absent, for the commands that allow it) is the master's. */
const timelineField = (c: Fields, name: string, absent = false) =>
  need(c[name] === null || isText(c[name]) || (absent && c[name] === undefined));

export const onLayer: Shape = (c) => textField(c, 'layerId');
export const atFrame: Shape = (c) => {
  textField(c, 'layerId');
  checkFrame(c.frame);
};
export const framesAt: Shape = (c) => {
  textField(c, 'layerId');
  checkFrame(c.frame);
  checkCount(c.count);
};
export const toggle =
  (name: string): Shape =>
  (c) => {
    textField(c, 'layerId');
    need(typeof c[name] === 'boolean');
  };

export const addElementShape: Shape = (c, read, path) => {
  atFrame(c, read, path);
  read.records.element(c.element, `${path}.element`);
  read.lands(c.element, DEPTH.element, `${path}.element`);
};

export const replaceElementsShape: Shape = (c, read, path) => {
  atFrame(c, read, path);
  need(Array.isArray(c.elements));
  (c.elements as unknown[]).forEach((element, k) => read.records.element(element, `${path} element ${k}`));
  read.lands(c.elements, DEPTH.elements, `${path}.elements`);
};

export const addSoundShape: Shape = (c, read) => {
  need(isFields(c.sound) && isText(c.sound.id));
  const sound = c.sound as Fields;
  read.records.sound(sound.id as Id, sound);
  read.lands(sound, DEPTH.sound, `sound ${sound.id as Id}`);
};

export const setSoundShape: Shape = (c, read, path) => {
  atFrame(c, read, path);
  need(c.soundId === null || isText(c.soundId));
  optional(c, 'length', (n) => typeof n === 'number' && Number.isSafeInteger(n) && n >= 0);
};

export const setSceneViewShape: Shape = (c, read, path) => {
  timelineField(c, 'symbolId', true);
  read.lands(c.view, c.symbolId === null || c.symbolId === undefined ? DEPTH.masterView : DEPTH.view, `${path}.view`);
};

export const addLayerShape: Shape = (c) => {
  timelineField(c, 'symbolId', true);
  need(isFields(c.layer));
  optional(c, 'index', (n) => typeof n === 'number');
};

export const renameLayerShape: Shape = (c) => {
  textField(c, 'layerId');
  textField(c, 'name');
};

export const lipSyncShape: Shape = (c, read, path) => {
  atFrame(c, read, path);
  textField(c, 'instanceId');
  checkFrame(c.from);
  checkFrame(c.to);
  need(Array.isArray(c.keys) && isFields(c.mouths));
};

type PutShape = (put: Fields, read: ShapeReader, path: string) => void;

/** A put of a whole record kept under its id in one of the document's maps; null takes it out. */
function keyed(map: 'sound' | 'image' | 'symbol', check: (records: RecordChecks, id: Id, value: unknown) => void): PutShape {
  return (put, read) => {
    textField(put, 'id');
    if (put.value !== null) check(read.records, put.id as Id, put.value);
    read.lands(put.value, DEPTH[map], `${map} ${put.id as Id}`);
  };
}

/** The puts of a restore, by kind: what each addresses and the record it puts there. */
const PUTS: Record<string, PutShape> = {
  settings(put, read, path) {
    read.records.settings(put.value, `${path}.value`);
    read.lands(put.value, DEPTH.settings, path);
  },
  sound: keyed('sound', (records, id, value) => records.sound(id, value)),
  image: keyed('image', (records, id, value) => records.image(id, value)),
  symbol: keyed('symbol', (records, id, value) => records.symbol(id, value)),
  symbolFields(put, read) {
    textField(put, 'id');
    read.records.symbolFields(put.id as Id, put.value);
    read.lands(put.value, DEPTH.symbol, `symbol ${put.id as Id}`);
  },
  layer(put, read, path) {
    onTimelineLayer(put);
    if (put.value !== null) read.records.layer(put.value, `${path}.value`);
    read.lands(put.value, DEPTH.layer, `${path}.value`);
  },
  layers(put) {
    timelineField(put, 'symbolId');
    need(Array.isArray(put.value) && put.value.every(isText));
  },
  layerFields(put, read, path) {
    onTimelineLayer(put);
    read.records.layer(put.value, `${path}.value`, undefined, false);
    read.lands(put.value, DEPTH.layer, `${path}.value`);
  },
  spans(put, read, path) {
    onTimelineLayer(put);
    read.records.spans(put.value, `${path}.value`);
    read.lands(put.value, DEPTH.spans, `${path}.value`);
  },
  span(put, read, path) {
    onTimelineLayer(put);
    const start = put.start;
    need(typeof start === 'number' && Number.isSafeInteger(start) && start >= 0);
    read.records.span(put.value, `${path}.value`, start as number);
    read.lands(put.value, DEPTH.span, `${path}.value`);
  },
  element(put, read, path) {
    onTimelineLayer(put);
    need(typeof put.start === 'number' && Number.isSafeInteger(put.start));
    textField(put, 'id');
    read.records.element(put.value, `${path}.value`);
    read.lands(put.value, DEPTH.element, `${path}.value`);
  },
};

function onTimelineLayer(put: Fields): void {
  timelineField(put, 'symbolId');
  textField(put, 'layer');
}

export const restoreShape: Shape = (c, read, path) => {
  need(Array.isArray(c.puts));
  (c.puts as unknown[]).forEach((put, i) => {
    need(isFields(put) && isText(put.kind) && Object.hasOwn(PUTS, put.kind));
    const p = put as Fields;
    PUTS[p.kind as string]!(p, read, `${path} put ${i}`);
  });
};

/** Commands of the session's table this page cannot apply: only the layers they name are read. */
export const rowsNaming =
  (list: string, fields: readonly string[]): Shape =>
  (c) =>
    need(Array.isArray(c[list]) && (c[list] as unknown[]).every((row) => isFields(row) && fields.every((f) => isText(row[f]))));

export const layerIdsShape: Shape = (c) => need(Array.isArray(c.layerIds) && c.layerIds.every(isText));
