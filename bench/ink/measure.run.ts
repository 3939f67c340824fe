// Measures, in the real web view: the time from a pointer event to the ink overlay's pixel
// under it changing (500 samples, read back), and the Stage's frame time for a frame of 2,000
// strokes. Writes the figures as JSON to the file named by INK_BENCH_OUT.
import { writeFileSync } from 'node:fs';

import { expect, it } from 'vitest';

import { shownWindow, startKivo } from '../../e2e/harness';

const SAMPLES = 500;
const STROKES = 2000;

const INK_SCRIPT = `
  const [samples] = arguments;
  const main = window.__kivoTest.main;
  const stage = window.__kivoTest.stage;
  const host = document.querySelector('.stage');
  main.set('tool', 'brush');
  main.set('brushSize', 8);
  stage.clearInk();
  const rect = host.getBoundingClientRect();
  const event = (type, x, y) => new PointerEvent(type, {
    bubbles: true, cancelable: true, pointerId: 7, pointerType: 'mouse', isPrimary: true,
    button: type === 'pointermove' ? -1 : 0, buttons: type === 'pointerup' ? 0 : 1, pressure: type === 'pointerup' ? 0 : 0.5,
    clientX: rect.left + x, clientY: rect.top + y,
  });
  // A serpentine path: every sample lands on paper that no earlier segment inked.
  let x = 40, y = 40, step = 9;
  host.dispatchEvent(event('pointerdown', x, y));
  const times = [];
  let unchanged = 0;
  for (let i = 0; i < samples; i++) {
    if (x + step > rect.width - 40 || x + step < 40) { step = -step; y += 14; }
    else x += step;
    const before = stage.readInk(x, y)[3];
    const start = performance.now();
    host.dispatchEvent(event('pointermove', x, y));
    const after = stage.readInk(x, y)[3];
    times.push(performance.now() - start);
    if (before !== 0 || after === 0) unchanged++;
  }
  host.dispatchEvent(event('pointerup', x, y));
  return { times, unchanged };
`;

const FRAME_SCRIPT = `
  const [count] = arguments;
  const main = window.__kivoTest.main;
  const stage = window.__kivoTest.stage;
  const doc = main.scopeDoc();
  const layerId = main.chosenLayers().at(-1);
  const frame = main.frame;
  let seed = 1;
  const random = () => ((seed = (seed * 16807) % 2147483647) / 2147483647);
  const commands = [];
  for (let s = 0; s < count; s++) {
    const points = new Float32Array(24 * 4);
    let x = random() * doc.settings.width, y = random() * doc.settings.height;
    for (let i = 0; i < 24; i++) {
      x += (random() - 0.5) * 40; y += (random() - 0.5) * 40;
      points.set([x, y, 2 + random() * 8, i * 8], i * 4);
    }
    const id = 'BENCH' + String(s).padStart(21, '0');
    commands.push({ type: 'addElement', layerId, frame, element: { type: 'stroke', id, points, style: { color: '#203040ff' } } });
  }
  main.dispatch({ type: 'batch', commands });
  const time = (f) => { const start = performance.now(); f(); return performance.now() - start; };
  const readback = [];
  const frames = [];
  const first = time(() => { stage.renderNow(); stage.pixels(); });
  for (let i = 0; i < 20; i++) {
    frames.push(time(() => { stage.renderNow(); stage.pixels(); }));
    readback.push(time(() => stage.pixels()));
  }
  return { first, frames, readback, size: stage.size() };
`;

const median = (values: number[]) => quantile(values, 0.5);
function quantile(values: number[], q: number): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.max(0, Math.ceil(q * sorted.length) - 1))]!;
}

it('measures ink latency and the Stage frame time', async () => {
  const kivo = await startKivo();
  try {
    const driver = kivo.driver;
    await shownWindow(driver);
    await driver.wait(async () => driver.executeScript('return !!(window.__kivoTest?.main && window.__kivoTest?.stage)'), 15_000);
    const ink = (await driver.executeScript(INK_SCRIPT, SAMPLES)) as { times: number[]; unchanged: number };
    expect(ink.times.length).toBe(SAMPLES);
    const frame = (await driver.executeScript(FRAME_SCRIPT, STROKES)) as {
      first: number;
      frames: number[];
      readback: number[];
      size: { width: number; height: number };
    };
    const figures = {
      inkMedian: median(ink.times),
      inkP95: quantile(ink.times, 0.95),
      inkUnchanged: ink.unchanged,
      frameFirst: frame.first,
      frameMedian: median(frame.frames),
      readbackMedian: median(frame.readback),
      canvas: frame.size,
    };
    const out = process.env.INK_BENCH_OUT;
    if (out) writeFileSync(out, JSON.stringify(figures));
  } finally {
    await kivo.quit();
  }
});
