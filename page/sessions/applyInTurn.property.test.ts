// The mirror makes a view by applying the host's commands and its own proposals in one working
// copy: that must give what applying each alone, the session's way, gives, and fail where that
// fails, for commands of every kind on a drawing of every kind of record.
import fc from 'fast-check';
import { describe, expect, it } from 'vitest';
import { applyInTurn } from '../commands';
import { sameValue } from '../model/sameValue';
import type { Command, Document } from '../model/types';
import { applyAndFit } from './applyAndFit';
import { commandArb } from './testing/peerArbitraries';
import { peerDrawing } from './testing/peerDrawing';

const FIT: Command = { type: 'fitScenes' };

function oneByOne(doc: Document, commands: Command[]): Document | 'throws' {
  try {
    return commands.reduce(applyAndFit, doc);
  } catch {
    return 'throws';
  }
}

describe('commands applied in turn in one working copy', () => {
  const drawing = peerDrawing();

  it('give what each applied alone gives, and fail where that fails', () => {
    const seen = { applied: 0, failed: 0 };
    fc.assert(
      fc.property(fc.array(commandArb(drawing), { minLength: 1, maxLength: 5 }), (list) => {
        const commands = list as Command[];
        const expected = oneByOne(drawing, commands);
        const steps = commands.flatMap((command) => [command, FIT]);
        if (expected === 'throws') {
          seen.failed++;
          expect(() => applyInTurn(drawing, steps)).toThrow();
          return;
        }
        seen.applied++;
        const together = applyInTurn(drawing, steps);
        expect(sameValue(together, expected)).toBe(true);
        expect(together === drawing).toBe(expected === drawing);
        expect(Object.isFrozen(together)).toBe(true);
      }),
      { numRuns: Number(process.env.KIVO_PEER_RUNS ?? 1000), seed: 31 },
    );
    // Both roads are taken often enough to mean something.
    expect(Math.min(seen.applied, seen.failed)).toBeGreaterThan(50);
  });
});
