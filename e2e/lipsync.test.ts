// Lip sync on the real program: a drawing with a mouth symbol and a spoken voice, opened as the
// file given at start; the mouths are assigned in the dialog, the sync runs our tool, and the
// mouth layer's keys follow what it heard.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { By, Key } from 'selenium-webdriver';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { packDocument } from '../page/files';
import { doc, instance, layer, library, span, stroke, symbol } from '../page/model/testing/builders';
import { MOUTHS, type Document, type Span } from '../page/model/types';
import { type Kivo, startKivo } from './harness';

const FPS = 24;

// Nine frames, each a stroke in its own place, so each mouth has a frame of its own.
function mouthSymbol() {
  const frames = MOUTHS.map((_, i) => span(i, 1, [stroke(`m${i}`, [i * 10, 0, 4, 0, i * 10 + 5, 5, 4, 16])]));
  return symbol('mouth', [layer('mouth-lines', 'line', frames)], { name: 'Mouth' });
}

function drawing(wav: Uint8Array, frames: number): Document {
  return doc(
    [
      layer('face', 'line', [span(0, frames, [instance('lips', 'mouth'), stroke('head')])], { name: 'Face' }),
      layer('voice', 'audio', [span(0, frames, [], { sound: { id: 'said', offset: 0 } })], { name: 'Voice' }),
    ],
    { library: library(mouthSymbol()), sounds: { said: { id: 'said', name: 'said', format: 'wav', data: wav } } },
  );
}

describe('lip sync', () => {
  const dir = mkdtempSync(join(tmpdir(), 'kivo-lipsync-e2e-'));
  let kivo: Kivo;
  let frames = 0;

  beforeAll(async () => {
    const raw = join(dir, 'said-22k.wav');
    execFileSync('espeak-ng', ['-w', raw, 'Hello there. Look at my mouth while I talk to you.'], { timeout: 30_000 });
    const wav = new Uint8Array(readFileSync(raw));
    // espeak-ng writes 22,050 Hz mono 16-bit: the data chunk's bytes give its length.
    const seconds = (wav.length - 44) / (22050 * 2);
    frames = Math.ceil(seconds * FPS) + 12;
    const path = join(dir, 'talking.kivo');
    writeFileSync(path, packDocument(drawing(wav, frames), '1.0.0'));
    kivo = await startKivo({ args: [path], env: { XDG_DATA_HOME: join(dir, 'data') } });
    await kivo.driver.wait(async () => (await kivo.driver.executeScript('return window.__kivoTest?.main?.doc().library.mouth !== undefined')) === true, 15_000);
    await kivo.driver.executeScript(`window.__kivoTest.main.update({ tool: 'select', instance: 'lips' });`);
  }, 60_000);

  afterAll(async () => {
    await kivo?.quit();
    rmSync(dir, { recursive: true, force: true });
  });

  const openDialog = async () => {
    const button = await kivo.driver.wait(async () => (await kivo.driver.findElements(By.xpath("//section[contains(@class,'instance-section')]//button[text()='Lip Sync']")))[0], 10_000);
    await button!.click();
    const found = await kivo.driver.wait(async () => (await kivo.driver.findElements(By.css('[role="dialog"][aria-label="Lip sync"]')))[0], 10_000);
    if (!found) throw new Error('the Lip sync dialog did not open');
    return found;
  };

  it('shows the symbol frames in the instance section and closes the dialog on Escape', async () => {
    // The instance section fills in with the window's next render after the selection.
    await kivo.driver
      .wait(async () => (await kivo.driver.findElements(By.css('.instance-frames .thumb-frame'))).length === 9, 10_000)
      .catch(() => undefined);
    const picker = await kivo.driver.findElements(By.css('.instance-frames .thumb-frame'));
    expect(picker).toHaveLength(9);
    await openDialog();
    await kivo.driver.actions().sendKeys(Key.ESCAPE).perform();
    await kivo.driver.wait(async () => (await kivo.driver.findElements(By.css('.dialog.lipsync'))).length === 0, 5000);
    expect(await kivo.driver.executeScript('return window.__kivoTest.main.editing.lipSync')).toBe(false);
  });

  it('syncs the mouth to the voice', async () => {
    const dialog = await openDialog();
    // Nine clicks assign the nine mouths to the frames 1 to 9 in order.
    const frameButtons = await dialog.findElements(By.css('.frames .thumb-frame'));
    expect(frameButtons).toHaveLength(9);
    for (const button of frameButtons) await button.click();
    expect(await dialog.findElement(By.css('.mouth.on')).getAttribute('data-mouth')).toBe('H');
    await dialog.findElement(By.xpath(".//button[text()='Sync']")).click();
    await kivo.driver.wait(async () => (await kivo.driver.findElements(By.css('.dialog.lipsync'))).length === 0, 60_000);

    const result = (await kivo.driver.executeScript(`
      const doc = window.__kivoTest.main.doc();
      return { spans: doc.root.layers[0].spans.map((s) => ({ start: s.start, duration: s.duration,
        mouth: s.elements.find((e) => e.id === 'lips'), head: s.elements.some((e) => e.id === 'head') })),
        mouths: doc.library.mouth.mouths, toast: document.querySelector('.toast')?.textContent ?? null };
    `)) as { spans: (Pick<Span, 'start' | 'duration'> & { mouth: { loop: string; firstFrame: number }; head: boolean })[]; mouths: unknown; toast: string | null };

    expect(result.mouths).toEqual(Object.fromEntries(MOUTHS.map((m, i) => [m, i])));
    expect(result.toast).toBe(`Lip synced over frames 1-${frames}`);
    const spans = result.spans;
    // The keys cover the voice's frames end to end, each showing one mouth alone.
    expect(spans[0]!.start).toBe(0);
    expect(spans.at(-1)!.start + spans.at(-1)!.duration).toBe(frames);
    for (let i = 1; i < spans.length; i++) expect(spans[i]!.start).toBe(spans[i - 1]!.start + spans[i - 1]!.duration);
    for (const s of spans) {
      expect(s.mouth.loop).toBe('single');
      expect(s.head).toBe(true);
    }
    const shown = spans.map((s) => s.mouth.firstFrame);
    // Rest before the speech and after it, and the mouth moving through several shapes between.
    expect(shown[0]).toBe(0);
    expect(shown.at(-1)).toBe(0);
    expect(spans.length).toBeGreaterThanOrEqual(6);
    expect(new Set(shown).size).toBeGreaterThanOrEqual(4);
    for (let i = 1; i < shown.length; i++) expect(shown[i]).not.toBe(shown[i - 1]);
  }, 90_000);
});
