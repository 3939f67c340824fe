// Measures, in the real web view: the time from a pointer event to the ink overlay's pixel
// under it changing (500 samples, read back), the processor time the program's processes spend
// while a stroke is drawn against the same window idle, and the Stage's frame time for a frame
// of 2,000 strokes. Writes the figures as JSON to the file named by INK_BENCH_OUT.
import { readdirSync, readFileSync, writeFileSync } from 'node:fs';

import { expect, it } from 'vitest';

import { shownWindow, startKivo } from '../../e2e/harness';

const SAMPLES = 500;
const STROKES = 2000;

const INK_SCRIPT = `
  const [samples] = arguments;
  const main = window.__kivoTest.main;
  const stage = window.__kivoTest.stage;
  const host = document.querySelector('.stage');
  main.update({ tool: 'brush', brushSize: 8 });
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
  const frame = main.editing.frame;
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
    commands.push({ type: 'addElement', layerId, frame, element: { type: 'stroke', id, points, style: { color: '#203040ff', widthScale: 1 } } });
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

/** Seconds of the CPU measured and of drawing in the CPU measurements. */
const CPU_SECONDS = 4;

// One stroke drawn for as long as asked, a pointer move every 8 ms along a serpentine path, as
// a pen would send them.
const DRAW_SCRIPT = `
  const [seconds, done] = arguments;
  const main = window.__kivoTest.main;
  const host = document.querySelector('.stage');
  main.update({ tool: 'brush' });
  const rect = host.getBoundingClientRect();
  const event = (type, x, y) => new PointerEvent(type, {
    bubbles: true, cancelable: true, pointerId: 8, pointerType: 'mouse', isPrimary: true,
    button: type === 'pointermove' ? -1 : 0, buttons: type === 'pointerup' ? 0 : 1, pressure: type === 'pointerup' ? 0 : 0.5,
    clientX: rect.left + x, clientY: rect.top + y,
  });
  let x = 60, y = 60, step = 3, moves = 0;
  host.dispatchEvent(event('pointerdown', x, y));
  const end = performance.now() + seconds * 1000;
  const timer = setInterval(() => {
    if (performance.now() >= end) {
      clearInterval(timer);
      host.dispatchEvent(event('pointerup', x, y));
      done(moves);
      return;
    }
    if (x + step > rect.width - 60 || x + step < 60) { step = -step; y = 60 + ((y - 60 + 10) % Math.max(1, rect.height - 120)); }
    else x += step;
    host.dispatchEvent(event('pointermove', x, y));
    moves++;
  }, 8);
`;

const TICKS_PER_SECOND = 100;

/**
 * User and system CPU seconds of a process and every process below it, from /proc, in all and
 * by process name (the host, the web process, the network process).
 */
function cpuSeconds(root: number): { total: number; byName: Map<string, number> } {
  const parents = new Map<number, number>();
  const ticks = new Map<number, { name: string; ticks: number }>();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const name = stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')'));
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      parents.set(Number(entry), Number(fields[1]));
      ticks.set(Number(entry), { name, ticks: Number(fields[11]) + Number(fields[12]) });
    } catch {
      // the process ended while it was read
    }
  }
  const below = (pid: number): boolean => pid === root || (parents.has(pid) && pid > 1 && below(parents.get(pid)!));
  let total = 0;
  const byName = new Map<string, number>();
  for (const [pid, t] of ticks) {
    if (!below(pid)) continue;
    total += t.ticks;
    byName.set(t.name, (byName.get(t.name) ?? 0) + t.ticks / TICKS_PER_SECOND);
  }
  return { total: total / TICKS_PER_SECOND, byName };
}

/** Cores the program's processes keep busy while `during` runs, in all and by process name. */
async function coresDuring(pid: number, during: () => Promise<unknown>): Promise<{ cores: number; byName: Record<string, number> }> {
  const before = cpuSeconds(pid);
  const start = performance.now();
  await during();
  const after = cpuSeconds(pid);
  const seconds = (performance.now() - start) / 1000;
  const byName: Record<string, number> = {};
  for (const [name, t] of after.byName) byName[name] = (t - (before.byName.get(name) ?? 0)) / seconds;
  return { cores: (after.total - before.total) / seconds, byName };
}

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
    // The processor time of the host and the web view's processes: the window idle, then one
    // stroke drawn on the (still nearly empty) drawing for as long.
    const pid = kivo.pid();
    expect(pid).not.toBeNull();
    await driver.manage().setTimeouts({ script: (CPU_SECONDS + 30) * 1000 });
    const idle = await coresDuring(pid!, () => new Promise((resolve) => setTimeout(resolve, CPU_SECONDS * 1000)));
    let moves = 0;
    const drawing = await coresDuring(pid!, async () => {
      moves = (await driver.executeAsyncScript(DRAW_SCRIPT, CPU_SECONDS)) as number;
    });
    expect(moves).toBeGreaterThan(0);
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
      idleCores: idle.cores,
      drawingCores: drawing.cores,
      idleByProcess: idle.byName,
      drawingByProcess: drawing.byName,
      drawingMoves: moves,
      frameFirst: frame.first,
      frameMedian: median(frame.frames),
      readbackMedian: median(frame.readback),
      canvas: frame.size,
      painting: (await driver.executeScript('return window.kivoPainting ?? null')) as string | null,
    };
    const out = process.env.INK_BENCH_OUT;
    if (out) writeFileSync(out, JSON.stringify(figures));
  } finally {
    await kivo.quit();
  }
});
