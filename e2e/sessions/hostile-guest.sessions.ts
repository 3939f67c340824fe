// A real host against guests that speak the wire protocol by hand: a name of a megabyte and a
// flood of presences reach the other guests cut down to what a real guest could send.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import type { Kivo } from '../harness';
import { RawPeer, startPeer } from './peers';

interface Presence {
  kind: 'presence';
  by?: number;
  at: { x: number; y: number; on: boolean; frame: number; scope: string | null };
}

const peerOf = (welcome: string) => Number(/^WELCOME (\d+)$/.exec(welcome)![1]);
const messages = (frames: string[]) => frames.map((text) => JSON.parse(text) as { kind: string } & Record<string, unknown>);

describe('a host given hostile input by a guest', () => {
  let host: Kivo;
  let port = 0;
  let key = '';

  beforeAll(async () => {
    host = await startPeer();
    ({ port, key } = (await host.driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      const s = window.__kivoTest.main.session;
      s.setSessionName('Hana');
      s.startHosting().then(() => done(s.session.hosting), (e) => done({ error: String(e) }));`)) as { port: number; key: string });
    expect(port).toBeGreaterThan(0);
  });
  afterAll(async () => {
    await host?.quit();
  });

  it('cuts a name of a megabyte to 24 characters for everyone, and relays a flood of presences at most every 50 ms, the latest last', async () => {
    const bee = new RawPeer();
    const flood = new RawPeer();
    try {
      peerOf(await bee.connect(port, key));
      bee.send(JSON.stringify({ kind: 'hello', name: 'Bee' }));
      expect(messages(await bee.received(1500)).map((m) => m.kind)).toEqual(expect.arrayContaining(['people', 'drawing']));

      const flooder = peerOf(await flood.connect(port, key));
      flood.send(JSON.stringify({ kind: 'hello', name: `  ${'N'.repeat(1 << 20)}` }));
      const people = messages(await bee.received(1500)).filter((m) => m.kind === 'people');
      expect(people.map((m) => (m.here as { name: string }[]).map((p) => p.name))).toEqual([['Hana', 'Bee', 'N'.repeat(24)]]);
      expect(await host.driver.executeScript('return window.__kivoTest.main.session.people.map((p) => p.name)')).toEqual(['Hana', 'Bee', 'N'.repeat(24)]);

      // 2,000 presences in bursts over about a second.
      const started = Date.now();
      let x = 0;
      for (let burst = 0; burst < 40; burst++) {
        for (let i = 0; i < 50; i++) flood.send(JSON.stringify({ kind: 'presence', at: { x: ++x, y: 1, on: true, frame: 0, scope: null } }));
        await new Promise((done) => setTimeout(done, 25));
      }
      const relayed = messages(await bee.received(1000)).filter((m) => m.kind === 'presence' && m.by === flooder) as unknown as Presence[];
      const seconds = (Date.now() - started) / 1000;
      expect(relayed.length).toBeGreaterThan(0);
      expect(relayed.length).toBeLessThanOrEqual(Math.ceil(seconds * 20) + 1);
      expect(relayed.at(-1)!.at.x).toBe(x);
      // The host itself keeps the latest and is still answering.
      expect(await host.driver.executeScript(`return window.__kivoTest.main.session.presences.get(${flooder}).x`)).toBe(x);
    } finally {
      bee.close();
      flood.close();
    }
  });
});
