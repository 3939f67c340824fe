// The program's dialogs as the tests reach them (message dialogs read over the accessibility bus,
// file choosers typed into), with the program's output kept: reading and answering a dialog
// leaves no CRITICAL line in what the program prints.
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { answer, answerFileChooser, shownDialogs, waitForDialog } from './dialogs';
import { type Kivo, startKivo } from './harness';

// The CRITICAL lines printed since `from` (a length of the output). The helpers block this process
// while they run, so what the program wrote meanwhile still waits in the pipe: let it arrive first.
async function criticalLines(kivo: Kivo, from: number): Promise<string[]> {
  await new Promise((r) => setTimeout(r, 200));
  return kivo.output().slice(from).split('\n').filter((line) => line.includes('CRITICAL'));
}

// Starts a dialog call in the page and returns once it is sent (the helpers that answer dialogs
// block this process while they wait for the dialog); `reply` waits for the call's answer.
async function ask(kivo: Kivo, name: string, args: Record<string, unknown>): Promise<void> {
  await kivo.driver.executeScript(
    `window.__dialogReply = undefined;
     fetch('/ipc/' + encodeURIComponent(arguments[0]), {
       method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(arguments[1]),
     }).then(async (r) => { window.__dialogReply = { ok: r.ok, value: JSON.parse(await r.text()) }; });`,
    name,
    args,
  );
}

async function reply(kivo: Kivo): Promise<unknown> {
  const read = () => kivo.driver.executeScript('return window.__dialogReply ?? null');
  await kivo.driver.wait(async () => (await read()) !== null, 10_000);
  return read();
}

describe('dialogs reached the way the tests reach them', () => {
  const dir = mkdtempSync(join(tmpdir(), 'kivo-dialog-reading-'));
  let kivo: Kivo;
  beforeAll(async () => {
    kivo = await startKivo({ captureOutput: true });
  });
  afterAll(async () => {
    await kivo?.quit();
    rmSync(dir, { recursive: true, force: true });
  });

  it('reads a question while it is open, and nothing of it once answered', async () => {
    const from = kivo.output().length;
    const text = 'Keep this drawing?';
    await ask(kivo, 'plugin:dialog|message', {
      message: text, kind: 'warning', buttons: 'okCancel', okLabel: 'Keep', cancelLabel: 'Drop',
    });
    const shown = await waitForDialog(text);
    expect(shown?.buttons).toEqual(['Drop', 'Keep']);
    await answer('Escape');
    expect(await reply(kivo)).toEqual({ ok: true, value: false });
    // Right after it closed is when a reader could still meet the dialog's parts.
    for (let i = 0; i < 4; i++) expect(shownDialogs().some((d) => d.texts.includes(text))).toBe(false);
    expect(await criticalLines(kivo, from)).toEqual([]);
  });

  it('opens the file whose path is typed into the open dialog', async () => {
    const from = kivo.output().length;
    const path = join(dir, 'chosen.kivo');
    writeFileSync(path, 'any bytes');
    await ask(kivo, 'plugin:dialog|open', { title: 'Open' });
    await answerFileChooser('Open', path, { untilClosed: true });
    expect(await reply(kivo)).toEqual({ ok: true, value: path });
    expect(await criticalLines(kivo, from)).toEqual([]);
  });
});
