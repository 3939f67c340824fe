// A rendered or decoded sound as the bytes of a 16-bit PCM WAV file.
import { requireLittleEndian } from '../bridge/littleEndian';
import type { SoundBuffer } from './soundContext';

const HEADER = 44;

export function encodeWav(buffer: SoundBuffer): Uint8Array {
  const channels = buffer.numberOfChannels;
  const frames = buffer.length;
  const rate = buffer.sampleRate;
  const dataSize = frames * channels * 2;
  const bytes = new Uint8Array(HEADER + dataSize);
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

  // The page runs on little-endian machines only, so the samples go straight in.
  requireLittleEndian();
  const out = new Int16Array(bytes.buffer, HEADER, frames * channels);
  for (let c = 0; c < channels; c++) {
    const samples = buffer.getChannelData(c);
    for (let i = 0, at = c; i < frames; i++, at += channels) {
      const x = samples[i]!;
      // -1 gives -32768 and 1 gives 32767; the store truncates toward zero, and NaN gives 0.
      out[at] = x < 0 ? Math.max(x, -1) * 32768 : Math.min(x, 1) * 32767;
    }
  }
  return bytes;
}
