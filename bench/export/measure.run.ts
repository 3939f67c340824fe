// Exports a 120-frame 1920 × 1080 drawing with strokes on every frame as MP4 from the page of the
// real program, timed from the call to its end, and the native export job fed the same frames
// from memory (the page's MP4 decoded back), in alternating rounds after one unmeasured round of
// each. Writes the seconds of every round, and where the page's time went, as JSON to
// EXPORT_BENCH_OUT.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { expect, it } from 'vitest';

import { startKivo } from '../../e2e/harness';
import { packDocument } from '../../page/files';
import { DEFAULT_SETTINGS } from '../../page/model/document';
import { doc as documentWith, layer, span, stroke } from '../../page/model/testing/builders';
import type { Span } from '../../page/model/types';

const FRAMES = 120;
const STROKES = 150;
const ROUNDS = Number(process.env.ROUNDS ?? 5);

// Wandering lines that move a little from frame to frame, as drawn animation does.
function drawing() {
  let seed = 12345;
  const random = () => (seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648;
  const starts = Array.from({ length: STROKES }, () => [random() * 1920, random() * 1080, random() * Math.PI * 2, 2 + random() * 10]);
  const spans: Span[] = [];
  for (let f = 0; f < FRAMES; f++) {
    const strokes = starts.map(([x0, y0, h0, width], s) => {
      const points = new Float32Array(24 * 4);
      let x = x0! + f * 3;
      let y = y0! + Math.sin(f / 10 + s) * 20;
      let heading = h0!;
      for (let i = 0; i < 24; i++) {
        heading += Math.sin(i + s) * 0.3;
        x += Math.cos(heading) * 8;
        y += Math.sin(heading) * 8;
        points.set([x, y, width! * (0.4 + 0.6 * Math.sin((i / 23) * Math.PI)), i * 8], i * 4);
      }
      return stroke(`s${f}-${s}`, Array.from(points), { style: { color: `#${(s * 2654435761 % 16777216).toString(16).padStart(6, '0')}ff`, widthScale: 1 } });
    });
    spans.push(span(f, 1, strokes));
  }
  return documentWith([layer('ink', 'line', spans)], { settings: { ...DEFAULT_SETTINGS, background: '#f0ece2ff' } });
}

/** The web process among the program's children (the page runs there, with the rasteriser's threads). */
function webProcess(program: number): number | null {
  for (const task of readdirSync(`/proc/${program}/task`)) {
    for (const child of readFileSync(`/proc/${program}/task/${task}/children`, 'utf8').split(' ').filter(Boolean)) {
      if (readFileSync(`/proc/${child}/comm`, 'utf8').startsWith('WebKitWebProces')) return Number(child);
    }
  }
  return null;
}

/** Processor milliseconds the process has used so far, all its threads. */
function processorMs(pid: number): number {
  // Fields after the command's closing parenthesis: utime and stime are the 12th and 13th.
  const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
  const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
  return ((Number(fields[11]) + Number(fields[12])) * 1000) / 100;
}

/** Milliseconds the page spent, summed over a round's frames. */
interface PageSpent {
  draw: number;
  readBack: number;
  handOver: number;
  waitForAnswer: number;
  /** From the call to the first frame's drawing: the renderer, the soundtrack, ffmpeg's start. */
  setUp: number;
  /** From the last frame's hand-over to the end: ffmpeg finishing the file. */
  finish: number;
  /** Processor time of the whole web process over the round. */
  processor: number;
}

// One export from the page through a host that times the page's own steps: drawing, reading the
// frame back, the call's synchronous part (the copy into shared memory) and the wait for the
// previous frame's answer before the next is handed over.
const PAGE_ROUND = `
  const [path, frames, done] = arguments;
  const t = window.__kivoTest;
  const host = t.export.pageHost;
  const spent = { draw: 0, readBack: 0, handOver: 0, waitForAnswer: 0, setUp: 0, finish: 0 };
  let lastHandOver = 0;
  let read = null;
  const timed = (key, run) => { const from = performance.now(); try { return run(); } finally { spent[key] += performance.now() - from; } };
  const timedHost = {
    ...host,
    makeRenderer(width, height) {
      const renderer = host.makeRenderer(width, height);
      return {
        prepare: (pictures) => renderer.prepare(pictures),
        render: (spec, options) => {
          if (!spent.setUp) spent.setUp = performance.now() - begin;
          return timed('draw', () => renderer.render(spec, options));
        },
        pixels: (into) => { const out = timed('readBack', () => renderer.pixels(into)); read = performance.now(); return out; },
        dispose: () => renderer.dispose(),
      };
    },
    invoke(name, args) {
      if (name !== 'export_frame') return host.invoke(name, args);
      if (read !== null) spent.waitForAnswer += performance.now() - read;
      read = null;
      const sent = timed('handOver', () => host.invoke(name, args));
      lastHandOver = performance.now();
      return sent;
    },
  };
  const begin = performance.now();
  t.export.exportMovie(t.main.doc(), 0, frames - 1, path, () => {}, () => false, { kind: 'video' }, timedHost)
    .then((ok) => {
      const end = performance.now();
      spent.finish = end - lastHandOver;
      done({ ok, seconds: (end - begin) / 1000, spent });
    }, (e) => done({ error: String(e) }));`;

it('exports from the page and from memory', async () => {
  const native = process.env.EXPORT_BENCH_NATIVE!;
  const raw = process.env.EXPORT_BENCH_RAW!;
  const dir = mkdtempSync(join(tmpdir(), 'kivo-export-bench-'));
  const file = join(dir, 'bench.kivo');
  writeFileSync(file, packDocument(drawing(), '1.0.0'));
  const kivo = await startKivo({ args: [file] });
  try {
    const driver = kivo.driver;
    await driver.wait(async () => driver.executeScript('return window.__kivoTest?.main?.doc().root.layers[0]?.spans.length === 120'), 60_000);
    await driver.manage().setTimeouts({ script: 600_000 });
    const path = join(dir, 'page.mp4');
    const web = webProcess(kivo.pid()!);
    expect(web).not.toBeNull();
    const fromPage = async () => {
      const before = processorMs(web!);
      const outcome = (await driver.executeAsyncScript(PAGE_ROUND, path, FRAMES)) as { ok?: boolean; seconds?: number; spent?: PageSpent; error?: string };
      const processor = processorMs(web!) - before;
      expect(outcome.error).toBeUndefined();
      expect(outcome.ok).toBe(true);
      return { seconds: outcome.seconds!, spent: { ...outcome.spent!, processor } };
    };
    const fromMemory = () => {
      const out = execFileSync(native, [raw, '1920', '1080', '1', join(dir, 'native.mp4')], { encoding: 'utf8' });
      const [frames, seconds] = out.trim().split(' ').map(Number);
      expect(frames).toBe(FRAMES);
      return seconds!;
    };
    // The first round of each warms up and is not counted; the page's gives the frames.
    await fromPage();
    expect(statSync(path).size).toBeGreaterThan(0);
    execFileSync('ffmpeg', ['-v', 'error', '-y', '-i', path, '-f', 'rawvideo', '-pix_fmt', 'rgba', raw]);
    fromMemory();
    const page: number[] = [];
    const memory: number[] = [];
    const spent: PageSpent[] = [];
    for (let round = 0; round < ROUNDS; round++) {
      // Which goes first alternates, so a change of load falls on both alike.
      const pageRound = async () => {
        const { seconds, spent: round } = await fromPage();
        page.push(seconds);
        spent.push(round);
      };
      if (round % 2 === 0) {
        await pageRound();
        memory.push(fromMemory());
      } else {
        memory.push(fromMemory());
        await pageRound();
      }
    }
    writeFileSync(process.env.EXPORT_BENCH_OUT!, JSON.stringify({ frames: FRAMES, page, native: memory, spent }));
  } finally {
    await kivo.quit();
    rmSync(dir, { recursive: true, force: true });
  }
});
