import { describe, expect, it } from 'vitest';

import { wavePath } from './Waveform';

describe('a sound span’s waveform', () => {
  it('draws one bar per pixel from the loudest peak of its slice, starting at the span’s offset', () => {
    // 200 peaks a second; at 1/400 s a pixel each pixel takes half a peak, at least one.
    const peaks = new Float32Array([0, 1, 0.5, 0, 0.25]);
    expect(wavePath(peaks, 0, 1 / 200, 5, 10)).toBe('M1.5 0.0V10.0M2.5 2.5V7.5M4.5 3.8V6.3');
    // From 2/200 s in: the first pixel shows peak 2.
    expect(wavePath(peaks, 2 / 200, 1 / 200, 3, 10)).toBe('M0.5 2.5V7.5M2.5 3.8V6.3');
    // Two peaks a pixel: the louder of the pair.
    expect(wavePath(peaks, 0, 2 / 200, 3, 10)).toBe('M0.5 0.0V10.0M1.5 2.5V7.5M2.5 3.8V6.3');
  });

  it('draws nothing past the sound’s end or over silence, and never taller than the row', () => {
    expect(wavePath(new Float32Array([0, 0]), 0, 1 / 200, 4, 10)).toBe('');
    expect(wavePath(new Float32Array([3]), 0, 1 / 200, 3, 10)).toBe('M0.5 0.0V10.0');
  });

  it('stops at the sound’s end however long the span holds it', () => {
    // A span held for 2^40 frames: a pixel loop to its end would never finish.
    expect(wavePath(new Float32Array([1, 0.5]), 0, 1 / 200, 2 ** 40 * 14, 10)).toBe('M0.5 0.0V10.0M1.5 2.5V7.5');
  });
});
