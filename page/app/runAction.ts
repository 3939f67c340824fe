// Runs a user action; a failure nobody expected still reaches the user as a toast.
import { failureText } from '../files/fileActions';
import type { Command } from '../model/types';
import type { MainWindow } from './mainWindow';
import type { Workspace } from './workspace';

export function runAction(main: MainWindow, action: () => Promise<void> | void): void {
  try {
    const result = action();
    if (result) result.catch((error: unknown) => main.toast(failureText(error)));
  } catch (error) {
    main.toast(failureText(error));
  }
}

/** Dispatches a command; a refusal (the command's Error) becomes a toast. Answers whether it changed the drawing. */
export function dispatchOrToast(ws: Workspace, command: Command, joinKey?: string): boolean {
  try {
    return ws.dispatch(command, joinKey);
  } catch (error) {
    ws.toast(failureText(error));
    return false;
  }
}
