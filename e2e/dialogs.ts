// The system's dialogs under Xvfb: GTK file choosers driven with xdotool, and the program's
// message dialogs read through the accessibility bus.
import { execFileSync } from 'node:child_process';
import { resolve } from 'node:path';

import { ROOT } from './harness';

const DIALOG_TEXT = resolve(ROOT, 'e2e', 'dialogText.py');

export function xdotool(...args: string[]): string {
  return execFileSync('xdotool', args, { encoding: 'utf8', timeout: 20_000 }).trim();
}

// Drives a GTK file chooser: waits for the window of that title, types the path into its
// location field and accepts. With `untilClosed` (an open dialog, which takes only a file that
// is there) keys that a busy machine delivered before the field was ready leave the chooser
// open on a path it cannot take; it is typed again, as a person would.
export async function answerFileChooser(title: string, path: string, { untilClosed = false } = {}): Promise<void> {
  for (let attempt = 0; ; attempt++) {
    const id = xdotool('search', '--sync', '--onlyvisible', '--name', `^${title}$`).split('\n')[0]!;
    await typeIntoFileChooser(id, path);
    if (!untilClosed) return;
    const until = Date.now() + 4000;
    while (chooserShown(id) && Date.now() < until) await new Promise((r) => setTimeout(r, 100));
    if (!chooserShown(id) || attempt === 2) return;
  }
}

async function typeIntoFileChooser(id: string, path: string): Promise<void> {
  xdotool('windowfocus', '--sync', id);
  await new Promise((r) => setTimeout(r, 300));
  // Ctrl+L is held for a moment, as a hand holds it: the open dialog shows and focuses its
  // location field on the press, and a release arriving before GTK has realized that field makes
  // GTK print a gtk_widget_event CRITICAL.
  xdotool('keydown', '--clearmodifiers', 'ctrl+l');
  await new Promise((r) => setTimeout(r, 150));
  xdotool('keyup', 'ctrl+l');
  await new Promise((r) => setTimeout(r, 200));
  // The name field starts with the proposed name, its stem selected: replace all of it.
  xdotool('key', '--clearmodifiers', 'ctrl+a');
  xdotool('type', '--delay', '5', path);
  await new Promise((r) => setTimeout(r, 200));
  xdotool('key', 'Return');
}

function chooserShown(id: string): boolean {
  try {
    return xdotool('search', '--onlyvisible', '--name', '.').split('\n').includes(id);
  } catch {
    return false; // xdotool found no window at all
  }
}

// Presses a key in the program's question dialog.
export async function answer(key: string): Promise<void> {
  const id = xdotool('search', '--sync', '--onlyvisible', '--name', '^Kivo$').split('\n')[0]!;
  xdotool('windowfocus', '--sync', id);
  await new Promise((r) => setTimeout(r, 200));
  xdotool('key', key);
}

export interface ShownDialog {
  title: string;
  texts: string[];
  buttons: string[];
}

// The program's open message dialogs and file choosers, read through the accessibility bus.
export function shownDialogs(): ShownDialog[] {
  try {
    return JSON.parse(execFileSync(DIALOG_TEXT, { encoding: 'utf8', timeout: 20_000 })) as ShownDialog[];
  } catch {
    return [];
  }
}

export async function waitForDialog(text: string, timeoutMs = 15_000): Promise<ShownDialog | undefined> {
  const until = Date.now() + timeoutMs;
  while (Date.now() < until) {
    const found = shownDialogs().find((d) => d.texts.includes(text));
    if (found) return found;
    await new Promise((r) => setTimeout(r, 250));
  }
  return shownDialogs().find((d) => d.texts.includes(text));
}
