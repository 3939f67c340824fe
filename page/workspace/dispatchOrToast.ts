// Dispatching from the drawing area: a refusal (the command's Error) becomes a toast.
import { errorText } from '../bridge/errorText';
import type { Command } from '../model/types';
import type { Workspace } from './workspace';

/** Dispatches a command; answers whether it changed the drawing. */
export function dispatchOrToast(ws: Workspace, command: Command, joinKey?: string): boolean {
  try {
    return ws.dispatch(command, joinKey);
  } catch (error) {
    ws.toast(errorText(error));
    return false;
  }
}
