// Measures, in the real web view: the loupe's round trip, one screen_patch of radius 4 (81
// colours) from the page and its answer, over a copy of the whole screen. Writes the figures
// as JSON to PICKER_BENCH_OUT.
import { writeFileSync } from 'node:fs';

import { expect, it } from 'vitest';

import { startKivo } from '../../e2e/harness';

const PATCHES = 500;

const BENCH_SCRIPT = `
  const [count] = arguments;
  const done = arguments[arguments.length - 1];
  const call = (name, args) => fetch('/ipc/' + name, {
    method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(args),
  }).then((r) => r.json());
  (async () => {
    const grab = await call('screen_grab', {});
    const times = [];
    let seen = 0;
    const begin = performance.now();
    for (let i = 0; i < count; i++) {
      const x = (i * 37) % grab.width, y = (i * 53) % grab.height;
      const start = performance.now();
      const entries = await call('screen_patch', { x, y, radius: 4 });
      times.push(performance.now() - start);
      seen += entries.length;
    }
    const total = performance.now() - begin;
    await call('screen_drop', {});
    done({ grab, times, total, seen });
  })().catch((e) => done({ error: String(e) }));
`;

it('measures the loupe patch round trip', async () => {
  const kivo = await startKivo();
  try {
    const result = (await kivo.driver.executeAsyncScript(BENCH_SCRIPT, PATCHES)) as {
      grab: { width: number; height: number };
      times: number[];
      seen: number;
      error?: string;
    };
    expect(result.error).toBeUndefined();
    expect(result.seen).toBe(PATCHES * 81);
    writeFileSync(process.env.PICKER_BENCH_OUT!, JSON.stringify(result));
  } finally {
    await kivo.quit();
  }
});
