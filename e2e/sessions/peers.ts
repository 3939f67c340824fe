// Two Kivo programs in one test, each with its own data folder (and so its own web profile and
// local storage), and the pieces of the session they are driven through.
import { execFileSync } from 'node:child_process';
import { mkdtempSync } from 'node:fs';
import { Socket } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import type { WebDriver, WebElement } from 'selenium-webdriver';

import { type Kivo, shownWindow, startKivo } from '../harness';

export async function startPeer(): Promise<Kivo> {
  const data = mkdtempSync(join(tmpdir(), 'kivo-peer-'));
  const kivo = await startKivo({ env: { XDG_DATA_HOME: data } });
  await shownWindow(kivo.driver);
  await kivo.driver.wait(async () => kivo.driver.executeScript('return !!(window.__kivoTest?.main && window.__kivoTest?.stage)'), 15_000);
  return kivo;
}

/** Waits until the script answers something truthy, and answers that. */
export async function until<T>(driver: WebDriver, script: string, timeoutMs = 15_000, ...args: unknown[]): Promise<T> {
  let value: unknown = null;
  await driver.wait(async () => {
    value = await driver.executeScript(script, ...args);
    return Boolean(value);
  }, timeoutMs);
  return value as T;
}

/** A real click (a user gesture, which the clipboard needs) on the enabled element with that text. */
export async function click(driver: WebDriver, css: string, text?: string): Promise<void> {
  const found = await until<WebElement>(
    driver,
    `const [css, text] = arguments;
     const found = [...document.querySelectorAll(css)].find((e) => text == null || e.textContent.trim() === text);
     return found && !found.disabled ? found : null;`,
    10_000,
    css,
    text,
  );
  await found.click();
}

/** Types into a React input as a user would, so its change handler sees the text. */
export async function typeInto(driver: WebDriver, css: string, text: string): Promise<void> {
  await driver.executeScript(
    `const input = document.querySelector(arguments[0]);
     const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
     set.call(input, arguments[1]);
     input.dispatchEvent(new Event('input', { bubbles: true }));`,
    css,
    text,
  );
}

export async function openPopup(driver: WebDriver): Promise<void> {
  const open = await driver.executeScript('return !!document.querySelector(".kivos-pop")');
  if (!open) await click(driver, '.kivos-at > button');
  await until(driver, 'return !!document.querySelector(".kivos-pop")');
}

/** The text on the system clipboard, read with the system's Python and GTK. */
export function clipboardText(): string {
  return execFileSync('/usr/bin/python3', [
    '-c',
    "import gi; gi.require_version('Gtk', '3.0'); from gi.repository import Gtk, Gdk; print(Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD).wait_for_text() or '', end='')",
  ]).toString();
}

/** Facts about a window's session and drawing, read from the main window's test hook. */
export const SESSION_FACTS = `
  const main = window.__kivoTest.main;
  const s = main.session;
  const doc = main.doc();
  const layers = [...doc.root.layers, ...Object.values(doc.library).flatMap((sym) => sym.timeline.layers)];
  return {
    role: s.session?.role ?? null,
    people: s.people.map((p) => p.name),
    strokes: layers.flatMap((l) => l.spans.flatMap((sp) => sp.elements)).filter((e) => e.type === 'stroke').map((e) => e.id),
    toast: main.toastText,
    canUndo: main.canUndo(),
    label: document.querySelector('.kivos-at > button')?.textContent ?? null,
  };
`;

export interface SessionFacts {
  role: 'host' | 'guest' | null;
  people: string[];
  strokes: string[];
  toast: string | null;
  canUndo: boolean;
  label: string | null;
}

export const sessionFacts = (driver: WebDriver) => driver.executeScript(SESSION_FACTS) as Promise<SessionFacts>;

/** A peer that speaks the wire protocol by hand: a hello, then frames of any text. */
export class RawPeer {
  private readonly socket = new Socket();
  private buffer = Buffer.alloc(0);
  private waiting: (() => void) | null = null;

  async connect(port: number, key: string): Promise<string> {
    await new Promise<void>((done, fail) => {
      this.socket.once('error', fail);
      this.socket.connect(port, '127.0.0.1', () => done());
    });
    this.socket.on('data', (chunk: Buffer) => {
      this.buffer = Buffer.concat([this.buffer, chunk]);
      this.waiting?.();
    });
    this.send(`KIVOS 7 ${key}`);
    return this.next();
  }

  send(text: string): void {
    const body = Buffer.from(text, 'utf8');
    const head = Buffer.alloc(4);
    head.writeUInt32BE(body.length);
    this.socket.write(Buffer.concat([head, body]));
  }

  /** The next frame's text (bounded by the test's time-out). */
  async next(): Promise<string> {
    for (;;) {
      if (this.buffer.length >= 4) {
        const size = this.buffer.readUInt32BE(0);
        if (this.buffer.length >= 4 + size) {
          const text = this.buffer.subarray(4, 4 + size).toString('utf8');
          this.buffer = this.buffer.subarray(4 + size);
          return text;
        }
      }
      await new Promise<void>((done) => (this.waiting = done));
    }
  }

  /** Every whole frame that has arrived after waiting `ms`, in order. */
  async received(ms: number): Promise<string[]> {
    await new Promise((done) => setTimeout(done, ms));
    const texts: string[] = [];
    while (this.buffer.length >= 4 && this.buffer.length >= 4 + this.buffer.readUInt32BE(0)) texts.push(await this.next());
    return texts;
  }

  close(): void {
    this.socket.destroy();
  }
}
