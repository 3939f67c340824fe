// The sound of a run of frames mixed offline into one WAV file.
import { soundPlacements } from '../model';
import type { Document, Id, SoundPlacement } from '../model';
import { putSamples, silentWav } from './encodeWav';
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

// One placement that sounds: where it starts in the mix and in its sound, and the sample
// frames of the mix it can reach.
interface Part {
  buffer: AudioBuffer;
  at: number;
  offset: number;
  length: number;
  first: number;
  end: number;
}

// Placements that overlap in time, rendered together.
interface Stretch {
  first: number;
  end: number;
  parts: Part[];
}

function stretchesOf(parts: Part[]): Stretch[] {
  const sorted = [...parts].sort((a, b) => a.first - b.first);
  const out: Stretch[] = [];
  for (const part of sorted) {
    const last = out[out.length - 1];
    if (last && part.first <= last.end) {
      last.end = Math.max(last.end, part.end);
      last.parts.push(part);
    } else out.push({ first: part.first, end: part.end, parts: [part] });
  }
  return out;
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
  const total = mixLength(doc, from, to, rate);

  // Each sound once, one after another, resampled to the mix rate by the decoder.
  const decoder = makeContext(channels, 1, rate);
  const buffers = new Map<Id, AudioBuffer | null>();
  for (const p of kept) {
    if (buffers.has(p.soundId)) continue;
    const sound = doc.sounds[p.soundId];
    let buffer: AudioBuffer | null = null;
    if (sound) {
      try {
        buffer = await decoder.decodeAudioData(freshBytes(sound.data));
      } catch {
        buffer = null;
      }
    }
    buffers.set(p.soundId, buffer);
  }

  const parts: Part[] = [];
  for (const p of kept) {
    const buffer = buffers.get(p.soundId);
    if (!buffer) continue;
    const first = Math.max(from, p.start);
    const end = Math.min(p.start + p.duration, to + 1);
    const offset = (first - p.start + p.offset) / fps;
    if (offset >= buffer.duration || end <= first) continue;
    const at = (first - from) / fps;
    const length = (end - first) / fps;
    // The node ends with its frames or its buffer, whichever comes first; one sample more
    // covers a start between two sample frames.
    const heard = Math.min(length, buffer.duration - offset);
    parts.push({ buffer, at, offset, length, first: Math.floor(at * rate), end: Math.min(total, Math.ceil((at + heard) * rate) + 1) });
  }

  // The mix is silence but where placements sound. Each stretch of overlapping placements is
  // rendered on its own, from a whole sample frame, so the samples are those of one long render
  // while the silence between costs nothing.
  const wav = silentWav(channels, total, rate);
  for (const stretch of stretchesOf(parts)) {
    if (stretch.end <= stretch.first) continue;
    const context = makeContext(channels, stretch.end - stretch.first, rate);
    for (const part of stretch.parts) {
      const node = context.createBufferSource();
      node.buffer = part.buffer;
      node.connect(context.destination);
      node.start(Math.max(0, part.at - stretch.first / rate), part.offset, part.length);
    }
    putSamples(wav, await context.startRendering(), stretch.first);
  }
  return wav;
}
