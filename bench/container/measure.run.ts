// Packs and opens a drawing of 5,000 strokes and 50 MB of sound, and zips the same entries with
// fflate alone for reference. Writes the figures as JSON to CONTAINER_BENCH_OUT.
import { writeFileSync } from 'node:fs';
import { zipSync, type Zippable } from 'fflate';
import { expect, it } from 'vitest';
import { packDocument, unpackDocument } from '../../page/files/container';
import { frozen } from '../../page/model/freeze';
import type { Document, Element, Span } from '../../page/model/types';
import { unzipEntries } from '../../page/files/zipRead';

const STROKES = 5_000;
const SAMPLES_PER_STROKE = 120;
const SOUND_BYTES = 50 * 1000 * 1000;
const RUNS = 5;

function drawing(): Document {
  let seed = 1;
  const random = () => ((seed = (seed * 1103515245 + 12345) >>> 0) / 2 ** 32);
  const spans: Span[] = [];
  for (let frame = 0; frame < 100; frame++) {
    const elements: Element[] = [];
    for (let s = 0; s < STROKES / 100; s++) {
      const points = new Float32Array(SAMPLES_PER_STROKE * 4);
      let x = random() * 1920;
      let y = random() * 1080;
      for (let i = 0; i < SAMPLES_PER_STROKE; i++) {
        x += random() * 4 - 2;
        y += random() * 4 - 2;
        points.set([x, y, 2 + random(), i * 8], i * 4);
      }
      const pen = new Float32Array(SAMPLES_PER_STROKE * 3).map(() => random());
      elements.push({ type: 'stroke', id: `s${frame}-${s}`, points, pen, style: { color: '#202020ff', widthScale: 1 } });
    }
    spans.push({ start: frame, duration: 1, elements });
  }
  const sound = new Uint8Array(SOUND_BYTES).map((_, i) => (i * 31 + (i >> 9)) & 0xff);
  return frozen({
    schema: 1,
    settings: { width: 1920, height: 1080, fps: { num: 24, den: 1 }, background: '#ffffffff' },
    library: {},
    sounds: { voice: { id: 'voice', name: 'voice', format: 'wav', data: sound } },
    images: {},
    root: {
      layers: [
        { id: 'ink', name: 'Ink', kind: 'line', visible: true, locked: false, outline: false, tag: '#4a90d9ff', spans },
        { id: 'voice', name: 'Voice', kind: 'audio', visible: true, locked: false, outline: false, tag: '#4a90d9ff', spans: [{ start: 0, duration: 100, elements: [], sound: { id: 'voice', offset: 0 } }] },
      ],
    },
  });
}

function median(times: number[]): number {
  const sorted = times.slice().sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)]!;
}

function time(run: () => void): number {
  const times: number[] = [];
  for (let i = 0; i < RUNS; i++) {
    const start = performance.now();
    run();
    times.push(performance.now() - start);
  }
  return median(times);
}

it('measures the container', () => {
  const doc = drawing();
  let archive = packDocument(doc, 'bench');
  const packMs = time(() => (archive = packDocument(doc, 'bench')));
  const unpackMs = time(() => void unpackDocument(archive));

  // fflate alone on the very entries the archive holds, with the same methods and time.
  const entries = unzipEntries(archive);
  const mtime = new Date(1980, 0, 2);
  const files: Zippable = {};
  for (const [name, data] of entries) files[name] = [data, { level: name === 'mimetype' || name.startsWith('bytes/') ? 0 : 6, mtime }];
  let reference = zipSync(files);
  const fflateMs = time(() => (reference = zipSync(files)));
  expect(reference.length).toBeGreaterThan(SOUND_BYTES);

  writeFileSync(
    process.env.CONTAINER_BENCH_OUT ?? '/dev/stdout',
    JSON.stringify({ archiveBytes: archive.length, entries: entries.size, packMs, unpackMs, fflateMs }),
  );
});
