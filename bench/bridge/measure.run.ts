// Measures, in the real web view: a 100 MB save_file and open_file through the page's invoke
// (shared buffers) and through plain POST bodies; an 8 MiB raw call round trip both ways; and
// both ways for bodies around the threshold. The native write, read and memcpy they are held
// against take turns with them, round by round and in alternating order, in one native process
// (bench_bridge_native), so each pair meets the same state of the disk and of the machine.
// Writes the figures as JSON to BRIDGE_BENCH_OUT.
import { spawn } from 'node:child_process';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { writeFileSync } from 'node:fs';

import { expect, it } from 'vitest';

import { startKivo } from '../../e2e/harness';

const FOLDER = process.env.BRIDGE_BENCH_DIR!;
const SIZE = Number(process.env.BRIDGE_BENCH_SIZE ?? 100_000_000);
const ROUNDS = Number(process.env.BRIDGE_BENCH_ROUNDS ?? 9);
const NATIVE = process.env.BRIDGE_BENCH_NATIVE!;

// Builds the file's bytes and the save request once, for every round.
const SETUP_SCRIPT = `
  const [path, size] = arguments;
  const done = arguments[arguments.length - 1];
  if (!window.__kivoSharedMemory) return done({ error: 'the extension is not loaded' });
  const contents = new Uint8Array(size);
  const words = new Uint32Array(contents.buffer, 0, size >> 2);
  let x = 0x9e3779b9;
  for (let i = 0; i < words.length; i++) { x ^= x << 13; x ^= x >>> 17; x ^= x << 5; words[i] = x; }
  const name = new TextEncoder().encode(path);
  const body = new Uint8Array(4 + name.length + size);
  new DataView(body.buffer).setUint32(0, name.length, true);
  body.set(name, 4);
  body.set(contents, 4 + name.length);
  window.__bridgeBench = { path, size, contents, body };
  done({});
`;

// One timed step of the page, by name; answers milliseconds.
const STEP_SCRIPT = `
  const [step] = arguments;
  const done = arguments[arguments.length - 1];
  const { invoke } = window.__kivoTest;
  const { path, size, contents, body } = window.__bridgeBench;
  const shared = window.__kivoSharedMemory;
  const plain = (name, type, body) =>
    fetch('/ipc/' + name, { method: 'POST', headers: { 'Content-Type': type }, body });
  // What invoke does above its threshold, for any size.
  const callShared = (name, bytes) => new Promise((resolve, reject) => shared.call(name, bytes, resolve, reject));
  const time = async (work) => { const start = performance.now(); await work(); return performance.now() - start; };
  // The page's clock is coarse: short calls are timed ten at a time.
  const timeTen = async (work) => (await time(async () => { for (let i = 0; i < 10; i++) await work(); })) / 10;
  const sized = (length) => { if (length !== size) throw new Error('open_file answered ' + length + ' bytes'); };
  // export_frame without an export: the whole body reaches the command, which answers an error.
  const refuse = (promise) => promise.then(() => { throw new Error('export_frame succeeded'); }, () => undefined);
  const frame = contents.subarray(0, 8 << 20);
  const steps = {
    saveShared: () => time(() => invoke('save_file', body)),
    savePlain: () => time(async () => {
      const answer = await plain('save_file', 'application/octet-stream', body);
      if (!answer.ok) throw new Error(await answer.text());
    }),
    openShared: () => time(async () => sized((await invoke('open_file', { path })).byteLength)),
    openPlain: () => time(async () =>
      sized((await (await plain('open_file', 'application/json', JSON.stringify({ path }))).arrayBuffer()).byteLength)),
    callShared: () => timeTen(() => refuse(invoke('export_frame', frame))),
    callPlain: () => timeTen(async () => { await (await plain('export_frame', 'application/octet-stream', frame)).text(); }),
  };
  (async () => {
    if (steps[step]) return done(await steps[step]());
    // The sweep: both roads for bodies around the threshold.
    const sweep = [];
    for (const bytes of [16 << 10, 64 << 10, 128 << 10, 256 << 10, 512 << 10, 1 << 20, 2 << 20]) {
      const part = contents.subarray(0, bytes);
      const sharedTimes = [], plainTimes = [];
      for (let r = 0; r < 7; r++) {
        sharedTimes.push(await timeTen(() => callShared('export_frame', part)));
        plainTimes.push(await timeTen(async () => { await (await plain('export_frame', 'application/octet-stream', part)).text(); }));
      }
      sweep.push({ bytes, shared: sharedTimes, plain: plainTimes });
    }
    done(sweep);
  })().catch((e) => done({ error: String(e) }));
`;

// The native process, one command at a time.
function startNative(folder: string, size: number) {
  const child = spawn(NATIVE, [folder, String(size)], { stdio: ['pipe', 'pipe', 'inherit'] });
  const lines = createInterface({ input: child.stdout! })[Symbol.asyncIterator]();
  const next = async () => {
    const line = await lines.next();
    if (line.done) throw new Error('bench_bridge_native ended');
    return line.value;
  };
  return {
    ready: next,
    async run(command: string): Promise<number> {
      child.stdin!.write(command + '\n');
      return Number(await next());
    },
    stop() {
      child.stdin!.end();
    },
  };
}

it('measures the bridge', async () => {
  const native = startNative(FOLDER, SIZE);
  const kivo = await startKivo();
  try {
    await native.ready();
    await kivo.driver.manage().setTimeouts({ script: 600_000 });
    const page = async (step: string) => {
      const result = (await kivo.driver.executeAsyncScript(STEP_SCRIPT, step)) as unknown;
      if (typeof result === 'object' && result && 'error' in result) throw new Error(String(result.error));
      return result as number;
    };
    const setup = (await kivo.driver.executeAsyncScript(SETUP_SCRIPT, join(FOLDER, 'page.bin'), SIZE)) as { error?: string };
    expect(setup.error).toBeUndefined();

    const steps = ['saveShared', 'savePlain', 'write', 'openShared', 'openPlain', 'read', 'callShared', 'callPlain', 'memcpy'] as const;
    const figures = Object.fromEntries(steps.map((step) => [step, [] as number[]])) as Record<(typeof steps)[number], number[]>;
    // Each pair in turn, the one that goes first alternating round by round.
    const pair = async (round: number, pageStep: (typeof steps)[number], nativeStep: (typeof steps)[number]) => {
      if (round % 2 === 0) {
        figures[pageStep].push(await page(pageStep));
        figures[nativeStep].push(await native.run(nativeStep));
      } else {
        figures[nativeStep].push(await native.run(nativeStep));
        figures[pageStep].push(await page(pageStep));
      }
    };
    for (let r = 0; r < ROUNDS; r++) {
      await pair(r, 'saveShared', 'write');
      figures.savePlain.push(await page('savePlain'));
      await pair(r, 'openShared', 'read');
      figures.openPlain.push(await page('openPlain'));
    }
    for (let r = 0; r < 16; r++) {
      await pair(r, 'callShared', 'memcpy');
      figures.callPlain.push(await page('callPlain'));
    }
    const sweep = await page('sweep');
    writeFileSync(process.env.BRIDGE_BENCH_OUT!, JSON.stringify({ ...figures, sweep }));
  } finally {
    native.stop();
    await kivo.quit();
  }
});
