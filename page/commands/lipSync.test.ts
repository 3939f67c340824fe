import { describe, expect, it } from 'vitest';
import { doc, instance, layer, library, span, stroke, symbol } from '../model/testing/builders';
import type { Command, Document, Instance, Layer, MouthKey, Span, Tween } from '../model/types';
import { applyCommand } from './apply';
import { lipSyncSpans } from './lipSync';

const tween: Tween = { pivot: [0, 0], easing: 'simple', ease: 0, spins: 0, orient: false, keys: [{ at: 0 }] };
const mouthSymbol = symbol('M', [layer('ML', 'line', [span(0, 9, [stroke('m')])])], { mouths: { X: 8 } });

/** The mouth layer: a keyframe 0-19 holding the mouth and a stroke, a labelled tail 20-29. */
function drawing(spans: Span[] = [span(0, 20, [instance('i', 'M'), stroke('s')]), span(20, 10, [], { label: 'tail' })], extra: Layer[] = []): Document {
  return doc([layer('L', 'line', spans), ...extra], { library: library(mouthSymbol) });
}

function sync(d: Document, extra: Partial<Extract<Command, { type: 'lipSync' }>> = {}): Document {
  return applyCommand(d, {
    type: 'lipSync',
    layerId: 'L',
    frame: 0,
    instanceId: 'i',
    from: 5,
    to: 15,
    keys: [{ at: 5, firstFrame: 0 }, { at: 9, firstFrame: 3 }],
    mouths: { X: 0, A: 3 },
    ...extra,
  });
}

/** [start, duration, what the mouth shows or '-', label, sound] per span. */
function shape(spans: readonly Span[]): (string | number)[][] {
  return spans.map((s) => {
    const mouth = s.elements.find((e): e is Instance => e.type === 'instance');
    return [s.start, s.duration, mouth ? `${mouth.loop}:${mouth.firstFrame}` : '-', s.label ?? '', s.sound ? `${s.sound.id}+${s.sound.offset}` : ''];
  });
}

/** The list lipSyncSpans leaves, from a copy of `spans`. */
function synced(spans: readonly Span[], key: Span, instanceId: string, keys: readonly MouthKey[], from: number, to: number): Span[] {
  const out = [...spans];
  lipSyncSpans(out, key, instanceId, keys, from, to);
  return out;
}

describe('lipSyncSpans', () => {
  const keys: MouthKey[] = [{ at: 10, firstFrame: 1 }, { at: 12, firstFrame: 2 }];
  const key = span(0, 40, [instance('i', 'M'), stroke('s')], { label: 'take', sound: { id: 'snd', offset: 3 }, effects: [] });
  const cases: [string, Span[], number, number, (string | number)[][]][] = [
    [
      'a span across the whole range is cut on both sides',
      [key],
      10,
      15,
      [[0, 10, 'loop:0', 'take', 'snd+3'], [10, 2, 'single:1', '', ''], [12, 3, 'single:2', '', ''], [15, 25, 'loop:0', '', 'snd+18']],
    ],
    [
      'spans inside the range are dropped, those outside kept',
      [span(0, 10, [instance('i', 'M')]), span(10, 3, [], { label: 'gone' }), span(13, 2), span(15, 5, [], { label: 'kept' })],
      10,
      15,
      [[0, 10, 'loop:0', '', ''], [10, 2, 'single:1', '', ''], [12, 3, 'single:2', '', ''], [15, 5, '-', 'kept', '']],
    ],
    ['a layer shorter than from is stretched to reach it', [span(0, 4, [instance('i', 'M')], { label: 'a' })], 10, 15, [[0, 10, 'loop:0', 'a', ''], [10, 2, 'single:1', '', ''], [12, 3, 'single:2', '', '']]],
  ];
  it.each(cases)('%s', (_what, spans, from, to, expected) => {
    const out = synced(spans, key, 'i', keys, from, to);
    expect(shape(out)).toEqual(expected);
  });

  it('copies the key span elements and effects, and nothing else of it', () => {
    const out = synced([key], key, 'i', keys, 10, 15);
    expect(out[1]!.elements[1]).toBe(key.elements[1]);
    expect(out[1]!.effects).toBe(key.effects);
    expect(out[1]!.tween).toBeUndefined();
    // Only the mouth instance changes; another instance of the same symbol stays as it is.
    const two = span(0, 40, [instance('i', 'M'), instance('j', 'M')]);
    const kept = synced([two], two, 'i', keys, 10, 15);
    expect(kept[1]!.elements[1]).toBe(two.elements[1]);
  });
});

describe('the lipSync command', () => {
  it('rewrites the range and stores the mouths on the symbol', () => {
    const after = sync(drawing());
    expect(shape(after.root.layers[0]!.spans)).toEqual([
      [0, 5, 'loop:0', '', ''],
      [5, 4, 'single:0', '', ''],
      [9, 6, 'single:3', '', ''],
      [15, 5, 'loop:0', '', ''],
      [20, 10, '-', 'tail', ''],
    ]);
    expect(after.library.M!.mouths).toEqual({ X: 0, A: 3 });
    expect(after.library.M!.timeline).toBe(mouthSymbol.timeline);
  });

  it('keeps only mouth letters with whole frames in the stored map', () => {
    const after = sync(drawing(), { mouths: { X: 1, A: -1, B: 2.5, Q: 4, C: 'x' } as never });
    expect(after.library.M!.mouths).toEqual({ X: 1 });
  });

  it('allows a tween wholly inside the range and replaces it', () => {
    const before = drawing([span(0, 6, [instance('i', 'M')]), span(6, 4, [instance('i', 'M')], { tween }), span(10, 10)]);
    const after = sync(before, { to: 12 });
    expect(after.root.layers[0]!.spans.some((s) => s.tween)).toBe(false);
  });

  const refusals: [string, Document, Partial<Extract<Command, { type: 'lipSync' }>>, string][] = [
    ['an unknown layer', drawing(), { layerId: 'Q' }, 'No layer Q'],
    ['a frame past the layer', drawing(), { frame: 40 }, 'Layer L has no span at frame 40'],
    ['no such instance', drawing(), { instanceId: 'z' }, 'No instance z at frame 0'],
    ['a stroke is no instance', drawing(), { instanceId: 's' }, 'No instance s at frame 0'],
    ['the instance in a motion tween', drawing([span(0, 20, [instance('i', 'M')], { tween })]), {}, 'Lip sync needs a keyframe, not a motion tween'],
    ['no keys', drawing(), { keys: [] }, 'Lip sync keys must run upwards from its first frame'],
    ['keys not starting at from', drawing(), { keys: [{ at: 6, firstFrame: 0 }] }, 'Lip sync keys must run upwards from its first frame'],
    ['a repeated at', drawing(), { keys: [{ at: 5, firstFrame: 0 }, { at: 5, firstFrame: 1 }] }, 'Lip sync keys must run upwards from its first frame'],
    ['a key reaching to', drawing(), { keys: [{ at: 5, firstFrame: 0 }, { at: 15, firstFrame: 1 }] }, 'Lip sync keys must run upwards from its first frame'],
    ['a key frame that is no frame', drawing(), { keys: [{ at: 5, firstFrame: -1 }] }, 'Lip sync keys must run upwards from its first frame'],
    [
      'a tween cut by the range',
      drawing([span(0, 10, [instance('i', 'M')]), span(10, 10, [instance('i', 'M')], { tween })]),
      {},
      'Lip sync would cut a motion tween in half',
    ],
    [
      'a tween reaching across from',
      drawing([span(0, 3, [instance('i', 'M')]), span(3, 4, [], { tween }), span(7, 10)]),
      { frame: 0 },
      'Lip sync would cut a motion tween in half',
    ],
    ['an instance of a missing symbol', doc([layer('L', 'line', [span(0, 20, [instance('i', 'gone')])])]), {}, 'No symbol gone'],
  ];
  it.each(refusals)('refuses %s', (_what, before, extra, message) => {
    expect(() => sync(before, extra)).toThrow(message);
  });

  it('is one undoable change of the layer and the symbol only', () => {
    const other = layer('O', 'line', [span(0, 30, [stroke('o')])]);
    const before = drawing(undefined, [other]);
    const after = sync(before);
    expect(after.root.layers[1]).toBe(before.root.layers[1]);
    expect(before.root.layers[0]!.spans).toHaveLength(2);
  });
});
