// Measures, in the real web view: a 100 MB save_file and open_file through the page's invoke
// (shared buffers) and through plain POST bodies, alternating rounds; an 8 MiB raw call round
// trip both ways; and both ways for bodies around the threshold. Writes the figures as JSON to
// BRIDGE_BENCH_OUT.
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { expect, it } from 'vitest';

import { startKivo } from '../../e2e/harness';

const FOLDER = process.env.BRIDGE_BENCH_DIR!;
const SIZE = Number(process.env.BRIDGE_BENCH_SIZE ?? 100_000_000);
const ROUNDS = Number(process.env.BRIDGE_BENCH_ROUNDS ?? 5);

const BENCH_SCRIPT = `
  const [path, size, rounds] = arguments;
  const done = arguments[arguments.length - 1];
  const { invoke } = window.__kivoTest;
  const shared = window.__kivoSharedMemory;
  const plain = (name, type, body) =>
    fetch('/ipc/' + name, { method: 'POST', headers: { 'Content-Type': type }, body });
  // What invoke does above its threshold, for any size.
  const callShared = (name, bytes) => new Promise((resolve, reject) => shared.call(name, bytes, resolve, reject));
  const time = async (work) => { const start = performance.now(); await work(); return performance.now() - start; };
  // The page's clock is coarse: short calls are timed ten at a time.
  const timeTen = async (work) => (await time(async () => { for (let i = 0; i < 10; i++) await work(); })) / 10;
  (async () => {
    if (!shared) throw new Error('the extension is not loaded');
    const contents = new Uint8Array(size);
    const words = new Uint32Array(contents.buffer, 0, size >> 2);
    let x = 0x9e3779b9;
    for (let i = 0; i < words.length; i++) { x ^= x << 13; x ^= x >>> 17; x ^= x << 5; words[i] = x; }
    const name = new TextEncoder().encode(path);
    const body = new Uint8Array(4 + name.length + size);
    new DataView(body.buffer).setUint32(0, name.length, true);
    body.set(name, 4);
    body.set(contents, 4 + name.length);

    const figures = { saveShared: [], savePlain: [], openShared: [], openPlain: [], callShared: [], callPlain: [], sweep: [] };
    for (let r = 0; r < rounds; r++) {
      figures.saveShared.push(await time(() => invoke('save_file', body)));
      figures.savePlain.push(await time(async () => {
        const answer = await plain('save_file', 'application/octet-stream', body);
        if (!answer.ok) throw new Error(await answer.text());
      }));
      let length = 0;
      figures.openShared.push(await time(async () => { length = (await invoke('open_file', { path })).byteLength; }));
      if (length !== size) throw new Error('open_file answered ' + length + ' bytes');
      figures.openPlain.push(await time(async () => {
        length = (await (await plain('open_file', 'application/json', JSON.stringify({ path }))).arrayBuffer()).byteLength;
      }));
      if (length !== size) throw new Error('open_file answered ' + length + ' bytes');
    }

    // export_frame without an export: the whole body reaches the command, which answers an error.
    const frame = contents.subarray(0, 8 << 20);
    const refuse = (promise) => promise.then(() => { throw new Error('export_frame succeeded'); }, () => undefined);
    for (let r = 0; r < 15; r++) {
      figures.callShared.push(await timeTen(() => refuse(invoke('export_frame', frame))));
      figures.callPlain.push(await timeTen(async () => { await (await plain('export_frame', 'application/octet-stream', frame)).text(); }));
    }

    for (const bytes of [16 << 10, 64 << 10, 128 << 10, 256 << 10, 512 << 10, 1 << 20, 2 << 20]) {
      const part = contents.subarray(0, bytes);
      const sharedTimes = [], plainTimes = [];
      for (let r = 0; r < 7; r++) {
        sharedTimes.push(await timeTen(() => callShared('export_frame', part)));
        plainTimes.push(await timeTen(async () => { await (await plain('export_frame', 'application/octet-stream', part)).text(); }));
      }
      figures.sweep.push({ bytes, shared: sharedTimes, plain: plainTimes });
    }
    done(figures);
  })().catch((e) => done({ error: String(e) }));
`;

it('measures the bridge', async () => {
  const kivo = await startKivo();
  try {
    await kivo.driver.manage().setTimeouts({ script: 1_180_000 });
    const figures = (await kivo.driver.executeAsyncScript(BENCH_SCRIPT, join(FOLDER, 'page.bin'), SIZE, ROUNDS)) as Record<
      string,
      unknown
    >;
    expect(figures.error).toBeUndefined();
    writeFileSync(process.env.BRIDGE_BENCH_OUT!, JSON.stringify(figures));
  } finally {
    await kivo.quit();
  }
});
