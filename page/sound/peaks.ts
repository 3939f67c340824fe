// Waveform peaks: the loudest sample of any channel in each 1/200 s of a decoded sound.
import type { SoundBuffer } from './soundContext';

export const PEAKS_PER_SECOND = 200;

export function wavePeaks(buffer: SoundBuffer): Float32Array {
  // Samples per peak; a fraction where the rate is not a multiple of 200 (220.5 at 44100 Hz).
  const per = buffer.sampleRate / PEAKS_PER_SECOND;
  const peaks = new Float32Array(Math.ceil(buffer.length / per));
  for (let c = 0; c < buffer.numberOfChannels; c++) {
    const samples = buffer.getChannelData(c);
    for (let bin = 0, i = 0; bin < peaks.length; bin++) {
      // The samples i with floor(i / per) === bin.
      const end = Math.min(samples.length, Math.ceil((bin + 1) * per));
      let top = peaks[bin]!;
      for (; i < end; i++) {
        const v = Math.abs(samples[i]!);
        if (v > top) top = v;
      }
      peaks[bin] = top;
    }
  }
  return peaks;
}
