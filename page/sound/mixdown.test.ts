import { describe, expect, it } from 'vitest';
import type { Document, Sound, SoundPlacement } from '../model';
import { doc, layer, span } from '../model/testing/builders';
import { encodeWav } from './encodeWav';
import { mixdown, mixLength } from './mixdown';
import { FakeBuffer, FakeOfflineContext, readWav, toneWav } from './testing/fakeAudio';

/** A sound of constant value, so where it lands in the mix can be read off the samples. */
function level(id: string, value: number, seconds: number, rate = 48000, channels = 1): Sound {
  const data = Array.from({ length: channels }, () => new Float32Array(Math.round(seconds * rate)).fill(value));
  return { id, name: id, format: 'wav', data: encodeWav(new FakeBuffer(rate, data)) };
}

function soundDoc(sounds: Sound[], fps = { num: 24, den: 1 }): Document {
  const base = doc([layer('voice', 'audio', [span(0, 1)])], { sounds: Object.fromEntries(sounds.map((s) => [s.id, s])) });
  return { ...base, settings: { ...base.settings, fps } };
}

function mixer() {
  const made: FakeOfflineContext[] = [];
  const make = (channels: number, length: number, rate: number) => {
    const c = new FakeOfflineContext(channels, length, rate);
    made.push(c);
    return c.offline();
  };
  return { made, make };
}

const place = (soundId: string, start: number, duration: number, offset = 0): SoundPlacement => ({ soundId, start, duration, offset });
const near = (x: number) => expect.closeTo(x, 9);

describe('mixdown', () => {
  it('mixes two seconds at 24 frames per second into 48 kHz stereo', async () => {
    const { make } = mixer();
    const d = soundDoc([level('a', 0.5, 1)]);
    const wav = await mixdown(d, 0, 47, [place('a', 0, 48)], 48000, 2, make);
    expect(wav).not.toBeNull();
    expect(wav!.length).toBe(44 + 4 * 2 * 48000);
    expect(new DataView(wav!.buffer).getUint32(4, true)).toBe(36 + 4 * 2 * 48000);
    const mixed = readWav(wav!.slice().buffer);
    // The mono sound reaches both channels for its one second, then silence.
    expect(mixed.getChannelData(0)[100]).toBeCloseTo(0.5, 3);
    expect(mixed.getChannelData(1)[47999]).toBeCloseTo(0.5, 3);
    expect(mixed.getChannelData(0)[48000]).toBe(0);
  });

  it('starts each kept placement at its frame, into its sound by its offset', async () => {
    const { make } = mixer();
    // 100 samples a frame; the ramp's value tells where in its sound a sample came from.
    const rate = 2400;
    const ramp = new Float32Array(10 * rate).map((_, i) => i / 24000);
    const r: Sound = { id: 'r', name: 'r', format: 'wav', data: encodeWav(new FakeBuffer(rate, [ramp])) };
    const d = soundDoc([r, level('b', 0.5, 10, rate)]);
    const wav = await mixdown(d, 12, 100, [place('r', 10, 20, 4), place('b', 30, 10), place('r', 200, 5)], rate, 1, make);
    const mixed = readWav(wav!.slice().buffer).getChannelData(0);
    expect(mixed.length).toBe(89 * 100);
    // r from frame 12: 2 + 4 frames into its sound, until frame 30.
    expect(mixed[0]).toBeCloseTo(600 / 24000, 4);
    expect(mixed[1000]).toBeCloseTo(1600 / 24000, 4);
    expect(mixed[1799]).toBeCloseTo(2399 / 24000, 4);
    // b from frame 30 (18 frames into the mix) for its 10 frames.
    expect(mixed[1800]).toBeCloseTo(0.5, 3);
    expect(mixed[2799]).toBeCloseTo(0.5, 3);
    expect(mixed[2800]).toBe(0);
    expect(mixed[8899]).toBe(0);
  });

  it('renders only where placements sound, each stretch from a whole sample frame', async () => {
    const { made, make } = mixer();
    const d = soundDoc([level('a', 0.25, 1, 2400)]);
    const wav = await mixdown(d, 0, 239, [place('a', 0, 24), place('a', 12, 24), place('a', 200, 24)], 2400, 1, make);
    // The decoder, then one context for frames 0 to 35 and one for 200 to 223, each a sample longer.
    expect(made.map((c) => c.length)).toEqual([1, 3601, 2401]);
    const mixed = readWav(wav!.slice().buffer).getChannelData(0);
    expect(mixed[100]).toBeCloseTo(0.25, 3);
    expect(mixed[1500]).toBeCloseTo(0.5, 3);
    expect(mixed[3000]).toBeCloseTo(0.25, 3);
    expect(mixed[3700]).toBe(0);
    expect(mixed[20000]).toBeCloseTo(0.25, 3);
    expect(mixed[22399]).toBeCloseTo(0.25, 3);
    expect(mixed[22400]).toBe(0);
  });

  it('includes the last frame', async () => {
    const { make } = mixer();
    const wav = await mixdown(soundDoc([level('a', 0.25, 2, 2400)]), 0, 47, [place('a', 47, 10)], 2400, 1, make);
    const mixed = readWav(wav!.slice().buffer).getChannelData(0);
    expect(mixed.length).toBe(4800);
    expect(mixed[4699]).toBe(0);
    expect(mixed[4700]).toBeCloseTo(0.25, 3);
    expect(mixed[4799]).toBeCloseTo(0.25, 3);
  });

  it('answers null when no placement overlaps the frames', async () => {
    const { made, make } = mixer();
    const d = soundDoc([level('a', 0.25, 1)]);
    expect(await mixdown(d, 10, 20, [place('a', 0, 10), place('a', 21, 3)], 48000, 2, make)).toBeNull();
    expect(await mixdown(d, 0, 20, [], 48000, 2, make)).toBeNull();
    expect(made).toEqual([]);
  });

  it('decodes a sound placed twice once and sounds both, summed', async () => {
    const { made, make } = mixer();
    const wav = await mixdown(soundDoc([level('a', 0.25, 1)]), 0, 23, [place('a', 0, 24), place('a', 0, 24)], 8000, 1, make);
    expect(made.reduce((n, c) => n + c.decodes, 0)).toBe(1);
    expect(readWav(wav!.slice().buffer).getChannelData(0)[10]).toBeCloseTo(0.5, 3);
  });

  it('mixes a stereo sound into mono as half the sum of its channels', async () => {
    const { make } = mixer();
    const wav = await mixdown(soundDoc([level('s', 0.5, 1, 16000, 2)]), 0, 23, [place('s', 0, 24)], 16000, 1, make);
    const mixed = readWav(wav!.slice().buffer);
    expect(mixed.numberOfChannels).toBe(1);
    expect(mixed.getChannelData(0)[5]).toBeCloseTo(0.5, 3);
  });

  it('leaves undecodable sounds out, and mixes silence of the full length when none decodes', async () => {
    const { made, make } = mixer();
    const broken: Sound = { id: 'x', name: 'x', format: 'wav', data: new Uint8Array([0, 1, 2]) };
    const wav = await mixdown(soundDoc([broken]), 0, 23, [place('x', 0, 24), place('gone', 0, 24)], 16000, 1, make);
    expect(wav).not.toBeNull();
    expect(wav!.length).toBe(44 + 2 * 16000);
    expect(new Int16Array(wav!.buffer, 44).every((v) => v === 0)).toBe(true);
    expect(made.flatMap((c) => c.sources)).toEqual([]);
  });

  it('skips a placement whose offset lies past its sound', async () => {
    const { made, make } = mixer();
    await mixdown(soundDoc([level('a', 0.25, 0.5)]), 0, 47, [place('a', 0, 48, 12)], 48000, 2, make);
    expect(made.flatMap((c) => c.sources)).toEqual([]);
  });

  it('uses every placement of the document by default, at 48 kHz stereo', async () => {
    const { made, make } = mixer();
    const base = doc([layer('voice', 'audio', [span(0, 24, [], { sound: { id: 't', offset: 0 } })])], {
      sounds: { t: { id: 't', name: 't', format: 'wav', data: toneWav(1) } },
    });
    const wav = await mixdown(base, 0, 23, undefined, undefined, undefined, make);
    const mixed = readWav(wav!.slice().buffer);
    expect([mixed.numberOfChannels, mixed.length, mixed.sampleRate]).toEqual([2, 48000, 48000]);
    expect(made.every((c) => c.channelCount === 2 && c.sampleRate === 48000)).toBe(true);
    expect(made.flatMap((c) => c.sources)).toHaveLength(1);
  });

  it('rounds the length up at a fractional frame rate', () => {
    const d = soundDoc([], { num: 30000, den: 1001 });
    expect(mixLength(d, 0, 99, 48000)).toBe(Math.ceil((100 * 1001 * 48000) / 30000));
    expect(mixLength(d, 0, 0, 16000)).toBe(534);
    // 2.002 s exactly: no extra sample from rounding 30000 ÷ 1001 first.
    expect(mixLength(d, 0, 59, 16000)).toBe(32032);
  });
});
