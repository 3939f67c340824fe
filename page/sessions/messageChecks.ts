// Every message from a peer is checked here before it is used: a peer may run another version,
// or be no Kivo at all. A message of the wrong form is dropped; a command of the wrong form is
// refused before the ledger or `applyCommand` sees it.
import { errorText } from '../bridge/errorText';
import { ShapeReader } from '../commands/commandShapes';
import { readShape } from '../commands/commandTable';
import { damaged } from '../files/fileError';
import type { Command } from '../model/types';
import { readDrawing } from './documentCheck';
import { nestsWithin, wireFault } from './wireValues';
import type { Person, Presence, SessionMessage } from './types';

type Fields = Record<string, unknown>;

/** The native side refuses longer frames; nothing longer is taken in here either. */
export const MESSAGE_LIMIT = 536_870_912;

export { MALFORMED_COMMAND } from '../commands/errors';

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

/**
 * Why a peer's command may not be used, or null: read against the shape of its kind (every
 * field, and every record it puts into the drawing as the validator tests it), with numbers JSON
 * carries, typed arrays only where the document keeps them, and nesting a file may hold. What it
 * does to the drawing is judged after applying it (`changeFault`).
 */
export function commandFault(command: unknown): string | null {
  try {
    const read = new ShapeReader();
    readShape(command, read);
    for (const { value, depth, path } of read.landing) if (!nestsWithin(value, depth)) return damaged(path).message;
    return wireFault(command, 0, 'command', read.arrays.placed);
  } catch (error) {
    return errorText(error);
  }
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
      const drawing = readDrawing(value.doc);
      return 'doc' in drawing ? { kind: 'drawing', doc: drawing.doc, at: value.at } : { kind: 'badDrawing', why: drawing.why };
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
