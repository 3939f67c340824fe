// The layers a command touches, and those whose frame timing it changes, as the command table
// names them for each kind. The readers never throw: a field of the wrong form names no layer.
import { layersOf } from '../commands/commandTable';
import type { Command, Id } from '../model/types';

export function touchedLayers(command: Command | unknown): Id[] {
  return layersOf(command, false);
}

export function retimedLayers(command: Command | unknown): Id[] {
  return layersOf(command, true);
}
