// Measures, with four real programs: a host and three guests who each propose strokes one after
// another, the next as soon as the host's answer to the last has come back. Every guest notes
// when each command is applied on its side; the proposer notes when it sent it. The reference
// is a bare page round trip in the same programs: a call from a guest's page to its host that
// sends an event of the same size back to it, before and after the edits. Writes the figures as
// JSON to SESSION_EDITS_OUT.
//
// The pages' clocks count whole milliseconds (performance.now() as well as Date.now()), about
// twice a bare round trip. So a round trip is timed over a run of ROUND_TRIP_RUN of them one
// after another, and the figure is the median of those runs' means: resolution 1/ROUND_TRIP_RUN
// ms. A proposal is stamped with Date.now() where it is sent and where it is applied: one clock
// for every page, where performance.timeOrigin is itself cut to a millisecond in each page and
// would put each page's readings off by its own fraction. The delays are whole milliseconds;
// their median and 90th percentile are placed inside the millisecond they fall in (quantiles.ts),
// good to about a tenth of a millisecond over these samples.
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { expect, it } from 'vitest';

import { type Kivo, shownWindow, startKivo } from '../../e2e/harness';
import { cpuLines, type CpuReading, readCpu } from './cpu';
import { type PageProfile, PROFILE, profileLines, READ_PROFILE } from './profile';
import { median, quantile } from './quantiles';

const GUESTS = 3;
const STROKES = Number(process.env.SESSION_EDITS_STROKES ?? 500);
const PROFILING = !!process.env.SESSION_EDITS_PROFILE;
/** Round trips timed together: one reading of a millisecond clock spread over this many. */
const ROUND_TRIP_RUN = 20;
/** Runs of round trips per guest, before the edits and again after them. */
const ROUND_TRIP_RUNS = 10;

async function peer(): Promise<Kivo> {
  const kivo = await startKivo({ env: { XDG_DATA_HOME: mkdtempSync(join(tmpdir(), 'kivo-bench-')) } });
  await shownWindow(kivo.driver);
  await kivo.driver.wait(async () => kivo.driver.executeScript('return !!window.__kivoTest?.main'), 15_000);
  await kivo.driver.manage().setTimeouts({ script: 1_800_000 });
  return kivo;
}

// Each guest notes the time its main window has applied each command of a bench stroke.
const WATCH = `
  const s = window.__kivoTest.main.session;
  window.__applied = {};
  window.__answered = 0;
  window.__refused = 0;
  const hear = s.guestHears.bind(s);
  s.guestHears = (message) => {
    hear(message);
    if (message.kind === 'refused') window.__refused++;
    if (message.kind !== 'command' && message.kind !== 'refused') return;
    const id = message.kind === 'command' ? message.command.element?.id : null;
    if (id) window.__applied[id] = Date.now();
    if (message.by === s.session.me || message.kind === 'refused') {
      window.__answered++;
      window.__wake?.();
    }
  };
`;

// Proposes the strokes one by one, each after the answer to the last; resolves when all are answered.
const PROPOSE = `
  const [count, done] = [arguments[0], arguments[arguments.length - 1]];
  const main = window.__kivoTest.main;
  const me = main.session.session.me;
  const layerId = main.chosenLayers().at(-1);
  const frame = main.editing.frame;
  window.__sent = {};
  let seed = me * 7919;
  const random = () => ((seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648);
  (async () => {
    for (let n = 0; n < count; n++) {
      const points = new Float32Array(24 * 4);
      let x = random() * 800, y = random() * 600;
      for (let i = 0; i < 24; i++) {
        x += random() * 8 - 4; y += random() * 8 - 4;
        points.set([x, y, 2 + random() * 4, i * 8], i * 4);
      }
      const id = 'bench-' + me + '-' + n;
      const answered = window.__answered;
      window.__sent[id] = Date.now();
      if (!main.dispatch({ type: 'addElement', layerId, frame, element: { type: 'stroke', id, points, style: { color: '#202020ff', widthScale: 1 } } })) {
        throw new Error('the guest could not make stroke ' + n);
      }
      // Woken by the answer itself: timers of a window that is not in front may be slowed down.
      while (window.__answered === answered) await new Promise((r) => (window.__wake = r));
    }
  })().then(() => done(true), (e) => done(String(e)));
`;

// Round trips of a page to its host and back: an emitted event of `size` characters that the
// same page hears, `run` of them one after another, `runs` times. Answers each run's mean in ms.
const ROUND_TRIPS = `
  const [size, run, runs, done] = arguments;
  const payload = 'x'.repeat(size);
  const EVENT = 'bench:round-trip';
  let heard = null;
  const deliver = window.__kivoEvent;
  window.__kivoEvent = (event, body) => (event === EVENT ? heard?.() : deliver(event, body));
  const call = (name, args) => fetch('/ipc/' + encodeURIComponent(name), { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(args) });
  const trip = async () => {
    const back = new Promise((r) => (heard = r));
    void call('plugin:event|emit', { event: EVENT, payload });
    await back;
  };
  (async () => {
    await call('plugin:event|listen', { event: EVENT });
    const means = [];
    for (let r = 0; r < runs; r++) {
      const started = performance.now();
      for (let n = 0; n < run; n++) await trip();
      means.push((performance.now() - started) / run);
    }
    window.__kivoEvent = deliver;
    await call('plugin:event|unlisten', { event: EVENT });
    return means;
  })().then(done, (e) => done(String(e)));
`;

async function roundTrips(guests: Kivo[], size: number): Promise<number[]> {
  const means: number[] = [];
  for (const guest of guests) {
    const answer = await guest.driver.executeAsyncScript(ROUND_TRIPS, size, ROUND_TRIP_RUN, ROUND_TRIP_RUNS);
    expect(Array.isArray(answer)).toBe(true);
    means.push(...(answer as number[]));
  }
  return means;
}

it('measures edits through a shared session', async () => {
  const host = await peer();
  const guests: Kivo[] = [];
  try {
    for (let i = 0; i < GUESTS; i++) guests.push(await peer());
    const code = (await host.driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      const s = window.__kivoTest.main.session;
      s.name = 'Host';
      s.startHosting().then(() => done('127.0.0.1:' + s.session.hosting.port + '/' + s.session.hosting.key), (e) => done('failed: ' + e));`)) as string;
    expect(code).toMatch(/^127\.0\.0\.1:\d+\//);
    for (const [i, guest] of guests.entries()) {
      const joined = await guest.driver.executeAsyncScript(
        `const [code, name, done] = arguments;
         const s = window.__kivoTest.main.session;
         s.name = name;
         s.joinWithCode(code).then(() => done(true), (e) => done(String(e)));`,
        code,
        `Guest ${i + 1}`,
      );
      expect(joined).toBe(true);
      await guest.driver.wait(async () => guest.driver.executeScript('return !!window.__kivoTest.main.session.mirror'), 20_000);
    }
    await host.driver.wait(async () => (await host.driver.executeScript('return window.__kivoTest.main.session.people.length')) === GUESTS + 1, 20_000);
    for (const guest of guests) await guest.driver.executeScript(WATCH);
    if (PROFILING) for (const peer of [host, ...guests]) await peer.driver.executeScript(PROFILE);
    // The size of one proposal as it travels: the JSON text of a stroke of 24 samples.
    const bytes = (await guests[0]!.driver.executeScript(`
      const points = new Float32Array(96).map((_, i) => 100 + i * 1.37);
      const command = { type: 'addElement', layerId: 'x'.repeat(26), frame: 0, element: { type: 'stroke', id: 'x'.repeat(26), points, style: { color: '#202020ff', widthScale: 1 } } };
      const wire = (v) => v instanceof Float32Array ? { '@f32': Array.from(v) } : Array.isArray(v) ? v.map(wire) : v && typeof v === 'object' ? Object.fromEntries(Object.entries(v).map(([k, x]) => [k, wire(x)])) : v;
      return JSON.stringify(wire({ kind: 'command', by: 1, id: 1, command, at: 1 })).length;`)) as number;
    const trips = await roundTrips(guests, bytes);

    const programs = [host, ...guests].map((peer, i) => ({ name: i === 0 ? 'host' : `guest ${i}`, pid: peer.pid() }));
    const cpuBefore = PROFILING ? programs.map((p) => (p.pid ? readCpu(p.pid) : (new Map() as CpuReading))) : [];
    const started = Date.now();
    const results = await Promise.all(guests.map((guest) => guest.driver.executeAsyncScript(PROPOSE, STROKES)));
    expect(results).toEqual(guests.map(() => true));
    // The last commands may still be on their way to the other guests.
    const accepted = (await host.driver.executeScript('return window.__kivoTest.main.session.ledger.now')) as number;
    for (const guest of guests) {
      await guest.driver.wait(async () => (await guest.driver.executeScript('return window.__kivoTest.main.session.mirror.heard')) === accepted, 60_000);
    }
    const seconds = (Date.now() - started) / 1000;
    const cpu = PROFILING
      ? cpuLines(programs.map((p, i) => ({ name: p.name, before: cpuBefore[i]!, after: p.pid ? readCpu(p.pid) : new Map() })), Math.max(1, accepted))
      : [];
    const refused = (await Promise.all(guests.map((guest) => guest.driver.executeScript('return window.__refused') as Promise<number>))).reduce((a, b) => a + b, 0);
    const seen = await Promise.all(
      guests.map((guest) => guest.driver.executeScript('return { sent: window.__sent, applied: window.__applied }') as Promise<{ sent: Record<string, number>; applied: Record<string, number> }>),
    );
    const delays: number[] = [];
    seen.forEach((from, a) => {
      for (const [id, sentAt] of Object.entries(from.sent)) {
        seen.forEach((to, b) => {
          if (a !== b && to.applied[id] !== undefined) delays.push(to.applied[id]! - sentAt);
        });
      }
    });
    const profiles = PROFILING ? await Promise.all([host, ...guests].map((peer) => peer.driver.executeScript(READ_PROFILE) as Promise<PageProfile>)) : [];
    const profile = PROFILING ? [...profileLines(profiles[0]!, profiles.slice(1), seen), '  processor time:', ...cpu] : [];
    trips.push(...(await roundTrips(guests, bytes)));
    trips.sort((x, y) => x - y);
    writeFileSync(
      process.env.SESSION_EDITS_OUT ?? '/dev/stdout',
      JSON.stringify({
        guests: GUESTS,
        strokes: STROKES,
        accepted,
        refused,
        seconds,
        samples: delays.length,
        medianMs: median(delays),
        p90Ms: quantile(delays, 0.9),
        bytes,
        roundTripMs: trips[Math.floor(trips.length / 2)] ?? 0,
        roundTrips: trips.length * ROUND_TRIP_RUN,
        roundTripRun: ROUND_TRIP_RUN,
        profile,
      }),
    );
  } finally {
    await Promise.all([host, ...guests].map((k) => k.quit()));
  }
});
