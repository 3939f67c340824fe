import { describe, expect, it } from 'vitest';
import { doc, instance, layer, library, span, stroke, symbol } from '../model/testing/builders';
import type { Command, Document, SoundPlacement } from '../model/types';
import { runLipSync, type LipSyncHost } from './runLipSync';

const voiceSound = { id: 'v', name: 'voice', format: 'wav', data: new Uint8Array([1]) };

/** A mouth instance on layer L (frames 0-79) and a voice of two sounds at 10-19 and 40-59. */
function drawing(voiceSpans = [span(0, 10), span(10, 10, [], { sound: { id: 'v', offset: 2 } }), span(20, 20), span(40, 20, [], { sound: { id: 'v', offset: 0 } })]): Document {
  return doc([layer('L', 'line', [span(0, 80, [instance('i', 'M')])]), layer('V', 'audio', voiceSpans, { name: 'Voice' })], {
    library: library(symbol('M', [layer('ML', 'line', [span(0, 3, [stroke('m')])])])),
    sounds: { v: voiceSound },
  });
}

interface Record {
  mixed: { from: number; to: number; placements: readonly SoundPlacement[]; rate: number; channels: number }[];
  commands: Command[];
  toasts: string[];
}

function host(d: Document, changes: Partial<LipSyncHost> = {}): { host: LipSyncHost; seen: Record } {
  const seen: Record = { mixed: [], commands: [], toasts: [] };
  return {
    seen,
    host: {
      instanceId: 'i',
      doc: d,
      frame: 5,
      mixdown: (_doc, from, to, placements, rate, channels) => {
        seen.mixed.push({ from, to, placements, rate, channels });
        return Promise.resolve(new Uint8Array(44));
      },
      listen: () => Promise.resolve('0.00\tX\n0.50\tA\n'),
      dispatch: (command) => void seen.commands.push(command),
      toast: (text) => void seen.toasts.push(text),
      ...changes,
    },
  };
}

describe('runLipSync', () => {
  it('mixes the voice at 16000 Hz mono, listens and lays the keys over the frames it covers', async () => {
    const { host: h, seen } = host(drawing());
    await expect(runLipSync(h, { X: 0, A: 2 }, 'V')).resolves.toBeNull();
    expect(seen.mixed).toEqual([
      {
        from: 10,
        to: 59,
        placements: [
          { soundId: 'v', start: 10, duration: 10, offset: 2 },
          { soundId: 'v', start: 40, duration: 20, offset: 0 },
        ],
        rate: 16000,
        channels: 1,
      },
    ]);
    expect(seen.commands).toEqual([
      { type: 'lipSync', layerId: 'L', frame: 5, instanceId: 'i', from: 10, to: 60, keys: [{ at: 10, firstFrame: 0 }, { at: 22, firstFrame: 2 }], mouths: { X: 0, A: 2 } },
    ]);
    expect(seen.toasts).toEqual(['Lip synced over frames 11-60']);
  });

  const failures: [string, Document, Partial<LipSyncHost>, string, string][] = [
    ['no chosen instance', drawing(), { instanceId: null }, 'V', 'The instance or the voice is not there any more.'],
    ['an instance not at the frame', drawing(), { frame: 90 }, 'V', 'The instance or the voice is not there any more.'],
    ['a voice layer that is gone', drawing(), {}, 'Q', 'The instance or the voice is not there any more.'],
    ['a voice whose sound left the document', drawing([span(0, 5, [], { sound: { id: 'gone', offset: 0 } })]), {}, 'V', 'Voice has no sound on it.'],
    ['a mixdown that gives nothing', drawing(), { mixdown: () => Promise.resolve(null) }, 'V', 'The voice could not be read.'],
    ['a mixdown that fails', drawing(), { mixdown: () => Promise.reject(new RangeError('Array buffer allocation failed')) }, 'V', 'The voice could not be read.'],
    [
      'the tool failing',
      drawing(),
      { listen: () => Promise.reject(new Error('lip sync stopped without saying why')) },
      'V',
      'The voice could not be listened to: lip sync stopped without saying why',
    ],
    [
      'a refused command',
      drawing(),
      {
        dispatch: () => {
          throw new Error('Lip sync needs a keyframe, not a motion tween');
        },
      },
      'V',
      'Lip sync needs a keyframe, not a motion tween',
    ],
  ];
  it.each(failures)('answers %s', async (_what, d, changes, voice, text) => {
    const { host: h, seen } = host(d, changes);
    await expect(runLipSync(h, {}, voice)).resolves.toBe(text);
    expect(seen.toasts).toEqual([]);
  });
});
