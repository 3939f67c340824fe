// Plays a document's sounds in step with its frames, plays the snippet under a frame while
// the user scrubs, and decodes each sound once for its duration and waveform.
import { soundPlacements } from '../model';
import type { Document, Sound } from '../model';
import { wavePeaks } from './peaks';
import { framesPerSecond, freshBytes } from './soundContext';
import type { LiveSoundContext } from './soundContext';

export interface DecodedSound {
  readonly buffer: AudioBuffer;
  readonly peaks: Float32Array;
}

/** Seconds of each fade of a scrub snippet. */
export const SCRUB_FADE = 0.004;
/** How far ahead of the context's clock playback is scheduled. */
const LEAD = 0.02;

export class AudioEngine {
  private context: LiveSoundContext | null = null;
  private readonly decoded = new Map<Uint8Array, Promise<DecodedSound | null>>();
  private readonly ready = new Map<Uint8Array, DecodedSound | null>();
  private heard: AudioBufferSourceNode[] = [];
  private playId = 0;
  /** Called whenever a decode settles, well or not. */
  onDecoded: () => void = () => {};

  constructor(private readonly makeContext: () => LiveSoundContext = () => new AudioContext()) {}

  ctx(): LiveSoundContext {
    this.context ??= this.makeContext();
    // Not awaited: a context that may not resume yet runs its clock once it may.
    if (this.context.state === 'suspended') void this.context.resume().catch(() => {});
    return this.context;
  }

  decode(sound: Sound): Promise<DecodedSound | null> {
    const known = this.decoded.get(sound.data);
    if (known) return known;
    const data = sound.data;
    const promise = (async (): Promise<DecodedSound | null> => {
      let result: DecodedSound | null = null;
      try {
        const buffer = await this.ctx().decodeAudioData(freshBytes(data));
        result = { buffer, peaks: wavePeaks(buffer) };
      } catch {
        result = null;
      }
      this.ready.set(data, result);
      this.onDecoded();
      return result;
    })();
    this.decoded.set(data, promise);
    return promise;
  }

  duration(sound: Sound): number | null {
    return this.settled(sound)?.buffer.duration ?? null;
  }

  peaks(sound: Sound): Float32Array | null {
    return this.settled(sound)?.peaks ?? null;
  }

  /** Plays every placement over the frames from `from` up to, not including, `to`. */
  play(doc: Document, from: number, to: number): void {
    this.stop();
    const id = ++this.playId;
    const context = this.liveContext();
    if (!context) return;
    const fps = framesPerSecond(doc.settings.fps);
    const t0 = context.currentTime + LEAD;
    for (const p of soundPlacements(doc)) {
      const end = Math.min(p.start + p.duration, to);
      if (end <= from) continue;
      const sound = doc.sounds[p.soundId]!;
      void this.decode(sound).then((decoded) => {
        if (!decoded || id !== this.playId) return;
        const now = Math.max(context.currentTime, t0);
        const first = Math.max(from, p.start);
        const when = t0 + (first - from) / fps;
        // A decode that settles late starts at once, advanced by its lateness.
        const late = Math.max(0, now - when);
        const offset = (first - p.start + p.offset) / fps + late;
        const length = (end - first) / fps - late;
        if (length <= 0 || offset >= decoded.buffer.duration) return;
        const node = context.createBufferSource();
        node.buffer = decoded.buffer;
        node.connect(context.destination);
        node.start(Math.max(when, now), offset, length);
        this.heard.push(node);
      });
    }
  }

  /** Plays one frame's time of every placement under the frame, faded in and out. */
  scrub(doc: Document, frame: number): void {
    this.stop();
    const id = ++this.playId;
    const context = this.liveContext();
    if (!context) return;
    const fps = framesPerSecond(doc.settings.fps);
    for (const p of soundPlacements(doc)) {
      if (frame < p.start || frame >= p.start + p.duration) continue;
      const sound = doc.sounds[p.soundId]!;
      void this.decode(sound).then((decoded) => {
        if (!decoded || id !== this.playId) return;
        const offset = (frame - p.start + p.offset) / fps;
        if (offset >= decoded.buffer.duration) return;
        const len = Math.max(1 / fps, 2 * SCRUB_FADE);
        const now = context.currentTime;
        const gain = context.createGain();
        gain.gain.setValueAtTime(0, now);
        gain.gain.linearRampToValueAtTime(1, now + SCRUB_FADE);
        gain.gain.setValueAtTime(1, now + len - SCRUB_FADE);
        gain.gain.linearRampToValueAtTime(0, now + len);
        gain.connect(context.destination);
        const node = context.createBufferSource();
        node.buffer = decoded.buffer;
        node.connect(gain);
        node.start(now, offset, len);
        this.heard.push(node);
      });
    }
  }

  stop(): void {
    this.playId++;
    for (const node of this.heard) {
      try {
        node.stop();
      } catch {
        // A node that has already ended may refuse.
      }
    }
    this.heard = [];
  }

  // A window without a sound server may have no context at all: it then plays nothing,
  // rather than failing the frame change or the play loop that asked for sound.
  private liveContext(): LiveSoundContext | null {
    try {
      return this.ctx();
    } catch {
      return null;
    }
  }

  private settled(sound: Sound): DecodedSound | null {
    if (!this.ready.has(sound.data)) {
      void this.decode(sound);
      return null;
    }
    return this.ready.get(sound.data) ?? null;
  }
}
