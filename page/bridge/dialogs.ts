// The system's message, question, open and save dialogs, titled "Kivo" unless told otherwise.
import { invoke } from './invoke';

export type MessageKind = 'info' | 'warning' | 'error';

export interface FileFilter {
  name: string;
  extensions: string[];
}

export async function message(text: string, options: { title?: string; kind?: MessageKind } = {}): Promise<void> {
  await invoke('plugin:dialog|message', { message: text, title: options.title ?? 'Kivo', kind: options.kind ?? 'info', buttons: 'ok' });
}

// True when the user chose the first (OK) button.
export function ask(
  text: string,
  options: { title?: string; kind?: MessageKind; okLabel?: string; cancelLabel?: string } = {},
): Promise<boolean> {
  return invoke<boolean>('plugin:dialog|message', {
    message: text,
    title: options.title ?? 'Kivo',
    kind: options.kind ?? 'warning',
    buttons: 'okCancel',
    okLabel: options.okLabel ?? 'OK',
    cancelLabel: options.cancelLabel ?? 'Cancel',
  });
}

// The chosen path, or null when the user cancelled.
export function open(options: { title?: string; filters?: FileFilter[]; directory?: boolean; defaultPath?: string } = {}): Promise<string | null> {
  return invoke<string | null>('plugin:dialog|open', { ...options });
}

export function save(options: { title?: string; filters?: FileFilter[]; defaultPath?: string } = {}): Promise<string | null> {
  return invoke<string | null>('plugin:dialog|save', { ...options });
}
