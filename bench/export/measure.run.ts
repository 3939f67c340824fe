// Exports a 120-frame 1920 × 1080 drawing with strokes on every frame as MP4 from the page of the
// real program, timed from the call to its end, then decodes that MP4 back into raw frames for
// the native reference. Writes the figures as JSON to EXPORT_BENCH_OUT.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, statSync, writeFileSync } from 'node:fs';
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
const ROUNDS = Number(process.env.ROUNDS ?? 2);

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

it('exports from the page', async () => {
  const dir = mkdtempSync(join(tmpdir(), 'kivo-export-bench-'));
  const file = join(dir, 'bench.kivo');
  writeFileSync(file, packDocument(drawing(), '1.0.0'));
  const kivo = await startKivo({ args: [file] });
  try {
    const driver = kivo.driver;
    await driver.wait(async () => driver.executeScript('return window.__kivoTest?.main?.doc().root.layers[0]?.spans.length === 120'), 60_000);
    await driver.manage().setTimeouts({ script: 600_000 });
    const seconds: number[] = [];
    const path = join(dir, 'page.mp4');
    for (let round = 0; round < ROUNDS; round++) {
      const outcome = (await driver.executeAsyncScript(
        `const [path, done] = arguments;
         const t = window.__kivoTest;
         const begin = performance.now();
         t.export.exportMovie(t.main.doc(), 0, ${FRAMES - 1}, path, () => {}, () => false, { kind: 'video' })
           .then((ok) => done({ ok, seconds: (performance.now() - begin) / 1000 }), (e) => done({ error: String(e) }));`,
        path,
      )) as { ok?: boolean; seconds?: number; error?: string };
      expect(outcome.error).toBeUndefined();
      seconds.push(outcome.seconds!);
    }
    expect(statSync(path).size).toBeGreaterThan(0);
    // The page's frames, decoded back, for the native job to take from memory.
    const raw = join(process.env.EXPORT_BENCH_RAW!);
    execFileSync('ffmpeg', ['-v', 'error', '-y', '-i', path, '-f', 'rawvideo', '-pix_fmt', 'rgba', raw]);
    writeFileSync(process.env.EXPORT_BENCH_OUT!, JSON.stringify({ frames: FRAMES, seconds }));
  } finally {
    await kivo.quit();
    rmSync(dir, { recursive: true, force: true });
  }
});
