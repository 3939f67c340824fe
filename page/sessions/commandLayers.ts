// The layers a command touches, and those whose frame timing it changes. Commands this page
// cannot make yet are read from their fields as data, so a newer peer's commands are judged too.
// The readers never throw: a field of the wrong form names no layer.
import type { Command, Id } from '../model/types';

type Fields = Record<string, unknown>;

/** Commands on one layer, named by `layerId`, that change its timing. */
const RETIMING_ONE = new Set([
  'insertFrame',
  'removeFrame',
  'insertKeyframe',
  'insertBlankKeyframe',
  'clearKeyframe',
  'setSound',
  'createTween',
  'setCamera',
  'lipSync',
]);
/** Commands on one layer that change only what its frames hold. */
const CONTENT_ONE = new Set(['addElement', 'replaceElements', 'removeTween', 'setTweenKey', 'setTween', 'setSpanEffects']);

function text(value: unknown): Id[] {
  return typeof value === 'string' ? [value] : [];
}

function list(value: unknown): Fields[] {
  return Array.isArray(value) ? value.filter((item): item is Fields => typeof item === 'object' && item !== null) : [];
}

function layersOf(command: unknown, retimed: boolean, depth: number): Id[] {
  if (typeof command !== 'object' || command === null || depth > MAX_BATCH_DEPTH) return [];
  const c = command as Fields;
  switch (c.type) {
    case 'moveFrames':
      return list(c.runs).flatMap((run) => [...text(run.layerId), ...text(run.toLayerId)]);
    case 'pasteFrames':
      return list(c.rows).flatMap((row) => text(row.layerId));
    case 'mergeFrames':
      return list(c.cells).flatMap((cell) => text(cell.layerId));
    case 'flip':
      return retimed ? [] : list(c.cells).flatMap((cell) => text(cell.layerId));
    case 'mergeLayers':
      return Array.isArray(c.layerIds) ? c.layerIds.flatMap(text) : [];
    case 'restore': {
      const kinds = retimed ? ['spans', 'layer'] : ['span', 'element'];
      return list(c.puts).flatMap((put) => (kinds.includes(put.kind as string) ? text(put.layer) : []));
    }
    case 'batch':
      return Array.isArray(c.commands) ? c.commands.flatMap((step) => layersOf(step, retimed, depth + 1)) : [];
    default:
      if (RETIMING_ONE.has(c.type as string)) return text(c.layerId);
      if (CONTENT_ONE.has(c.type as string)) return retimed ? [] : text(c.layerId);
      return [];
  }
}

/** How deep batches may nest in a peer's command; deeper ones are refused before use. */
export const MAX_BATCH_DEPTH = 16;

export function touchedLayers(command: Command | unknown): Id[] {
  return layersOf(command, false, 0);
}

export function retimedLayers(command: Command | unknown): Id[] {
  return layersOf(command, true, 0);
}
