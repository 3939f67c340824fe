// Every command kind in one place: the shape its fields must have, how it is applied, and the
// layers it touches or re-times (what a shared session's ledger reads). Kinds of the session's
// table that this page cannot apply yet are listed for their layers only, so a newer peer's
// commands are still judged by the layers they name.
import type { Id } from '../model/types';
import {
  addElementShape,
  addLayerShape,
  addSoundShape,
  atFrame,
  framesAt,
  isFields,
  layerIdsShape,
  lipSyncShape,
  MAX_BATCH_DEPTH,
  renameLayerShape,
  replaceElementsShape,
  restoreShape,
  rowsNaming,
  setSceneViewShape,
  setSoundShape,
  type Shape,
  type ShapeReader,
  toggle,
  onLayer,
} from './commandShapes';
import { addElement, replaceElements } from './elements';
import { malformedCommand, unknownCommand } from './errors';
import { clearKeyframe, insertBlankKeyframe, insertFrame, insertKeyframe, removeFrame } from './frames';
import { addLayer, renameLayer, setLayerLocked, setLayerVisible } from './layers';
import { lipSync } from './lipSync';
import { restore } from './restore';
import { fitScenes, setSceneView } from './scenes';
import { addSound, setSound } from './sounds';
import type { Working } from './working';

type Fields = Record<string, unknown>;
/** Applies a command to a working copy, reading the document there as the steps before left it. */
export type Handler = (work: Working, command: never) => void;
/** The layers a command names: those it touches, or (`retimed`) those whose frame timing it changes. */
type LayerReader = (command: Fields, retimed: boolean, depth: number) => Id[];

export interface CommandKind {
  readonly shape: Shape;
  /** Absent for kinds this page cannot apply. */
  readonly apply?: Handler;
  /** Absent for kinds that name no layer. */
  readonly layers?: LayerReader;
}

const text = (value: unknown): Id[] => (typeof value === 'string' ? [value] : []);
const rows = (value: unknown): Fields[] => (Array.isArray(value) ? value.filter(isFields) : []);

/** A command on its `layerId`; `retimes` when it changes that layer's frame timing. */
const oneLayer =
  (retimes: boolean): LayerReader =>
  (c, retimed) =>
    retimed && !retimes ? [] : text(c.layerId);
const rowLayers =
  (list: string, fields: readonly string[], retimes: boolean): LayerReader =>
  (c, retimed) =>
    retimed && !retimes ? [] : rows(c[list]).flatMap((row) => fields.flatMap((field) => text(row[field])));
const restoreLayers: LayerReader = (c, retimed) => {
  const kinds = retimed ? ['spans', 'layer'] : ['span', 'element'];
  return rows(c.puts).flatMap((put) => (kinds.includes(put.kind as string) ? text(put.layer) : []));
};
const batchLayers: LayerReader = (c, retimed, depth) =>
  Array.isArray(c.commands) ? c.commands.flatMap((step) => layersOf(step, retimed, depth + 1)) : [];

const batchShape: Shape = (c, read, path) => {
  if (read.batchDepth >= MAX_BATCH_DEPTH || !Array.isArray(c.commands)) throw malformedCommand();
  read.batchDepth++;
  c.commands.forEach((step, i) => readShape(step, read, `${path} step ${i}`));
  read.batchDepth--;
};

const nothing: Shape = () => undefined;

export const COMMANDS: Readonly<Record<string, CommandKind>> = {
  batch: { shape: batchShape, layers: batchLayers },
  addSound: { shape: addSoundShape, apply: addSound },
  setSound: { shape: setSoundShape, apply: setSound, layers: oneLayer(true) },
  fitScenes: { shape: nothing, apply: fitScenes },
  setSceneView: { shape: setSceneViewShape, apply: setSceneView },
  restore: { shape: restoreShape, apply: restore, layers: restoreLayers },
  addElement: { shape: addElementShape, apply: addElement, layers: oneLayer(false) },
  replaceElements: { shape: replaceElementsShape, apply: replaceElements, layers: oneLayer(false) },
  insertFrame: { shape: framesAt, apply: insertFrame, layers: oneLayer(true) },
  removeFrame: { shape: framesAt, apply: removeFrame, layers: oneLayer(true) },
  insertKeyframe: { shape: atFrame, apply: insertKeyframe, layers: oneLayer(true) },
  insertBlankKeyframe: { shape: atFrame, apply: insertBlankKeyframe, layers: oneLayer(true) },
  clearKeyframe: { shape: atFrame, apply: clearKeyframe, layers: oneLayer(true) },
  addLayer: { shape: addLayerShape, apply: addLayer },
  renameLayer: { shape: renameLayerShape, apply: renameLayer },
  setLayerVisible: { shape: toggle('visible'), apply: setLayerVisible },
  setLayerLocked: { shape: toggle('locked'), apply: setLayerLocked },
  lipSync: { shape: lipSyncShape, apply: lipSync, layers: oneLayer(true) },
  createTween: { shape: onLayer, layers: oneLayer(true) },
  setCamera: { shape: onLayer, layers: oneLayer(true) },
  removeTween: { shape: onLayer, layers: oneLayer(false) },
  setTweenKey: { shape: onLayer, layers: oneLayer(false) },
  setTween: { shape: onLayer, layers: oneLayer(false) },
  setSpanEffects: { shape: onLayer, layers: oneLayer(false) },
  moveFrames: { shape: rowsNaming('runs', ['layerId', 'toLayerId']), layers: rowLayers('runs', ['layerId', 'toLayerId'], true) },
  pasteFrames: { shape: rowsNaming('rows', ['layerId']), layers: rowLayers('rows', ['layerId'], true) },
  mergeFrames: { shape: rowsNaming('cells', ['layerId']), layers: rowLayers('cells', ['layerId'], true) },
  flip: { shape: rowsNaming('cells', ['layerId']), layers: rowLayers('cells', ['layerId'], false) },
  mergeLayers: { shape: layerIdsShape, layers: (c) => (Array.isArray(c.layerIds) ? c.layerIds.flatMap(text) : []) },
};

export function commandKind(type: unknown): CommandKind | undefined {
  return typeof type === 'string' && Object.hasOwn(COMMANDS, type) ? COMMANDS[type] : undefined;
}

/**
 * Reads a command against the shape of its kind, and throws the first fault: a sentence for the
 * user, the validator's text for a record that would not open again.
 */
export function readShape(command: unknown, read: ShapeReader, path = 'command'): void {
  if (!isFields(command) || typeof command.type !== 'string') throw malformedCommand();
  const kind = commandKind(command.type);
  if (!kind) throw unknownCommand(command.type);
  kind.shape(command, read, path);
  if (!kind.apply && command.type !== 'batch') throw unknownCommand(command.type);
}

/** The layers a command names; never throws: a field of the wrong form names no layer. */
export function layersOf(command: unknown, retimed: boolean, depth = 0): Id[] {
  if (!isFields(command) || depth > MAX_BATCH_DEPTH) return [];
  return commandKind(command.type)?.layers?.(command, retimed, depth) ?? [];
}
