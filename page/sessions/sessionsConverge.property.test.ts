// A host and three guests editing at once, messages delivered in any order each link allows
// (every peer's messages in the order it sent them): once all are delivered, every guest holds
// the host's drawing and nothing of its own waits. Guests' edits land on shared layers, re-time
// them and add layers, so own edits are taken in beneath others', lost, refused and dropped.
import fc from 'fast-check';
import { describe, expect, it } from 'vitest';
import { doc, layer, spans, stroke } from '../model/testing/builders';
import { sameValue } from '../model/sameValue';
import type { Command } from '../model/types';
import { FakeNetwork } from './testing/network';

const GUESTS = 3;

const start = () => doc([layer('L', 'line', spans([2, 3], [[stroke('a')], [stroke('b')]])), layer('M', 'line', spans([4]))]);

/** The edits a guest makes, by number; `n` keeps ids apart. */
function edit(kind: number, n: string): Command {
  switch (kind) {
    case 0:
      return { type: 'addElement', layerId: 'L', frame: 0, element: stroke(`l${n}`) };
    case 1:
      return { type: 'addElement', layerId: 'M', frame: 1, element: stroke(`m${n}`) };
    case 2:
      return { type: 'insertFrame', layerId: 'L', frame: 1 };
    case 3:
      return { type: 'replaceElements', layerId: 'M', frame: 0, elements: [stroke(`r${n}`)] };
    case 4:
      return { type: 'addLayer', layer: { id: 'N', name: 'N', kind: 'line' } };
    default:
      return { type: 'addElement', layerId: 'N', frame: 0, element: stroke(`n${n}`) };
  }
}

type Step = { readonly edit: true; readonly guest: number; readonly kind: number } | { readonly edit: false; readonly pick: number };

const stepArb: fc.Arbitrary<Step> = fc.oneof(
  fc.record({ edit: fc.constant(true as const), guest: fc.nat(GUESTS - 1), kind: fc.nat(5) }),
  fc.record({ edit: fc.constant(false as const), pick: fc.nat(50) }),
  fc.record({ edit: fc.constant(false as const), pick: fc.nat(50) }),
);

describe('a session of many editors', () => {
  it("leaves every guest with the host's drawing once all is delivered", async () => {
    await fc.assert(
      fc.asyncProperty(fc.array(stepArb, { maxLength: 60 }), async (steps) => {
        const net = new FakeNetwork();
        const host = net.add(0, start(), 'Host');
        await host.controller.startHosting();
        const guests: ReturnType<FakeNetwork['add']>[] = [];
        for (let i = 1; i <= GUESTS; i++) {
          const guest = net.add(i, doc([]), `G${i}`);
          await guest.controller.joinWithCode('127.0.0.1:47017/kkkk');
          net.deliver();
          guests.push(guest);
        }
        steps.forEach((step, n) => {
          if (step.edit) {
            guests[step.guest]!.controller.dispatch(edit(step.kind, `${step.guest}-${n}`));
            return;
          }
          // Any parcel that is the first its link still holds may go next.
          const firsts = net.queue.filter((p, i) => net.queue.findIndex((q) => q.from === p.from && q.to === p.to) === i);
          if (firsts.length === 0) return;
          const parcel = firsts[step.pick % firsts.length]!;
          net.queue.splice(net.queue.indexOf(parcel), 1);
          net.queue.unshift(parcel);
          net.deliver(1);
        });
        net.deliver();
        for (const guest of guests) {
          expect(guest.controller.mirror!.pending).toEqual([]);
          expect(sameValue(guest.window.current.doc, host.window.current.doc)).toBe(true);
          expect(sameValue(guest.controller.mirror!.confirmed, host.window.current.doc)).toBe(true);
          expect(guest.window.toasts.filter((t) => t.includes('fetched again'))).toEqual([]);
        }
      }),
      { numRuns: Number(process.env.KIVO_PEER_RUNS ?? 300), seed: 37 },
    );
  });
});
