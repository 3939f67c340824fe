// Where an export goes, asked of the system's folder and save dialogs.
import { message, open, save } from '../bridge/dialogs';
import { errorText } from '../bridge/errorText';
import { destinationFilter, type ExportKind } from './exportChoices';

export interface DestinationDialogs {
  open: typeof open;
  save: typeof save;
  showError(text: string): Promise<void>;
}

const systemDialogs: DestinationDialogs = { open, save, showError: (text) => message(text, { kind: 'error' }) };

/** `path` with "." and `extension` added when its file name has no extension of its own. */
export function withExtension(path: string, extension: string): string {
  const name = path.slice(path.lastIndexOf('/') + 1);
  const dot = name.lastIndexOf('.');
  if (dot > 0 && dot < name.length - 1) return path;
  return path.endsWith('.') ? path + extension : `${path}.${extension}`;
}

export const SEQUENCE_FOLDER_TITLE = 'Choose the folder for the picture sequence';

/**
 * The folder of a picture sequence, or the file of the other kinds, named with the kind's
 * extension when the name chosen has none; null when the user picked nothing. A dialog that
 * fails says why in an error message and answers null. The folder dialog starts in `folder`,
 * the drawing's own, when there is one.
 */
export async function askDestination(
  kind: ExportKind,
  base: string,
  dialogs: DestinationDialogs = systemDialogs,
  folder: string | null = null,
): Promise<string | null> {
  try {
    if (kind === 'frames') return await dialogs.open({ directory: true, title: SEQUENCE_FOLDER_TITLE, ...(folder ? { defaultPath: folder } : {}) });
    const filter = destinationFilter(kind);
    const extension = filter.extensions[0]!;
    const chosen = await dialogs.save({ filters: [filter], defaultPath: `${base}.${extension}` });
    return chosen === null ? null : withExtension(chosen, extension);
  } catch (error) {
    await dialogs.showError(errorText(error)).catch(() => undefined);
    return null;
  }
}
