// Large bodies and answers through the shared buffers of our web-process extension, driven
// through the page's own invoke and the real file commands; and the same calls where the
// extension is not there.
import { copyFileSync, mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { SHARED_THRESHOLD } from '../page/bridge/invoke';
import { KIVO, type Kivo, startKivo } from './harness';

function fnv1a(bytes: Uint8Array): number {
  let hash = 0x811c9dc5;
  for (let i = 0; i < bytes.length; i++) hash = Math.imul(hash ^ bytes[i]!, 0x01000193) >>> 0;
  return hash >>> 0;
}

// Runs in the page: saves generated contents of each size through invoke('save_file'), all at
// once, then reads each back with invoke('open_file'), all at once, and compares. Answers what
// each call saw and how the bridge carried them.
const SAVE_AND_OPEN = `
  const [files, done] = arguments;
  const { invoke, bridgeRoads } = window.__kivoTest;
  const fnv1a = ${fnv1a.toString()};
  const contentsOf = (size, seed) => {
    const bytes = new Uint8Array(size);
    let x = seed | 1;
    for (let i = 0; i < size; i++) { x ^= x << 13; x ^= x >>> 17; x ^= x << 5; bytes[i] = x & 0xff; }
    return bytes;
  };
  const bodyOf = (path, contents) => {
    const name = new TextEncoder().encode(path);
    const body = new Uint8Array(4 + name.length + contents.length);
    new DataView(body.buffer).setUint32(0, name.length, true);
    body.set(name, 4);
    body.set(contents, 4 + name.length);
    return body;
  };
  (async () => {
    const before = { ...bridgeRoads };
    const all = files.map(({ path, size, seed }) => ({ path, contents: contentsOf(size, seed) }));
    const bodies = all.map(({ path, contents }) => bodyOf(path, contents));
    const saved = await Promise.all(bodies.map((body) => invoke('save_file', body)));
    // The page may reuse its bytes as soon as the call is made: the saved files must not see it.
    for (const body of bodies) body.fill(0xee);
    const read = await Promise.all(all.map(({ path }) => invoke('open_file', { path })));
    const outcome = all.map(({ contents }, i) => {
      const back = new Uint8Array(read[i]);
      let mismatches = back.length === contents.length ? 0 : -1;
      if (mismatches === 0) for (let j = 0; j < back.length; j++) if (back[j] !== contents[j]) mismatches++;
      return { saved: saved[i], isBuffer: read[i] instanceof ArrayBuffer, length: back.length, mismatches, hash: fnv1a(contents) };
    });
    const after = { ...bridgeRoads };
    done({ outcome, roads: Object.fromEntries(Object.keys(after).map((k) => [k, after[k] - before[k]])),
           extension: typeof window.__kivoSharedMemory });
  })().catch((e) => done({ error: String(e) }));
`;

// The program and every process below it (WebKit's web processes among them).
function processTree(root: number): number[] {
  const children = new Map<number, number[]>();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const parent = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      children.set(parent, [...(children.get(parent) ?? []), Number(entry)]);
    } catch {
      // gone meanwhile
    }
  }
  const tree = [root];
  for (let i = 0; i < tree.length; i++) tree.push(...(children.get(tree[i]!) ?? []));
  return tree;
}

// How many mappings of the bridge's shared buffers the processes hold.
function bridgeMappings(pids: number[]): number {
  let count = 0;
  for (const pid of pids) {
    try {
      count += readFileSync(`/proc/${pid}/maps`, 'utf8').split('\n').filter((line) => line.includes('memfd:kivo-bridge')).length;
    } catch {
      // gone meanwhile
    }
  }
  return count;
}

type Outcome = {
  outcome: { saved: unknown; isBuffer: boolean; length: number; mismatches: number; hash: number }[];
  roads: { sharedBodies: number; sharedAnswers: number; plainBodies: number };
  extension: string;
  error?: string;
};

async function saveAndOpen(kivo: Kivo, files: { path: string; size: number; seed: number }[]): Promise<Outcome> {
  const result = (await kivo.driver.executeAsyncScript(SAVE_AND_OPEN, files)) as Outcome;
  expect(result.error).toBeUndefined();
  result.outcome.forEach((file, i) => {
    expect(file).toMatchObject({ saved: null, isBuffer: true, length: files[i]!.size, mismatches: 0 });
    const onDisk = readFileSync(files[i]!.path);
    expect(onDisk.length).toBe(files[i]!.size);
    expect(fnv1a(onDisk)).toBe(file.hash);
  });
  return result;
}

describe('large bodies and answers through shared buffers', () => {
  const dir = mkdtempSync(join(tmpdir(), 'kivo-bridge-e2e-'));
  let kivo: Kivo;
  beforeAll(async () => {
    kivo = await startKivo();
    await kivo.driver.manage().setTimeouts({ script: 120_000 });
  });
  afterAll(async () => {
    await kivo?.quit();
    rmSync(dir, { recursive: true, force: true });
  });

  // Every save's body goes through the extension; answers from the threshold on.
  const path = (size: number) => join(dir, `d${String(size).padStart(9, '0')}.kivo`);
  it.each([
    ['nothing', 0],
    ['a few bytes', 10],
    ['an answer 1 byte below the threshold', SHARED_THRESHOLD - 1],
    ['an answer exactly at the threshold', SHARED_THRESHOLD],
    ['an answer 1 byte above the threshold', SHARED_THRESHOLD + 1],
    ['8 MiB', 8 << 20],
    ['100 MB', 100_000_000],
  ])('%s saves and reads back byte-identical', async (_what, size) => {
    const result = await saveAndOpen(kivo, [{ path: path(size), size, seed: size + 1 }]);
    expect(result.extension).toBe('object');
    expect(result.roads).toEqual({ sharedBodies: 1, plainBodies: 0, sharedAnswers: size >= SHARED_THRESHOLD ? 1 : 0 });
  });

  it('keeps two large calls in flight apart', async () => {
    const files = [1, 2, 3].map((seed) => ({ path: join(dir, `frame-${seed}.bin`), size: (8 << 20) + seed, seed }));
    const result = await saveAndOpen(kivo, files);
    expect(result.roads).toEqual({ sharedBodies: 3, plainBodies: 0, sharedAnswers: 3 });
  });

  it('writes saves of one file in the order they were made, large or small', async () => {
    const target = join(dir, 'order.kivo');
    const finished = await kivo.driver.executeAsyncScript(`
      const [path, done] = arguments;
      const { invoke } = window.__kivoTest;
      const bodyOf = (size) => {
        const name = new TextEncoder().encode(path);
        const body = new Uint8Array(4 + name.length + size).fill(size & 0xff);
        new DataView(body.buffer).setUint32(0, name.length, true);
        body.set(name, 4);
        return body;
      };
      // Not awaited one by one: a manual save and an auto-save may both be under way.
      Promise.all([10, 8 << 20, 7, 300000].map((size) => invoke('save_file', bodyOf(size)))).then(() => done(true));
    `, target);
    expect(finished).toBe(true);
    expect(readFileSync(target)).toEqual(Buffer.alloc(300000, 300000 & 0xff));
  });

  it("answers a large call's error through the extension, and a later call still goes shared", async () => {
    const outcome = await kivo.driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      const { invoke, bridgeRoads } = window.__kivoTest;
      const before = bridgeRoads.sharedBodies;
      const frame = new Uint8Array(8 << 20);
      const errors = [];
      (async () => {
        for (let i = 0; i < 3; i++) await invoke('export_frame', frame).then(() => errors.push(null), (e) => errors.push(e));
        done({ errors, shared: bridgeRoads.sharedBodies - before });
      })();
    `);
    expect(outcome).toEqual({ errors: Array(3).fill('no export is running'), shared: 3 });
  });

  it('gives the buffers back to the system, in both processes, once the page has gone quiet', async () => {
    await saveAndOpen(kivo, [{ path: join(dir, 'quiet.bin'), size: 8 << 20, seed: 5 }]);
    expect(bridgeMappings(processTree(kivo.pid()!))).toBeGreaterThan(0);
    // The page lets go after 10 s without a call, the host frees what has been idle for 30 s.
    const deadline = Date.now() + 90_000;
    while (bridgeMappings(processTree(kivo.pid()!)) > 0 && Date.now() < deadline) await new Promise((r) => setTimeout(r, 1000));
    expect(bridgeMappings(processTree(kivo.pid()!))).toBe(0);
  }, 120_000);

  it('gives the shared memory to our own main frame only', async () => {
    const seen = await kivo.driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      const frame = document.createElement('iframe');
      frame.src = '/not-a-page';
      frame.onload = () => { done({ main: typeof window.__kivoSharedMemory, frame: typeof frame.contentWindow.__kivoSharedMemory }); frame.remove(); };
      document.body.append(frame);
    `);
    expect(seen).toEqual({ main: 'object', frame: 'undefined' });
  });
});

describe('without the extension', () => {
  // A copy of the executable in a folder of its own has no extension beside it.
  const dir = mkdtempSync(join(tmpdir(), 'kivo-bridge-plain-'));
  const lone = join(dir, 'kivo');
  copyFileSync(KIVO, lone);
  let kivo: Kivo;
  beforeAll(async () => {
    kivo = await startKivo({ binary: lone });
    await kivo.driver.manage().setTimeouts({ script: 120_000 });
  });
  afterAll(async () => {
    await kivo?.quit();
    rmSync(dir, { recursive: true, force: true });
  });

  it('saves and reads large files through plain bodies', async () => {
    const files = [1, 2].map((seed) => ({ path: join(dir, `plain-${seed}.bin`), size: (8 << 20) + seed, seed }));
    const result = await saveAndOpen(kivo, files);
    expect(result.extension).toBe('undefined');
    expect(result.roads).toEqual({ sharedBodies: 0, plainBodies: 2, sharedAnswers: 0 });
  });
});
