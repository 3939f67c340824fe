// A rendered or decoded sound as the bytes of a 16-bit PCM WAV file.
import { requireLittleEndian } from '../bridge/littleEndian';
import type { SoundBuffer } from './soundContext';

export const WAV_HEADER = 44;

/** A WAV of `frames` sample frames of silence, header written, for `putSamples` to fill. */
export function silentWav(channels: number, frames: number, rate: number): Uint8Array {
  const dataSize = frames * channels * 2;
  const bytes = new Uint8Array(WAV_HEADER + dataSize);
  const view = new DataView(bytes.buffer);
  const tag = (at: number, text: string) => {
    for (let i = 0; i < 4; i++) bytes[at + i] = text.charCodeAt(i);
  };
  tag(0, 'RIFF');
  view.setUint32(4, 36 + dataSize, true);
  tag(8, 'WAVE');
  tag(12, 'fmt ');
  view.setUint32(16, 16, true);
  view.setUint16(20, 1, true);
  view.setUint16(22, channels, true);
  view.setUint32(24, rate, true);
  view.setUint32(28, rate * channels * 2, true);
  view.setUint16(32, channels * 2, true);
  view.setUint16(34, 16, true);
  tag(36, 'data');
  view.setUint32(40, dataSize, true);
  return bytes;
}

/**
 * Writes a buffer's samples into a WAV made by `silentWav` (of the same channel count),
 * starting at sample frame `at`; what would pass the end is left out.
 */
export function putSamples(wav: Uint8Array, buffer: SoundBuffer, at = 0): void {
  // The page runs on little-endian machines only, so the samples go straight in.
  requireLittleEndian();
  const channels = buffer.numberOfChannels;
  const out = new Int16Array(wav.buffer, wav.byteOffset + WAV_HEADER, (wav.length - WAV_HEADER) >> 1);
  const frames = Math.min(buffer.length, out.length / channels - at);
  for (let c = 0; c < channels; c++) {
    const samples = buffer.getChannelData(c);
    for (let i = 0, o = at * channels + c; i < frames; i++, o += channels) {
      const x = samples[i]!;
      // -1 gives -32768 and 1 gives 32767; the store truncates toward zero, and NaN gives 0.
      out[o] = x < 0 ? Math.max(x, -1) * 32768 : Math.min(x, 1) * 32767;
    }
  }
}

export function encodeWav(buffer: SoundBuffer): Uint8Array {
  const wav = silentWav(buffer.numberOfChannels, buffer.length, buffer.sampleRate);
  putSamples(wav, buffer);
  return wav;
}
