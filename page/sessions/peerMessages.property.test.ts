// Random and mangled peer messages against a drawing of every kind of record. Every proposal is
// answered; what the host applies saves, opens again as it was held, and is what a guest takes
// in; no message throws past the checks, on the host or on a guest. KIVO_PEER_RUNS sets how many
// inputs each property takes (a few thousand by default), KIVO_PEER_SEQUENCES the first one's
// alone, KIVO_PEER_SEED the seed; the time limit only keeps a loaded machine from failing a run.
import fc from 'fast-check';
import { afterAll, describe, expect, it, vi } from 'vitest';
import { History } from '../commands';
import { packDocument, unpackDocument } from '../files/container';
import { sameValue } from '../model/sameValue';
import type { Document } from '../model/types';
import { decodeBody } from './client';
import { SessionMirror } from './sessionMirror';
import { FakeNetwork } from './testing/network';
import { messageArb, proposalArb } from './testing/peerArbitraries';
import { peerDrawing } from './testing/peerDrawing';
import { PeerPair } from './testing/peerTrip';

const runs = Number(process.env.KIVO_PEER_RUNS ?? 2000);
/** Runs of the first property, each a sequence of up to four proposals; KIVO_PEER_RUNS by default. */
const sequences = Number(process.env.KIVO_PEER_SEQUENCES ?? runs);
const seed = Number(process.env.KIVO_PEER_SEED ?? 29);
/** Generous: a loaded machine takes some 20 ms a run; only a run that stopped moving should fail. */
const timeLimit = Math.max(600_000, 50 * Math.max(runs, sequences));
const tally: Record<string, number> = {};
const count = (what: string) => void (tally[what] = (tally[what] ?? 0) + 1);

function opensAsHeld(doc: Document): boolean {
  return sameValue(unpackDocument(packDocument(doc, 'test')).doc, doc);
}

afterAll(() => {
  console.log(`peer messages (seed ${seed}, ${sequences} sequences, ${runs} messages):`, JSON.stringify(tally));
});

describe("peers' messages", () => {
  const drawing = peerDrawing();

  it("answers every proposal; what the host applies saves, opens again and is every guest's", () => {
    fc.assert(
      fc.property(fc.array(proposalArb(drawing), { minLength: 1, maxLength: 4 }), (bodies) => {
        const pair = new PeerPair(drawing);
        for (const body of bodies) {
          const before = pair.host;
          const trip = pair.propose(body);
          if (!trip.decision) {
            count('proposal dropped');
            expect(decodeBody(body)?.kind).not.toBe('propose');
            continue;
          }
          if (!trip.decision.applied) {
            count('proposal refused');
            expect(trip.decision.why).toMatch(/\S/);
            continue;
          }
          count(trip.decision.doc === before ? 'proposal applied, nothing changed' : 'proposal applied');
          expect(opensAsHeld(trip.decision.doc)).toBe(true);
          expect(trip.guest).toMatchObject({ taken: true });
          expect(sameValue(trip.guestDoc, trip.decision.doc)).toBe(true);
        }
      }),
      { numRuns: sequences, seed },
    );
  }, timeLimit);

  it('uses or drops every message on the host and on a guest, and none throws', async () => {
    vi.useFakeTimers();
    const net = new FakeNetwork();
    const host = net.add(0, drawing, 'Host');
    await host.controller.startHosting();
    const guest = net.add(1, drawing, 'Ann');
    await guest.controller.joinWithCode('127.0.0.1:47017/kkkk');
    net.deliver();
    try {
      fc.assert(
        fc.property(messageArb(drawing), (body) => {
          host.window.current = new History(drawing);
          guest.window.current = new History(drawing);
          guest.controller.mirror = new SessionMirror(drawing, 0);
          net.queue.length = 0;
          const message = decodeBody(body);
          count(message ? `message used: ${message.kind}` : 'message dropped');
          if (!message) return;
          host.controller.message(1, message);
          guest.controller.message(0, message);
          const held = host.window.current.doc;
          if (held !== drawing) expect(opensAsHeld(held)).toBe(true);
        }),
        { numRuns: runs, seed },
      );
    } finally {
      vi.clearAllTimers();
      vi.useRealTimers();
    }
  }, timeLimit);
});
