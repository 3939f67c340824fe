// Small stand-ins for the Web Audio nodes, enough to check scheduling arithmetic: they keep
// what was asked of them and make no sound. Their decoder reads 16-bit PCM WAV bytes.
import type { LiveSoundContext, OfflineSoundContext, SoundBuffer } from '../soundContext';

export class FakeBuffer implements SoundBuffer {
  readonly length: number;
  constructor(
    readonly sampleRate: number,
    readonly channels: Float32Array[],
  ) {
    this.length = channels[0]?.length ?? 0;
  }
  get numberOfChannels(): number {
    return this.channels.length;
  }
  get duration(): number {
    return this.length / this.sampleRate;
  }
  getChannelData(channel: number): Float32Array {
    return this.channels[channel]!;
  }
}

export interface Started {
  when: number;
  offset: number;
  duration: number;
}

export class FakeSource {
  buffer: AudioBuffer | null = null;
  started: Started | null = null;
  stopped = false;
  target: unknown = null;
  connect(target: unknown): void {
    this.target = target;
  }
  start(when: number, offset: number, duration: number): void {
    this.started = { when, offset, duration };
  }
  stop(): void {
    if (this.stopped) throw new Error('already stopped');
    this.stopped = true;
  }
}

export type GainStep = ['set' | 'ramp', number, number];

export class FakeGain {
  readonly steps: GainStep[] = [];
  target: unknown = null;
  readonly gain = {
    setValueAtTime: (value: number, at: number) => void this.steps.push(['set', value, at]),
    linearRampToValueAtTime: (value: number, at: number) => void this.steps.push(['ramp', value, at]),
  };
  connect(target: unknown): void {
    this.target = target;
  }
}

/** Reads the bytes of a PCM WAV as `encodeWav` writes it; anything else is refused. */
export function readWav(bytes: ArrayBuffer): FakeBuffer {
  const view = new DataView(bytes);
  const text = (at: number) => String.fromCharCode(...new Uint8Array(bytes, at, 4));
  if (bytes.byteLength < 44 || text(0) !== 'RIFF' || text(8) !== 'WAVE') throw new Error('not a WAV file');
  const channels = view.getUint16(22, true);
  const rate = view.getUint32(24, true);
  const frames = view.getUint32(40, true) / (2 * channels);
  const out = Array.from({ length: channels }, () => new Float32Array(frames));
  for (let i = 0; i < frames; i++)
    for (let c = 0; c < channels; c++) out[c]![i] = view.getInt16(44 + (i * channels + c) * 2, true) / 32768;
  return new FakeBuffer(rate, out);
}

/** A quiet WAV of `seconds` at `rate`, mono. */
export function toneWav(seconds: number, rate = 48000, level = 0.25): Uint8Array {
  const frames = Math.round(seconds * rate);
  const bytes = new Uint8Array(44 + frames * 2);
  const view = new DataView(bytes.buffer);
  [...'RIFF'].forEach((ch, i) => (bytes[i] = ch.charCodeAt(0)));
  [...'WAVEfmt '].forEach((ch, i) => (bytes[8 + i] = ch.charCodeAt(0)));
  [...'data'].forEach((ch, i) => (bytes[36 + i] = ch.charCodeAt(0)));
  view.setUint32(4, 36 + frames * 2, true);
  view.setUint32(16, 16, true);
  view.setUint16(20, 1, true);
  view.setUint16(22, 1, true);
  view.setUint32(24, rate, true);
  view.setUint32(28, rate * 2, true);
  view.setUint16(32, 2, true);
  view.setUint16(34, 16, true);
  view.setUint32(40, frames * 2, true);
  for (let i = 0; i < frames; i++) view.setInt16(44 + i * 2, Math.round(level * 32767 * Math.sin(i / 10)), true);
  return bytes;
}

export class FakeContext {
  currentTime = 0;
  state: AudioContextState = 'running';
  resumed = 0;
  readonly destination = { name: 'destination' } as unknown as AudioNode;
  readonly sources: FakeSource[] = [];
  readonly gains: FakeGain[] = [];
  decodes = 0;
  /** While true, decodes wait until `release`. */
  holding = false;
  private held: (() => void)[] = [];

  resume(): Promise<void> {
    this.resumed++;
    this.state = 'running';
    return Promise.resolve();
  }
  decodeAudioData(data: ArrayBuffer): Promise<AudioBuffer> {
    this.decodes++;
    const work = () => readWav(data) as unknown as AudioBuffer;
    if (!this.holding) return Promise.resolve().then(work);
    return new Promise((resolve, reject) =>
      this.held.push(() => {
        try {
          resolve(work());
        } catch (e) {
          reject(e);
        }
      }),
    );
  }
  release(): void {
    this.holding = false;
    for (const go of this.held.splice(0)) go();
  }
  createBufferSource(): AudioBufferSourceNode {
    const s = new FakeSource();
    this.sources.push(s);
    return s as unknown as AudioBufferSourceNode;
  }
  createGain(): GainNode {
    const g = new FakeGain();
    this.gains.push(g);
    return g as unknown as GainNode;
  }
  live(): LiveSoundContext {
    return this as unknown as LiveSoundContext;
  }
}

/**
 * An offline context that mixes what its sources were started with, the way the Web Audio
 * rules do for 1 and 2 channels: sums at full gain, mono sounds reach both channels, stereo
 * sounds in a mono mix become half the sum of their channels.
 */
export class FakeOfflineContext extends FakeContext {
  constructor(
    readonly channelCount: number,
    readonly length: number,
    readonly sampleRate: number,
  ) {
    super();
  }
  offline(): OfflineSoundContext {
    return this as unknown as OfflineSoundContext;
  }
  startRendering(): Promise<AudioBuffer> {
    const out = Array.from({ length: this.channelCount }, () => new Float32Array(this.length));
    for (const s of this.sources) {
      if (!s.started || !s.buffer) continue;
      const b = s.buffer;
      const at = Math.round(s.started.when * this.sampleRate);
      const from = Math.round(s.started.offset * this.sampleRate);
      const count = Math.min(Math.round(s.started.duration * this.sampleRate), b.length - from);
      for (let i = 0; i < count && at + i < this.length; i++) {
        const mono = b.numberOfChannels === 1;
        for (let c = 0; c < this.channelCount; c++) {
          let v: number;
          if (mono) v = b.getChannelData(0)[from + i]!;
          else if (this.channelCount === 1) v = (b.getChannelData(0)[from + i]! + b.getChannelData(1)[from + i]!) / 2;
          else v = b.getChannelData(c)[from + i]!;
          out[c]![at + i]! += v;
        }
      }
    }
    return Promise.resolve(new FakeBuffer(this.sampleRate, out) as unknown as AudioBuffer);
  }
}
