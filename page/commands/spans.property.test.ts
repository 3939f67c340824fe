// Taking out many frames at once gives what taking them out one at a time gives, whatever the
// count: the one-at-a-time form is the meaning, the other the one that costs only the spans.
import fc from 'fast-check';
import { describe, expect, it } from 'vitest';
import { spanIndexAt } from '../model/document';
import type { Span } from '../model/types';
import { removeFrames } from './spans';

function oneAtATime(spans: readonly Span[], frame: number, count: number): readonly Span[] {
  let out = spans;
  for (let n = 0; n < count; n++) {
    const index = spanIndexAt({ spans: out }, frame);
    if (index < 0) break;
    out = out.flatMap((s, i) => {
      if (i < index) return [s];
      if (i === index) return s.duration > 1 ? [{ ...s, duration: s.duration - 1 }] : [];
      return [{ ...s, start: s.start - 1 }];
    });
  }
  return out;
}

const spanList = fc.array(fc.record({ duration: fc.integer({ min: 1, max: 5 }), offset: fc.option(fc.nat(3), { nil: undefined }) }), { maxLength: 6 }).map((list) => {
  let start = 0;
  return list.map(({ duration, offset }, i): Span => {
    const span: Span = { start, duration, elements: [], label: `s${i}`, ...(offset === undefined ? {} : { sound: { id: 'v', offset } }) };
    start += duration;
    return span;
  });
});

/** The list removeFrames leaves: `spans` itself when it asked for nothing to edit. */
function removed(spans: readonly Span[], frame: number, count: number): readonly Span[] {
  let copy: Span[] | undefined;
  removeFrames(spans, () => (copy ??= [...spans]), frame, count);
  return copy ?? spans;
}

describe('removeFrames', () => {
  it('takes out what frame-by-frame removal takes out', () => {
    fc.assert(
      fc.property(spanList, fc.nat(25), fc.integer({ min: 1, max: 30 }), (spans, frame, count) => {
        expect(removed(spans, frame, count)).toEqual(oneAtATime(spans, frame, count));
      }),
      { numRuns: 2000 },
    );
  });

  it('keeps the spans before the cut, and the list itself when the frame lies past the end', () => {
    const spans: Span[] = [{ start: 0, duration: 2, elements: [] }, { start: 2, duration: 3, elements: [] }];
    expect(removed(spans, 9, 1_000_000)).toBe(spans);
    expect(removed(spans, 2, 1_000_000)[0]).toBe(spans[0]);
  });
});
