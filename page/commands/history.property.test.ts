import fc from 'fast-check';
import { describe, expect, it } from 'vitest';
import { isSettled } from '../model/freeze';
import { doc, layer, library, spans, stroke, symbol } from '../model/testing/builders';
import type { Command, Document } from '../model/types';
import { applyCommand } from './apply';
import { History } from './history';

const layerIds = ['L', 'A', 'SL', 'N1', 'N2'];
const layerId = fc.constantFrom(...layerIds);
const frame = fc.nat(8);
const element = fc.tuple(fc.constantFrom('a', 'b', 'c', 'd'), fc.nat(50)).map(([id, x]) => stroke(id, [x, 0, 1, 0, x + 1, 2, 1, 1]));

const step: fc.Arbitrary<Command> = fc.oneof(
  fc.record({ type: fc.constant('addElement' as const), layerId, frame, element }),
  fc.record({ type: fc.constant('replaceElements' as const), layerId, frame, elements: fc.array(element, { maxLength: 3 }) }),
  fc.record({ type: fc.constant('insertFrame' as const), layerId, frame, count: fc.integer({ min: 1, max: 3 }) }),
  fc.record({ type: fc.constant('removeFrame' as const), layerId, frame }),
  fc.record({ type: fc.constant('insertKeyframe' as const), layerId, frame }),
  fc.record({ type: fc.constant('insertBlankKeyframe' as const), layerId, frame }),
  fc.record({ type: fc.constant('clearKeyframe' as const), layerId, frame }),
  fc.record({ type: fc.constant('renameLayer' as const), layerId, name: fc.constantFrom('x', 'y') }),
  fc.record({ type: fc.constant('setLayerVisible' as const), layerId, visible: fc.boolean() }),
  fc.record({ type: fc.constant('setSound' as const), layerId, frame, soundId: fc.constantFrom('s', null) }),
  fc.record({
    type: fc.constant('addLayer' as const),
    layer: fc.record({ id: fc.constantFrom('N1', 'N2'), name: fc.constant('new'), kind: fc.constantFrom('line' as const, 'audio' as const) }),
    symbolId: fc.constantFrom(null, 'S'),
    index: fc.nat(3),
  }),
  fc.record({ type: fc.constant('addSound' as const), sound: fc.constantFrom({ id: 's2', name: 's2', format: 'wav', data: new Uint8Array(2) }) }),
);

/** Steps, and batches of them: a batch's steps all edit one working copy. */
const command: fc.Arbitrary<Command> = fc.oneof(
  { weight: 4, arbitrary: step },
  { weight: 1, arbitrary: fc.array(step, { maxLength: 6 }).map((commands): Command => ({ type: 'batch', commands })) },
);

function outcome(run: () => Document): { doc: Document } | { error: string } {
  try {
    return { doc: run() };
  } catch (error) {
    return { error: (error as Error).message };
  }
}

function frozenThrough(value: unknown): boolean {
  if (typeof value !== 'object' || value === null || ArrayBuffer.isView(value)) return true;
  return isSettled(value) && Object.values(value).every(frozenThrough);
}

const start = doc([layer('L', 'line', spans([2, 3], [[stroke('a')], []])), layer('A', 'audio', spans([4]))], {
  sounds: { s: { id: 's', name: 's', format: 'wav', data: new Uint8Array(1) } },
  library: library(symbol('S', [layer('SL', 'line', spans([2]))])),
});

describe('History under random edits', () => {
  it('undoes every step back to each earlier document and redoes them again', () => {
    fc.assert(
      fc.property(fc.array(fc.tuple(command, fc.option(fc.constantFrom('drag', 'nudge'), { nil: undefined })), { maxLength: 12 }), (steps) => {
        const history = new History(start);
        const docs = [history.doc];
        for (const [step, join] of steps) {
          try {
            if (!history.dispatch(step, join)) continue;
          } catch {
            continue;
          }
          // A joined step moves the end of the open entry; a drag back to its start drops it.
          const entries = (history as unknown as { undo: unknown[] }).undo.length;
          docs.length = entries;
          docs.push(history.doc);
        }
        for (let i = docs.length - 2; i >= 0; i--) {
          const plan = history.undoing()!;
          expect(plan.overwrites).toEqual([]);
          history.doc = applyCommand(history.doc, plan.command);
          history.undone();
          expect(history.doc).toEqual(docs[i]);
        }
        expect(history.canUndo).toBe(false);
        for (let i = 1; i < docs.length; i++) {
          history.doc = applyCommand(history.doc, history.redoing()!.command);
          history.redone();
          expect(history.doc).toEqual(docs[i]);
        }
      }),
      { numRuns: 300 },
    );
  }, 60_000);

  it('gives for a batch what its steps give one after another, frozen, and fails as the first failing step does', () => {
    fc.assert(
      fc.property(fc.array(step, { maxLength: 10 }), (steps) => {
        const batch = outcome(() => applyCommand(start, { type: 'batch', commands: steps }));
        const oneByOne = outcome(() => steps.reduce(applyCommand, start));
        expect(batch).toEqual(oneByOne);
        if ('doc' in batch) {
          expect(frozenThrough(batch.doc)).toBe(true);
          expect(batch.doc === start).toBe('doc' in oneByOne && oneByOne.doc === start);
        }
      }),
      { numRuns: 1000 },
    );
  });
});
