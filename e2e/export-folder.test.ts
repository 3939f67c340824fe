// The folder of a picture sequence, chosen in the system's folder chooser from the export
// dialog: it says what it is for, starts in the drawing's folder (else the user's Pictures), and
// its accept button takes the folder shown or a path typed into it.
import { existsSync, mkdirSync, mkdtempSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { homedir, tmpdir } from 'node:os';
import { join } from 'node:path';

import { type WebDriver } from 'selenium-webdriver';
import { afterAll, afterEach, describe, expect, it } from 'vitest';

import { SEQUENCE_FOLDER_TITLE } from '../page/export/exportDestination';
import { packDocument } from '../page/files';
import { newSceneDocument } from '../page/model';
import { answerFileChooser, type ShownDialog, shownDialogs, xdotool } from './dialogs';
import { type Kivo, shownWindow, startKivo } from './harness';

// Export, Image sequence, Show in Folder off (no file manager here), Export...
async function askForSequence(driver: WebDriver): Promise<void> {
  await driver.executeScript('[...document.querySelectorAll(".top-bar button")].find((b) => b.textContent === "Export").click()');
  await driver.wait(async () => driver.executeScript('return !!document.querySelector(".export-dialog")'), 5000);
  await driver.executeScript('[...document.querySelectorAll(".export-dialog .segments button")].find((b) => b.textContent === "Image sequence").click()');
  await driver.executeScript(
    '[...document.querySelectorAll(".export-dialog label")].find((l) => l.textContent.includes("Show in Folder")).querySelector("input").click()',
  );
  await driver.executeScript('[...document.querySelectorAll(".export-dialog button")].find((b) => b.textContent === "Export...").click()');
}

async function chooser(): Promise<ShownDialog | undefined> {
  xdotool('search', '--sync', '--onlyvisible', '--name', `^${SEQUENCE_FOLDER_TITLE}$`);
  for (let i = 0; i < 40; i++) {
    const found = shownDialogs().find((d) => d.title === SEQUENCE_FOLDER_TITLE);
    if (found) return found;
    await new Promise((r) => setTimeout(r, 250));
  }
  return undefined;
}

// The accept button by its mnemonic, as a hand at the keyboard presses it.
async function acceptShownFolder(): Promise<void> {
  const id = xdotool('search', '--onlyvisible', '--name', `^${SEQUENCE_FOLDER_TITLE}$`).split('\n')[0]!;
  xdotool('windowfocus', '--sync', id);
  await new Promise((r) => setTimeout(r, 300));
  xdotool('key', 'alt+s');
}

async function exported(driver: WebDriver, folder: string): Promise<void> {
  await driver
    .wait(async () => (await driver.executeScript('return document.querySelector(".toast")?.textContent ?? null')) === `Exported ${folder.split('/').pop()}`, 30_000)
    .catch(() => undefined);
}

describe('the folder of a picture sequence', () => {
  const dir = mkdtempSync(join(tmpdir(), 'kivo-sequence-'));
  let kivo: Kivo | undefined;
  afterEach(async () => {
    await kivo?.quit();
    kivo = undefined;
  });
  afterAll(() => rmSync(dir, { recursive: true, force: true }));

  async function openDrawing(name: string): Promise<Kivo> {
    const art = join(dir, name);
    mkdirSync(art);
    const path = join(art, 'walk.kivo');
    writeFileSync(path, packDocument(newSceneDocument(), '1.0.0'));
    const started = await startKivo({ args: [path] });
    await shownWindow(started.driver);
    await started.driver.wait(
      async () => (await started.driver.executeScript('return window.__kivoTest?.main?.fileState.path ?? null')) === path,
      20_000,
    );
    return started;
  }

  it("is asked for by name, with a Select button, and starts in the drawing's folder", async () => {
    kivo = await openDrawing('art');
    await askForSequence(kivo.driver);
    const shown = await chooser();
    expect(shown?.buttons).toEqual(expect.arrayContaining(['Cancel', 'Select']));
    expect(shown?.buttons).not.toContain('Open');
    await acceptShownFolder();
    await exported(kivo.driver, join(dir, 'art'));
    expect(readdirSync(join(dir, 'art')).sort()).toEqual(['walk.kivo', 'walk_0001.png']);
  });

  it('takes a folder typed into it', async () => {
    kivo = await openDrawing('typed-from');
    const typed = join(dir, 'typed');
    mkdirSync(typed);
    await askForSequence(kivo.driver);
    await chooser();
    await answerFileChooser(SEQUENCE_FOLDER_TITLE, typed);
    await exported(kivo.driver, typed);
    expect(readdirSync(typed)).toEqual(['walk_0001.png']);
    expect(readdirSync(join(dir, 'typed-from'))).toEqual(['walk.kivo']);
  });

  it("starts in the user's Pictures for a drawing never saved", async () => {
    // HOME is the test run's own (scripts/with-services.sh).
    const pictures = join(homedir(), 'Pictures');
    mkdirSync(pictures, { recursive: true });
    rmSync(join(pictures, 'Untitled_0001.png'), { force: true });
    kivo = await startKivo();
    await shownWindow(kivo.driver);
    await askForSequence(kivo.driver);
    await chooser();
    await acceptShownFolder();
    await exported(kivo.driver, pictures);
    expect(existsSync(join(pictures, 'Untitled_0001.png'))).toBe(true);
  });
});
