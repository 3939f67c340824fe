// Every message from a peer is checked here before it is used: a peer may run another version,
// or be no Kivo at all. A message of the wrong form is dropped; a command of the wrong form is
// refused before the ledger or `applyCommand` sees it.
import { unknownCommand } from '../commands/errors';
import type { Command } from '../model/types';
import { MAX_BATCH_DEPTH } from './commandLayers';
import { checkedDocument } from './documentCheck';
import type { Person, Presence, SessionMessage } from './types';

type Fields = Record<string, unknown>;

/** The native side refuses longer frames; nothing longer is taken in here either. */
export const MESSAGE_LIMIT = 536_870_912;

export const MALFORMED_COMMAND = 'That edit is not well formed.';

const isFields = (value: unknown): value is Fields => typeof value === 'object' && value !== null && !Array.isArray(value);
const isCount = (value: unknown, min: number): value is number => typeof value === 'number' && Number.isSafeInteger(value) && value >= min;
const isNumber = (value: unknown): value is number => typeof value === 'number' && Number.isFinite(value);
const isText = (value: unknown): value is string => typeof value === 'string';
const COLOUR = /^#[0-9a-fA-F]{6}$/;

function person(value: unknown): Person | null {
  if (!isFields(value) || !isCount(value.peer, 0) || !isText(value.name) || !isText(value.colour) || !COLOUR.test(value.colour)) return null;
  return { peer: value.peer, name: value.name, colour: value.colour };
}

function presence(value: unknown): Presence | null {
  if (!isFields(value)) return null;
  const { x, y, on, frame, scope } = value;
  if (!isNumber(x) || !isNumber(y) || typeof on !== 'boolean' || !isCount(frame, 0)) return null;
  if (scope !== null && !isText(scope)) return null;
  return { x, y, on, frame, scope };
}

/** Commands that name the one layer they change. */
const ONE_LAYER = new Set([
  'setSound',
  'addElement',
  'replaceElements',
  'insertFrame',
  'removeFrame',
  'insertKeyframe',
  'insertBlankKeyframe',
  'clearKeyframe',
  'renameLayer',
  'setLayerVisible',
  'setLayerLocked',
  'lipSync',
  'createTween',
  'setCamera',
  'removeTween',
  'setTweenKey',
  'setTween',
  'setSpanEffects',
]);
/** Commands this page applies, and those of the session's table it can judge without applying. */
const KNOWN = new Set([
  ...ONE_LAYER,
  'addSound',
  'batch',
  'fitScenes',
  'setSceneView',
  'restore',
  'addLayer',
  'moveFrames',
  'pasteFrames',
  'mergeFrames',
  'flip',
  'mergeLayers',
]);
const LAYER_PUTS = new Set(['layer', 'layerFields', 'spans', 'span', 'element']);

function rowsNaming(value: unknown, fields: readonly string[]): boolean {
  return Array.isArray(value) && value.every((row) => isFields(row) && fields.every((field) => isText(row[field])));
}

function fault(value: unknown, depth: number): string | null {
  if (!isFields(value) || !isText(value.type)) return MALFORMED_COMMAND;
  if (!KNOWN.has(value.type)) return unknownCommand(value.type).message;
  if (ONE_LAYER.has(value.type) && !isText(value.layerId)) return MALFORMED_COMMAND;
  switch (value.type) {
    case 'moveFrames':
      return rowsNaming(value.runs, ['layerId', 'toLayerId']) ? null : MALFORMED_COMMAND;
    case 'pasteFrames':
      return rowsNaming(value.rows, ['layerId']) ? null : MALFORMED_COMMAND;
    case 'mergeFrames':
    case 'flip':
      return rowsNaming(value.cells, ['layerId']) ? null : MALFORMED_COMMAND;
    case 'mergeLayers':
      return Array.isArray(value.layerIds) && value.layerIds.every(isText) ? null : MALFORMED_COMMAND;
    case 'restore': {
      const puts = value.puts;
      const ok = Array.isArray(puts) && puts.every((put) => isFields(put) && isText(put.kind) && (!LAYER_PUTS.has(put.kind) || isText(put.layer)));
      return ok ? null : MALFORMED_COMMAND;
    }
    case 'batch': {
      if (depth >= MAX_BATCH_DEPTH || !Array.isArray(value.commands)) return MALFORMED_COMMAND;
      for (const step of value.commands) {
        const found = fault(step, depth + 1);
        if (found) return found;
      }
      return null;
    }
    default:
      return null;
  }
}

/**
 * Why a peer's command may not be used, or null. This judges its form and the fields that tell
 * which layers it touches; what it does to the drawing is judged after applying it
 * (`documentFault`), as opening a file would judge it.
 */
export function commandFault(command: unknown): string | null {
  return fault(command, 0);
}

/**
 * A message from its JSON body (already decoded from the wire form), or null when it is not one
 * of ours. Commands are taken as they come: `commandFault` judges them where they are used.
 */
export function readMessage(value: unknown): SessionMessage | null {
  if (!isFields(value) || !isText(value.kind)) return null;
  switch (value.kind) {
    case 'hello':
      return isText(value.name) ? { kind: 'hello', name: value.name } : null;
    case 'people': {
      if (!Array.isArray(value.here)) return null;
      const here = value.here.map(person);
      return here.every((p): p is Person => p !== null) ? { kind: 'people', here } : null;
    }
    case 'drawing': {
      if (!isCount(value.at, 0)) return null;
      const doc = checkedDocument(value.doc);
      return doc ? { kind: 'drawing', doc, at: value.at } : null;
    }
    case 'presence': {
      const at = presence(value.at);
      if (!at) return null;
      if (value.by === undefined) return { kind: 'presence', at };
      return isCount(value.by, 0) ? { kind: 'presence', by: value.by, at } : null;
    }
    case 'propose':
      if (!isCount(value.id, 1) || !isCount(value.heard, 0) || !isFields(value.command)) return null;
      return { kind: 'propose', id: value.id, command: value.command as unknown as Command, heard: value.heard };
    case 'command': {
      if (!isCount(value.by, 0) || !isCount(value.at, 1) || !isFields(value.command)) return null;
      if (value.id !== undefined && !isCount(value.id, 1)) return null;
      const command = value.command as unknown as Command;
      return value.id === undefined ? { kind: 'command', by: value.by, command, at: value.at } : { kind: 'command', by: value.by, id: value.id, command, at: value.at };
    }
    case 'refused':
      return isCount(value.id, 1) && isText(value.why) ? { kind: 'refused', id: value.id, why: value.why } : null;
    default:
      return null;
  }
}
