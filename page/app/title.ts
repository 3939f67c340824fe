// The drawing's name as the window title and the top bar show it.
import { baseName } from '../files/fileFunctions';

export function fileLabel(path: string | null, unsaved: boolean): string {
  return baseName(path) + (unsaved ? ' *' : '');
}

export function windowTitle(path: string | null, unsaved: boolean): string {
  return `${fileLabel(path, unsaved)} - Kivo`;
}
