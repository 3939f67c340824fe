// Runs a user action; a failure nobody expected still reaches the user as a toast.
import { errorText } from '../bridge/errorText';
import type { MainWindow } from './mainWindow';

export function runAction(main: MainWindow, action: () => Promise<void> | void): void {
  try {
    const result = action();
    if (result) result.catch((error: unknown) => main.toast(errorText(error)));
  } catch (error) {
    main.toast(errorText(error));
  }
}
