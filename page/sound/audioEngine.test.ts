import { describe, expect, it } from 'vitest';
import type { Document, Sound } from '../model';
import { doc, layer, span } from '../model/testing/builders';
import { AudioEngine } from './audioEngine';
import { FakeBuffer, FakeContext, toneWav } from './testing/fakeAudio';

function sound(id: string, seconds: number, rate = 48000): Sound {
  return { id, name: id, format: 'wav', data: toneWav(seconds, rate) };
}

/** An audio layer whose spans (start, duration, sound id, offset) are laid out as given. */
function docWith(
  placed: { start: number; duration: number; sound: string; offset?: number }[],
  sounds: Sound[],
  fps = { num: 24, den: 1 },
): Document {
  const spans = [];
  let at = 0;
  for (const p of placed) {
    if (p.start > at) spans.push(span(at, p.start - at));
    spans.push(span(p.start, p.duration, [], { sound: { id: p.sound, offset: p.offset ?? 0 } }));
    at = p.start + p.duration;
  }
  const base = doc([layer('voice', 'audio', spans)], { sounds: Object.fromEntries(sounds.map((s) => [s.id, s])) });
  return { ...base, settings: { ...base.settings, fps } };
}

function setup() {
  const context = new FakeContext();
  const engine = new AudioEngine(() => context.live());
  return { context, engine };
}

const settle = () => new Promise((r) => setTimeout(r, 0));
const near = (x: number) => expect.closeTo(x, 9);

describe('AudioEngine.play', () => {
  const cases: {
    name: string;
    placed: { start: number; duration: number; sound: string; offset?: number }[];
    from: number;
    to: number;
    seconds?: number;
    expected: { when: number; offset: number; duration: number }[];
  }[] = [
    {
      name: 'a placement under the first frame starts at t0, into its sound',
      placed: [{ start: 10, duration: 48, sound: 'a', offset: 5 }],
      from: 20,
      to: 100,
      expected: [{ when: 0.02, offset: 15 / 24, duration: 38 / 24 }],
    },
    {
      name: 'a later placement starts after t0 and ends at `to`',
      placed: [{ start: 30, duration: 10, sound: 'a' }],
      from: 20,
      to: 35,
      expected: [{ when: 0.02 + 10 / 24, offset: 0, duration: 5 / 24 }],
    },
    { name: 'from at or past to plays nothing', placed: [{ start: 0, duration: 10, sound: 'a' }], from: 5, to: 5, expected: [] },
    { name: 'a placement at or after to plays nothing', placed: [{ start: 30, duration: 10, sound: 'a' }], from: 0, to: 30, expected: [] },
    {
      name: 'an offset past the end of the sound plays nothing',
      placed: [{ start: 0, duration: 10, sound: 'a', offset: 48 }],
      seconds: 1,
      from: 0,
      to: 10,
      expected: [],
    },
  ];
  for (const c of cases) {
    it(c.name, async () => {
      const { context, engine } = setup();
      engine.play(docWith(c.placed, [sound('a', c.seconds ?? 4)]), c.from, c.to);
      await settle();
      expect(context.sources.map((s) => s.started)).toEqual(
        c.expected.map((e) => ({ when: near(e.when), offset: near(e.offset), duration: near(e.duration) })),
      );
      for (const s of context.sources) expect(s.target).toBe(context.destination);
    });
  }

  it('starts a late decode at once, further into the sound and shorter by its lateness', async () => {
    const { context, engine } = setup();
    context.holding = true;
    engine.play(docWith([{ start: 0, duration: 48, sound: 'a' }], [sound('a', 4)]), 0, 48);
    context.currentTime = 0.02 + 0.3;
    context.release();
    await settle();
    expect(context.sources.map((s) => s.started)).toEqual([{ when: near(0.32), offset: near(0.3), duration: near(2 - 0.3) }]);
  });

  it('decodes a sound placed twice once and plays both placements', async () => {
    const { context, engine } = setup();
    const d = docWith(
      [
        { start: 0, duration: 24, sound: 'a' },
        { start: 24, duration: 24, sound: 'a' },
      ],
      [sound('a', 2)],
    );
    engine.play(d, 0, 48);
    await settle();
    expect(context.decodes).toBe(1);
    expect(context.sources.map((s) => s.started?.when)).toEqual([near(0.02), near(1.02)]);
  });

  it('starts nothing when stopped before its decodes settle, and a later play cancels an earlier one', async () => {
    const { context, engine } = setup();
    const d = docWith([{ start: 0, duration: 24, sound: 'a' }], [sound('a', 2)]);
    context.holding = true;
    engine.play(d, 0, 24);
    engine.stop();
    context.release();
    await settle();
    expect(context.sources).toEqual([]);

    context.holding = true;
    engine.play(d, 0, 24);
    engine.play(d, 12, 24);
    context.release();
    await settle();
    expect(context.sources.map((s) => s.started?.offset)).toEqual([near(0.5)]);
  });

  it('silences what it started when stopped, passing over nodes that refuse', async () => {
    const { context, engine } = setup();
    const d = docWith(
      [
        { start: 0, duration: 24, sound: 'a' },
        { start: 24, duration: 24, sound: 'a' },
      ],
      [sound('a', 2)],
    );
    engine.play(d, 0, 48);
    await settle();
    context.sources[0]!.stopped = true; // a node that ended refuses a second stop
    expect(() => engine.stop()).not.toThrow();
    expect(context.sources.map((s) => s.stopped)).toEqual([true, true]);
  });
});

describe('AudioEngine.scrub', () => {
  it('plays one frame of every placement under the frame with 4 ms fades', async () => {
    const { context, engine } = setup();
    context.currentTime = 5;
    engine.scrub(docWith([{ start: 10, duration: 48, sound: 'a', offset: 2 }], [sound('a', 4)]), 20);
    await settle();
    expect(context.sources.map((s) => s.started)).toEqual([{ when: 5, offset: near(12 / 24), duration: near(1 / 24) }]);
    const gain = context.gains[0]!;
    expect(context.sources[0]!.target).toBe(gain);
    expect(gain.target).toBe(context.destination);
    expect(gain.steps).toEqual([
      ['set', 0, 5],
      ['ramp', 1, near(5.004)],
      ['set', 1, near(5 + 1 / 24 - 0.004)],
      ['ramp', 0, near(5 + 1 / 24)],
    ]);
  });

  it('never plays less than 8 ms', async () => {
    const { context, engine } = setup();
    engine.scrub(docWith([{ start: 0, duration: 500, sound: 'a' }], [sound('a', 4)], { num: 250, den: 1 }), 3);
    await settle();
    expect(context.sources[0]!.started?.duration).toBeCloseTo(0.008, 9);
  });

  it('on a frame without a placement silences what played and starts nothing', async () => {
    const { context, engine } = setup();
    const d = docWith([{ start: 10, duration: 10, sound: 'a' }], [sound('a', 4)]);
    engine.play(d, 10, 20);
    await settle();
    engine.scrub(d, 25);
    await settle();
    expect(context.sources).toHaveLength(1);
    expect(context.sources[0]!.stopped).toBe(true);
  });

  it('skips a frame past the end of its sound', async () => {
    const { context, engine } = setup();
    engine.scrub(docWith([{ start: 0, duration: 100, sound: 'a' }], [sound('a', 1)]), 30);
    await settle();
    expect(context.sources).toEqual([]);
  });
});

describe('AudioEngine.decode', () => {
  it('decodes once per data array, tells its owner, and answers duration and peaks from then on', async () => {
    const { context, engine } = setup();
    let told = 0;
    engine.onDecoded = () => told++;
    const s = sound('a', 1);
    expect(engine.duration(s)).toBeNull();
    expect(engine.peaks(s)).toBeNull();
    const first = engine.decode(s);
    expect(engine.decode({ ...s, name: 'renamed' })).toBe(first);
    const decoded = await first;
    expect(decoded?.buffer.duration).toBe(1);
    expect(engine.duration(s)).toBe(1);
    expect(engine.peaks(s)).toHaveLength(200);
    expect(context.decodes).toBe(1);
    expect(told).toBe(1);
    // A new array is a new sound to decode.
    await engine.decode({ ...s, data: s.data.slice() });
    expect(context.decodes).toBe(2);
  });

  it('hands the decoder a copy, never the document’s own bytes', async () => {
    const { context, engine } = setup();
    const s = sound('a', 0.1);
    let seen: ArrayBuffer | null = null;
    const decode = context.decodeAudioData.bind(context);
    context.decodeAudioData = (data) => {
      seen = data;
      return decode(data);
    };
    await engine.decode(s);
    expect(seen).not.toBe(s.data.buffer);
  });

  it('settles a damaged sound as null, once', async () => {
    const { context, engine } = setup();
    let told = 0;
    engine.onDecoded = () => told++;
    const bad: Sound = { id: 'x', name: 'x', format: 'wav', data: new Uint8Array([1, 2, 3]) };
    expect(await engine.decode(bad)).toBeNull();
    expect(engine.duration(bad)).toBeNull();
    expect(engine.peaks(bad)).toBeNull();
    expect(told).toBe(1);
    expect(context.decodes).toBe(1);
  });

  it('plays and scrubs nothing where no context can be made, and decodes to null', async () => {
    const engine = new AudioEngine(() => {
      throw new Error('no sound server');
    });
    const d = docWith([{ start: 0, duration: 10, sound: 'a' }], [sound('a', 1)]);
    expect(() => engine.play(d, 0, 10)).not.toThrow();
    expect(() => engine.scrub(d, 3)).not.toThrow();
    expect(await engine.decode(d.sounds.a!)).toBeNull();
  });

  it('asks a suspended context to resume', () => {
    const context = new FakeContext();
    context.state = 'suspended';
    const engine = new AudioEngine(() => context.live());
    engine.ctx();
    expect(context.resumed).toBe(1);
    expect(engine.ctx()).toBe(context);
  });
});

describe('waveform peaks', () => {
  it('holds 200 values a second, rounding a partial last one up', async () => {
    const { wavePeaks } = await import('./peaks');
    expect(wavePeaks(new FakeBuffer(44100, [new Float32Array(44100)]))).toHaveLength(200);
    expect(wavePeaks(new FakeBuffer(48000, [new Float32Array(48001)]))).toHaveLength(201);
    expect(wavePeaks(new FakeBuffer(48000, [new Float32Array(0)]))).toHaveLength(0);
  });

  it('takes the loudest sample of any channel in each bin, fractional bins included', async () => {
    const { wavePeaks } = await import('./peaks');
    // 44100 Hz: 220.5 samples a bin, so sample 220 is in bin 0 and sample 221 in bin 1.
    const left = new Float32Array(441);
    const right = new Float32Array(441);
    left[220] = -0.75;
    right[10] = 0.5;
    right[221] = 0.25;
    left[440] = 0.125;
    expect(Array.from(wavePeaks(new FakeBuffer(44100, [left, right])))).toEqual([0.75, 0.25]);
    expect(Array.from(wavePeaks(new FakeBuffer(44100, [new Float32Array(441)])))).toEqual([0, 0]);
  });
});
