// Recording takes on the real program that cannot become sounds at once: the take's layer went
// away, or the temporary folder is full. The program runs in a mount namespace of its own whose
// temporary folder is a small tmpfs, which the test fills and empties again through the
// program's own view of it (/proc/<pid>/root).
import { chmodSync, closeSync, mkdtempSync, openSync, rmSync, unlinkSync, writeFileSync, writeSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { TAKE_KEPT } from '../page/app/recordingTakes';
import { answer, shownDialogs } from './dialogs';
import { KIVO, type Kivo, startKivo } from './harness';

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

// Writes until the folder takes no more.
function fill(path: string): void {
  const fd = openSync(path, 'w');
  const block = Buffer.alloc(64 * 1024, 1);
  try {
    for (;;) writeSync(fd, block);
  } catch (error) {
    if ((error as NodeJS.ErrnoException).code !== 'ENOSPC') throw error;
  } finally {
    closeSync(fd);
  }
}

async function dialogText(start: string, timeoutMs = 20_000): Promise<string | undefined> {
  const until = Date.now() + timeoutMs;
  for (;;) {
    const text = shownDialogs()
      .flatMap((d) => d.texts)
      .find((t) => t.startsWith(start));
    if (text || Date.now() > until) return text;
    await sleep(250);
  }
}

describe('a take that cannot become a sound at once', () => {
  const work = mkdtempSync(join(tmpdir(), 'kivo-takes-'));
  const temp = join(work, 'tmp');
  const launcher = join(work, 'kivo-in-own-tmp');
  let kivo: Kivo;

  beforeAll(async () => {
    writeFileSync(
      launcher,
      `#!/bin/sh\nmkdir -p '${temp}'\nexec unshare -m sh -c 'mount --make-rprivate / && mount -t tmpfs -o size=1m tmpfs "$0" && exec "$@"' '${temp}' '${KIVO}' "$@"\n`,
    );
    chmodSync(launcher, 0o755);
    kivo = await startKivo({ binary: launcher, env: { TMPDIR: temp } });
    await kivo.driver.wait(async () => (await kivo.driver.executeScript('return !!window.__kivoTest?.main')) === true, 20_000);
    // A hundred frames to play through.
    await kivo.driver.executeScript(`
      const main = window.__kivoTest.main;
      main.dispatch({ type: 'insertKeyframe', layerId: main.scopeDoc().root.layers[0].id, frame: 99 });
    `);
  });
  afterAll(async () => {
    await kivo?.quit();
    rmSync(work, { recursive: true, force: true });
  });

  const button = 'document.querySelector(".timeline-record")';
  const toast = async () => (await kivo.driver.executeScript('return document.querySelector(".toast")?.textContent ?? ""')) as string;

  // A new sound layer as the lead, and a second of take on it.
  async function recordASecond(): Promise<void> {
    const d = kivo.driver;
    await d.executeScript('window.__kivoTest.main.setFrame(0); document.querySelector(\'button[title="Add a sound layer"]\').click()');
    await d.wait(async () => (await d.executeScript(`return !${button}.disabled`)) === true, 5000);
    await d.executeScript(`${button}.click()`);
    await d.wait(async () => (await d.executeScript(`return ${button}.textContent`)) === '■ Recording', 5000);
    await sleep(1000);
  }

  it('whose layer went away meanwhile says where its file is instead of "Recorded"', async () => {
    const d = kivo.driver;
    await recordASecond();
    await d.executeScript('window.__kivoTest.main.undo()'); // the sound layer goes again
    await d.executeScript(`${button}.click()`);
    await d.wait(async () => (await toast()).startsWith('The take could not be placed on its layer: '), 10_000);
    expect(await toast()).toMatch(new RegExp(`^The take could not be placed on its layer: .+\\. Its file is ${temp}/kivo-said-\\d+-\\d+\\.wav$`));
    expect(await d.executeScript('return Object.keys(window.__kivoTest.main.doc().sounds).length')).toBe(0);
  });

  it('is kept when its file cannot be written, says so, and the next press of the button saves it', async () => {
    const d = kivo.driver;
    await recordASecond();

    const filler = `/proc/${kivo.pid()}/root${temp}/filler`;
    fill(filler);
    await d.executeScript(`${button}.click()`);
    const text = await dialogText('The recording stopped badly.');
    expect(text).toBe(`The recording stopped badly.\n\nNo space left on device (os error 28)\n\n${TAKE_KEPT}`);
    await answer('Return');
    expect(await d.executeScript(`return ${button}.textContent`)).toBe('■ Recording');
    expect(await d.executeScript('return Object.keys(window.__kivoTest.main.doc().sounds).length')).toBe(0);

    unlinkSync(filler);
    await d.executeScript(`${button}.click()`);
    await d.wait(async () => /^Recorded \d+ frames\.$/.test(await toast()), 10_000);
    expect(await d.executeScript(`return ${button}.textContent`)).toBe('● Record');
    const bytes = (await d.executeScript('return Object.values(window.__kivoTest.main.doc().sounds)[0].data.length')) as number;
    expect(bytes).toBeGreaterThan(44 + 2 * 40_000); // about a second at 44.1 kHz
  });
});
