import { describe, expect, it } from 'vitest';
import { encodeWav } from './encodeWav';
import { FakeBuffer } from './testing/fakeAudio';

function header(bytes: Uint8Array) {
  const v = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const text = (at: number) => String.fromCharCode(...bytes.subarray(at, at + 4));
  return {
    riff: text(0),
    riffSize: v.getUint32(4, true),
    wave: text(8),
    fmt: text(12),
    fmtSize: v.getUint32(16, true),
    pcm: v.getUint16(20, true),
    channels: v.getUint16(22, true),
    rate: v.getUint32(24, true),
    bytesPerSecond: v.getUint32(28, true),
    blockAlign: v.getUint16(32, true),
    bits: v.getUint16(34, true),
    data: text(36),
    dataSize: v.getUint32(40, true),
  };
}

describe('encodeWav', () => {
  it('writes the 44-byte header of a stereo 48 kHz sound', () => {
    const bytes = encodeWav(new FakeBuffer(48000, [new Float32Array(96000), new Float32Array(96000)]));
    expect(bytes.length).toBe(44 + 4 * 96000);
    expect(header(bytes)).toEqual({
      riff: 'RIFF',
      riffSize: 36 + 4 * 96000,
      wave: 'WAVE',
      fmt: 'fmt ',
      fmtSize: 16,
      pcm: 1,
      channels: 2,
      rate: 48000,
      bytesPerSecond: 192000,
      blockAlign: 4,
      bits: 16,
      data: 'data',
      dataSize: 4 * 96000,
    });
  });

  it('writes 16 kHz mono with its own rates', () => {
    const h = header(encodeWav(new FakeBuffer(16000, [new Float32Array(10)])));
    expect([h.channels, h.rate, h.bytesPerSecond, h.blockAlign, h.dataSize]).toEqual([1, 16000, 32000, 2, 20]);
  });

  it('scales negative samples by 32768 and the rest by 32767, truncating and clipping', () => {
    const values = [-1, -0.5, 0.5, 1, 2, -2, 0, Number.NaN, 0.99999, -0.00001];
    const bytes = encodeWav(new FakeBuffer(8000, [new Float32Array(values)]));
    const samples = Array.from(new Int16Array(bytes.buffer, 44, values.length));
    expect(samples).toEqual([-32768, -16384, 16383, 32767, 32767, -32768, 0, 0, 32766, 0]);
  });

  it('interleaves the channels frame by frame', () => {
    const bytes = encodeWav(new FakeBuffer(8000, [new Float32Array([0.5, 1]), new Float32Array([-0.5, -1])]));
    expect(Array.from(new Int16Array(bytes.buffer, 44, 4))).toEqual([16383, -16384, 32767, -32768]);
  });

  it('encodes an empty sound as a bare header', () => {
    const bytes = encodeWav(new FakeBuffer(44100, [new Float32Array(0)]));
    expect(bytes.length).toBe(44);
    expect(header(bytes).riffSize).toBe(36);
  });
});
