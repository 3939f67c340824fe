// The main window on the real program: its title, saving through the system's save dialog,
// opening the file given at start (sound or damaged), auto-save, and the playback window.
import { mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { Key, type WebDriver } from 'selenium-webdriver';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { packDocument, unpackDocument } from '../page/files';
import { newSceneDocument } from '../page/model';
import { answer, answerFileChooser, shownDialogs, waitForDialog, xdotool } from './dialogs';
import { type Kivo, shownWindow, startKivo } from './harness';
import { drag } from './stage';

// Typed arrays as plain lists, so that a document in the page and one read here compare as JSON.
function plain(value: unknown): unknown {
  return JSON.parse(
    JSON.stringify(value, (_key, v: unknown) =>
      v instanceof Float32Array ? { f32: Array.from(v) } : v instanceof Uint8Array ? { u8: Array.from(v) } : v,
    ),
  );
}

const PAGE_PLAIN = `(value) => JSON.parse(JSON.stringify(value, (k, v) =>
  v instanceof Float32Array ? { f32: Array.from(v) } : v instanceof Uint8Array ? { u8: Array.from(v) } : v))`;

async function savedDocument(driver: WebDriver): Promise<unknown> {
  return driver.executeScript(`return (${PAGE_PLAIN})(window.__kivoTest.main.fileState.savedDoc);`);
}

async function currentDocument(driver: WebDriver): Promise<unknown> {
  return driver.executeScript(`return (${PAGE_PLAIN})(window.__kivoTest.main.doc());`);
}

// The native window's own title, as the system shows it.
async function windowTitle(driver: WebDriver): Promise<string> {
  return (await driver.executeAsyncScript(`
    const done = arguments[0];
    fetch('/ipc/' + encodeURIComponent('plugin:window|title'), {
      method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ label: 'main' }),
    }).then((r) => r.text()).then((t) => done(JSON.parse(t)), (e) => done(String(e)));
  `)) as string;
}

async function waitForTitle(driver: WebDriver, title: string, timeoutMs = 10_000): Promise<void> {
  await driver.wait(async () => (await windowTitle(driver)) === title, timeoutMs).catch(() => undefined);
  expect(await windowTitle(driver)).toBe(title);
}

// A real pointer drag over the Stage through document points.
async function drawStroke(driver: WebDriver, points: [number, number][]): Promise<void> {
  await driver.wait(async () => driver.executeScript('return !!window.__kivoTest?.stage'), 10_000);
  await drag(driver, points);
}

// A stroke handed to the main window's dispatch, as the Stage hands its strokes.
async function dispatchStroke(driver: WebDriver, id: string): Promise<void> {
  await driver.executeScript(
    `const main = window.__kivoTest.main;
     main.dispatch({ type: 'addElement', layerId: main.chosenLayers().at(-1), frame: main.editing.frame, element: {
       type: 'stroke', id: arguments[0], points: new Float32Array([100, 100, 4, 0, 300, 200, 4, 16, 500, 120, 4, 32]),
       style: { color: '#203040ff', widthScale: 1 } } });`,
    id,
  );
}

const strokeCount = (driver: WebDriver) =>
  driver.executeScript(
    `const doc = window.__kivoTest.main.scopeDoc();
     return doc.root.layers.flatMap((l) => l.spans).flatMap((s) => s.elements).filter((e) => e.type === 'stroke').length;`,
  ) as Promise<number>;

const firstStroke: [number, number][] = [
  [300, 300],
  [420, 360],
  [540, 300],
  [660, 360],
];
const secondStroke: [number, number][] = [
  [300, 600],
  [500, 650],
  [700, 600],
];

describe('the main window', () => {
  const dir = mkdtempSync(join(tmpdir(), 'kivo-main-window-'));
  const savedPath = join(dir, 'walk.kivo');
  let kivo: Kivo;

  beforeAll(async () => {
    kivo = await startKivo();
    expect(await shownWindow(kivo.driver)).toBe('main');
  });
  afterAll(async () => {
    await kivo?.quit();
    rmSync(dir, { recursive: true, force: true });
  });

  it('is titled "Untitled - Kivo" at start and "Untitled * - Kivo" after a stroke', async () => {
    await waitForTitle(kivo.driver, 'Untitled - Kivo');
    expect(await kivo.driver.executeScript('return document.querySelector(".top-bar .filename").textContent')).toBe('Untitled');
    await drawStroke(kivo.driver, firstStroke);
    await kivo.driver.wait(async () => (await strokeCount(kivo.driver)) === 1, 5000);
    await waitForTitle(kivo.driver, 'Untitled * - Kivo');
    expect(await kivo.driver.executeScript('return document.querySelector(".top-bar .filename").textContent')).toBe('Untitled *');
    // Undo takes the stroke away again; the drawing stays unsaved.
    await kivo.driver.executeScript(`[...document.querySelectorAll('.top-bar button')].find((b) => b.textContent === 'Undo').click();`);
    expect(await strokeCount(kivo.driver)).toBe(0);
    await waitForTitle(kivo.driver, 'Untitled * - Kivo');
  });

  it('saves as the path typed into the system save dialog, bytes that read back as the drawing', async () => {
    await dispatchStroke(kivo.driver, 'first');
    await kivo.driver.executeScript(`[...document.querySelectorAll('.top-bar button')].find((b) => b.textContent === 'Save As').click();`);
    await answerFileChooser('Save', savedPath);
    await waitForTitle(kivo.driver, 'walk.kivo - Kivo');
    const opened = unpackDocument(new Uint8Array(readFileSync(savedPath)));
    expect(opened.readOnly).toBe(false);
    expect(plain(opened.doc)).toEqual(await savedDocument(kivo.driver));
    expect(plain(opened.doc)).toEqual(await currentDocument(kivo.driver));
  });

  it('auto-saves about 4 s after a change', async () => {
    const before = readFileSync(savedPath);
    const changedAt = Date.now();
    await dispatchStroke(kivo.driver, 'second');
    await kivo.driver.wait(async () => (await strokeCount(kivo.driver)) === 2, 5000);
    await waitForTitle(kivo.driver, 'walk.kivo * - Kivo');
    await new Promise((r) => setTimeout(r, 2500));
    expect(readFileSync(savedPath).equals(before)).toBe(true);
    await waitForTitle(kivo.driver, 'walk.kivo - Kivo', 6000);
    const writtenAt = statSync(savedPath).mtimeMs;
    expect(writtenAt - changedAt).toBeGreaterThanOrEqual(3500);
    expect(writtenAt - changedAt).toBeLessThan(8000);
    const opened = unpackDocument(new Uint8Array(readFileSync(savedPath)));
    expect(plain(opened.doc)).toEqual(await currentDocument(kivo.driver));
  });

  it('opens the playback window, which shows the frame and follows a new stroke', async () => {
    const main = await kivo.driver.getWindowHandle();
    await kivo.driver.executeScript('window.__kivoTest.main.setWindowMode(true);');
    await kivo.driver.wait(async () => (await kivo.driver.getAllWindowHandles()).length === 2, 10_000);
    const player = (await kivo.driver.getAllWindowHandles()).find((h) => h !== main)!;
    const playerStrokes = async () => {
      await kivo.driver.switchTo().window(player);
      const count = (await kivo.driver.executeScript(
        `const p = window.__kivoTest?.player; if (!p || !p.doc) return -1;
         return p.doc.root.layers.flatMap((l) => l.spans).flatMap((s) => s.elements).filter((e) => e.type === 'stroke').length;`,
      )) as number;
      await kivo.driver.switchTo().window(main);
      return count;
    };
    await kivo.driver.switchTo().window(player);
    expect(await shownWindow(kivo.driver)).toBe('player');
    await kivo.driver.switchTo().window(main);
    await kivo.driver.wait(async () => (await playerStrokes()) === (await strokeCount(kivo.driver)), 10_000);
    const before = await strokeCount(kivo.driver);
    // The picture the playback window's renderer last drew, as a checksum of its pixels (the
    // driver's screenshots never finish in a web view that paints on the processor).
    const shot = async () => {
      await kivo.driver.switchTo().window(player);
      const sum = await kivo.driver.executeScript(
        `const p = window.__kivoTest.player.pixels(); if (!p) return null;
         let h = 0; for (let i = 0; i < p.length; i++) h = (Math.imul(h, 31) + p[i]) | 0; return h;`,
      );
      await kivo.driver.switchTo().window(main);
      return sum;
    };
    const pictureBefore = await shot();
    expect(pictureBefore).not.toBeNull();

    const mainFrame = (await kivo.driver.executeScript('return window.__kivoTest.main.editing.frame')) as number;
    await kivo.driver.switchTo().window(player);
    expect(await kivo.driver.executeScript('return Number(document.querySelector("[data-window=player]").dataset.frame)')).toBe(mainFrame);
    await kivo.driver.switchTo().window(main);

    await drawStroke(kivo.driver, [
      [800, 300],
      [900, 400],
      [1000, 300],
    ]);
    await kivo.driver.wait(async () => (await playerStrokes()) === before + 1, 10_000);
    // The new stroke shows in the playback window's picture.
    await kivo.driver.wait(async () => (await shot()) !== pictureBefore, 5000);
  });

  it('keeps a drawing made with the pointer readable after saving', async () => {
    await kivo.driver.executeScript('window.__kivoTest.main.setWindowMode(false);');
    await drawStroke(kivo.driver, secondStroke);
    await waitForTitle(kivo.driver, 'walk.kivo * - Kivo');
    await kivo.driver.executeScript(`[...document.querySelectorAll('.top-bar button')].find((b) => b.textContent === 'Save').click();`);
    await waitForTitle(kivo.driver, 'walk.kivo - Kivo');
    const opened = unpackDocument(new Uint8Array(readFileSync(savedPath)));
    expect(plain(opened.doc)).toEqual(await savedDocument(kivo.driver));
  });
});

describe('the file given at start', () => {
  const dir = mkdtempSync(join(tmpdir(), 'kivo-launch-file-'));
  afterAll(() => rmSync(dir, { recursive: true, force: true }));

  it('opens a drawing as Open does', async () => {
    // A drawing made in one run is opened by the next.
    const path = join(dir, 'given.kivo');
    const first = await startKivo();
    let written: unknown;
    try {
      await waitForTitle(first.driver, 'Untitled - Kivo');
      await dispatchStroke(first.driver, 'given');
      await first.driver.wait(async () => (await strokeCount(first.driver)) === 1, 5000);
      await first.driver.executeScript(`[...document.querySelectorAll('.top-bar button')].find((b) => b.textContent === 'Save').click();`);
      await answerFileChooser('Save', path);
      await waitForTitle(first.driver, 'given.kivo - Kivo');
      written = await savedDocument(first.driver);
    } finally {
      await first.quit();
    }
    const second = await startKivo({ args: [path] });
    try {
      await waitForTitle(second.driver, 'given.kivo - Kivo');
      expect(await currentDocument(second.driver)).toEqual(written);
      expect(await strokeCount(second.driver)).toBe(1);
    } finally {
      await second.quit();
    }
  });

  it('shows the damage of a broken file over the new drawing', async () => {
    const path = join(dir, 'broken.kivo');
    writeFileSync(path, 'this is no archive');
    const kivo = await startKivo({ args: [path] });
    try {
      const dialog = await waitForDialog("This file isn't a .kivo file, or it is damaged.");
      expect(dialog).toBeDefined();
      expect(xdotool('search', '--onlyvisible', '--name', '^Kivo$')).not.toBe('');
      await waitForTitle(kivo.driver, 'Untitled - Kivo');
      expect((await kivo.driver.executeScript('return window.__kivoTest.main.fileState.path')) as unknown).toBeNull();
    } finally {
      await kivo.quit();
    }
  });
});


describe('a file of a later version given at start', () => {
  const dir = mkdtempSync(join(tmpdir(), 'kivo-newer-'));
  afterAll(() => rmSync(dir, { recursive: true, force: true }));

  it('opens read-only after saying so, and refuses to be saved', async () => {
    const path = join(dir, 'newer.kivo');
    const bytes = packDocument({ ...newSceneDocument(), schema: 2 }, '9.0.0');
    writeFileSync(path, bytes);
    const kivo = await startKivo({ args: [path] });
    try {
      expect(await waitForDialog('This file was made by a newer version of Kivo. It opens read-only: saving could lose its newer data.')).toBeDefined();
      await waitForTitle(kivo.driver, 'newer.kivo - Kivo');
      await answer('Return');
      await kivo.driver.executeScript(`[...document.querySelectorAll('.top-bar button')].find((b) => b.textContent === 'Save').click();`);
      expect(await waitForDialog("This file was made by a newer version of Kivo and can't be saved by this version.")).toBeDefined();
      await answer('Return');
      expect(readFileSync(path).equals(Buffer.from(bytes))).toBe(true);
    } finally {
      await kivo.quit();
    }
  });
});

describe('closing the main window', () => {
  const question = 'This drawing has unsaved changes. Discard them?';
  let kivo: Kivo;
  beforeAll(async () => {
    kivo = await startKivo();
    await waitForTitle(kivo.driver, 'Untitled - Kivo');
  });
  afterAll(async () => kivo?.quit());

  const askToClose = () => kivo.invoke('plugin:window|close', { label: 'main' });

  it('with unsaved changes asks first, and Cancel keeps the window and the drawing', async () => {
    await dispatchStroke(kivo.driver, 'kept');
    await waitForTitle(kivo.driver, 'Untitled * - Kivo');
    await askToClose();
    const dialog = await waitForDialog(question);
    expect(dialog?.buttons).toEqual(expect.arrayContaining(['Discard', 'Cancel']));
    await answer('Escape');
    await kivo.driver.wait(async () => !(await waitForDialog(question, 500)), 5000);
    await waitForTitle(kivo.driver, 'Untitled * - Kivo');
    expect(await strokeCount(kivo.driver)).toBe(1);
  });

  it('ends the program once Discard is chosen', async () => {
    const pid = kivo.pid();
    expect(pid).not.toBeNull();
    await askToClose();
    expect(await waitForDialog(question)).toBeDefined();
    await answer('Return');
    const gone = async () => {
      try {
        xdotool('search', '--onlyvisible', '--name', ' - Kivo$');
        return false;
      } catch {
        return true; // xdotool finds no such window
      }
    };
    const until = Date.now() + 10_000;
    while (!(await gone()) && Date.now() < until) await new Promise((r) => setTimeout(r, 200));
    expect(await gone()).toBe(true);
    // The last window is gone, so the program ends (a zombie waiting for the driver counts).
    const ended = () => {
      try {
        return /^State:\s+Z/m.test(readFileSync(`/proc/${pid}/status`, 'utf8'));
      } catch {
        return true;
      }
    };
    const deadline = Date.now() + 10_000;
    while (!ended() && Date.now() < deadline) await new Promise((r) => setTimeout(r, 200));
    expect(ended()).toBe(true);
  });
});

describe('New and Open', () => {
  const dir = mkdtempSync(join(tmpdir(), 'kivo-new-open-'));
  const path = join(dir, 'scene.kivo');
  const question = 'This drawing has unsaved changes. Discard them?';
  let kivo: Kivo;
  beforeAll(async () => {
    // Auto-save would write the drawing over its file a few seconds after each change, which on
    // a slow machine lands between the steps below; it is switched off in a profile of this
    // test's own so that the setting stays here.
    kivo = await startKivo({ env: { XDG_DATA_HOME: join(dir, 'data') } });
    await waitForTitle(kivo.driver, 'Untitled - Kivo');
    await kivo.driver.executeScript('window.__kivoTest.main.setAutoSave(false);');
  });
  afterAll(async () => {
    await kivo?.quit();
    rmSync(dir, { recursive: true, force: true });
  });

  const press = (label: string) =>
    kivo.driver.executeScript(`[...document.querySelectorAll('.top-bar button')].find((b) => b.textContent === arguments[0]).click();`, label);

  it('New asks before dropping unsaved changes, and starts an untitled drawing on Discard', async () => {
    await dispatchStroke(kivo.driver, 'one');
    await press('Save As');
    await answerFileChooser('Save', path);
    await waitForTitle(kivo.driver, 'scene.kivo - Kivo');
    await dispatchStroke(kivo.driver, 'two');
    await waitForTitle(kivo.driver, 'scene.kivo * - Kivo');

    await press('New');
    expect(await waitForDialog(question)).toBeDefined();
    await answer('Escape');
    await kivo.driver.wait(async () => !(await waitForDialog(question, 500)), 5000);
    expect(await strokeCount(kivo.driver)).toBe(2);
    await waitForTitle(kivo.driver, 'scene.kivo * - Kivo');

    await press('New');
    expect(await waitForDialog(question)).toBeDefined();
    await answer('Return');
    await waitForTitle(kivo.driver, 'Untitled - Kivo');
    expect(await strokeCount(kivo.driver)).toBe(0);
  });

  it('Open reads the file chosen in the system open dialog', async () => {
    await press('Open');
    await answerFileChooser('Open', path, { untilClosed: true });
    await waitForTitle(kivo.driver, 'scene.kivo - Kivo');
    expect(await strokeCount(kivo.driver)).toBe(1);
    expect(await kivo.driver.executeScript('return window.__kivoTest.main.canUndo()')).toBe(false);
  });

  it('takes Ctrl+Z and Ctrl+S from the keyboard, but not while typing in a field', async () => {
    await dispatchStroke(kivo.driver, 'three');
    await waitForTitle(kivo.driver, 'scene.kivo * - Kivo');
    const chord = async (...keys: string[]) => {
      let actions = kivo.driver.actions({ async: true }).keyDown(Key.CONTROL);
      for (const k of keys) actions = actions.keyDown(k);
      for (const k of [...keys].reverse()) actions = actions.keyUp(k);
      await actions.keyUp(Key.CONTROL).perform();
    };
    // In a text field the keys belong to the field.
    await kivo.driver.executeScript(`const field = document.createElement('input'); field.id = 'typing'; document.body.append(field); field.focus();`);
    await chord('z');
    expect(await strokeCount(kivo.driver)).toBe(2);
    await kivo.driver.executeScript(`document.getElementById('typing').remove(); document.body.focus();`);
    await chord('z');
    await kivo.driver.wait(async () => (await strokeCount(kivo.driver)) === 1, 5000);
    await chord('s');
    await waitForTitle(kivo.driver, 'scene.kivo - Kivo');
    const opened = unpackDocument(new Uint8Array(readFileSync(path)));
    expect(plain(opened.doc)).toEqual(await currentDocument(kivo.driver));
  });

  it('shows the save failure with the system text after a blank line and stays unsaved', async () => {
    await dispatchStroke(kivo.driver, 'four');
    await waitForTitle(kivo.driver, 'scene.kivo * - Kivo');
    await kivo.driver.executeScript(`void window.__kivoTest.main.files.writeDrawing(arguments[0]);`, join(dir, 'missing', 'x.kivo'));
    const lead = "Kivo couldn't save the file. Your previous copy is unchanged.\n\n";
    let shown: string | undefined;
    const until = Date.now() + 15_000;
    while (!shown && Date.now() < until) {
      shown = shownDialogs().flatMap((d) => d.texts).find((t) => t.startsWith(lead));
      if (!shown) await new Promise((r) => setTimeout(r, 250));
    }
    expect(shown).toBeDefined();
    expect(shown!.slice(lead.length)).toMatch(/\S/);
    await answer('Return');
    await waitForTitle(kivo.driver, 'scene.kivo * - Kivo');
  });
});
