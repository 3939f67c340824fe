// The page's only access to files: the system's file dialogs and the native file commands.
// Paths travel exactly as a dialog, the process arguments or a caller gave them: nothing here
// adds an extension or normalises a path.
import { open, save, type FileFilter } from '../bridge/dialogs';
import { invoke } from '../bridge/invoke';

export const FILE_FILTERS: FileFilter[] = [{ name: 'Kivo animation', extensions: ['kivo'] }];

const UNTITLED_FILE = 'untitled.kivo';

// The chosen path, or null when the user cancelled.
export function askSavePath(currentPath: string | null): Promise<string | null> {
  return save({ filters: FILE_FILTERS, defaultPath: currentPath || UNTITLED_FILE });
}

// One chosen file, or null when the dialog answered anything but a single path.
export async function askOpenPath(): Promise<string | null> {
  const answer: unknown = await open({ filters: FILE_FILTERS, directory: false });
  if (typeof answer === 'string') return answer;
  return Array.isArray(answer) && answer.length === 1 && typeof answer[0] === 'string' ? answer[0] : null;
}

// The raw body of `save_file`: the path's UTF-8 length (u32, little-endian), the path, the bytes.
export function saveRequestBody(path: string, bytes: Uint8Array): Uint8Array {
  const name = new TextEncoder().encode(path);
  const body = new Uint8Array(4 + name.length + bytes.length);
  new DataView(body.buffer).setUint32(0, name.length, true);
  body.set(name, 4);
  body.set(bytes, 4 + name.length);
  return body;
}

// Writes atomically; rejects with the native error text.
export async function writeFile(path: string, bytes: Uint8Array): Promise<void> {
  await invoke('save_file', saveRequestBody(path, bytes));
}

// The file's bytes; rejects with the native error text.
export async function readFile(path: string): Promise<Uint8Array> {
  const answer = await invoke<ArrayBuffer>('open_file', { path });
  return new Uint8Array(answer);
}

// The path the program was started with, or null.
export async function launchFile(): Promise<string | null> {
  const answer: unknown = await invoke('launch_file');
  return typeof answer === 'string' ? answer : null;
}

// The folder a path lies in, before its last / or \; null for a bare name or no path.
export function folderName(path: string | null | undefined): string | null {
  if (!path) return null;
  const cut = Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\'));
  if (cut < 0) return null;
  return cut === 0 ? path.slice(0, 1) : path.slice(0, cut);
}

// The last component of a path, after the last / or \ ("Untitled" without a path).
export function baseName(path: string | null | undefined): string {
  if (!path) return 'Untitled';
  const cut = Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\'));
  return path.slice(cut + 1);
}
