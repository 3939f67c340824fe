// The sound of a run of frames mixed offline into one WAV file.
import { soundPlacements } from '../model';
import type { Document, Id, SoundPlacement } from '../model';
import { encodeWav } from './encodeWav';
import { framesPerSecond, freshBytes } from './soundContext';
import type { OfflineSoundContext } from './soundContext';

export type MakeOfflineContext = (channels: number, length: number, rate: number) => OfflineSoundContext;

const offlineContext: MakeOfflineContext = (channels, length, rate) => new OfflineAudioContext(channels, length, rate);

/** Sample frames of a mix of the frames `from` to `to` (included). */
export function mixLength(doc: Document, from: number, to: number, rate: number): number {
  // frames × den × rate ÷ num in that order stays exact in integers, where dividing by a
  // fractional rate first can land a hair above a whole count and round up one sample.
  const { num, den } = doc.settings.fps;
  return Math.ceil(((to - from + 1) * den * rate) / num);
}

/**
 * The WAV of frames `from` to `to` (included), or null when no placement sounds there. Sounds
 * that cannot be decoded are left out; when all are, the mix is silence of the full length.
 */
export async function mixdown(
  doc: Document,
  from: number,
  to: number,
  placements: readonly SoundPlacement[] = soundPlacements(doc),
  rate = 48000,
  channels = 2,
  makeContext: MakeOfflineContext = offlineContext,
): Promise<Uint8Array | null> {
  const fps = framesPerSecond(doc.settings.fps);
  const kept = placements.filter((p) => p.start <= to && p.start + p.duration > from);
  if (kept.length === 0) return null;
  const context = makeContext(channels, mixLength(doc, from, to, rate), rate);

  // Each sound once, one after another, resampled to the mix rate by the decoder.
  const buffers = new Map<Id, AudioBuffer | null>();
  for (const p of kept) {
    if (buffers.has(p.soundId)) continue;
    const sound = doc.sounds[p.soundId];
    let buffer: AudioBuffer | null = null;
    if (sound) {
      try {
        buffer = await context.decodeAudioData(freshBytes(sound.data));
      } catch {
        buffer = null;
      }
    }
    buffers.set(p.soundId, buffer);
  }

  for (const p of kept) {
    const buffer = buffers.get(p.soundId);
    if (!buffer) continue;
    const first = Math.max(from, p.start);
    const end = Math.min(p.start + p.duration, to + 1);
    const offset = (first - p.start + p.offset) / fps;
    if (offset >= buffer.duration || end <= first) continue;
    const node = context.createBufferSource();
    node.buffer = buffer;
    node.connect(context.destination);
    node.start((first - from) / fps, offset, (end - first) / fps);
  }
  return encodeWav(await context.startRendering());
}
