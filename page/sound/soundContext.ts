// The parts of a Web Audio context that the sound engine and mixdown use: a live
// `AudioContext` and an `OfflineAudioContext` both fit, and so do the tests' fakes.

export interface SoundBuffer {
  readonly numberOfChannels: number;
  readonly length: number;
  readonly sampleRate: number;
  readonly duration: number;
  getChannelData(channel: number): Float32Array;
}

export interface SoundContext {
  readonly currentTime: number;
  readonly destination: AudioNode;
  decodeAudioData(data: ArrayBuffer): Promise<AudioBuffer>;
  createBufferSource(): AudioBufferSourceNode;
}

export interface LiveSoundContext extends SoundContext {
  readonly state: AudioContextState;
  resume(): Promise<void>;
  createGain(): GainNode;
}

export interface OfflineSoundContext extends SoundContext {
  startRendering(): Promise<AudioBuffer>;
}

/** A copy of a sound's bytes for the decoder, which may take its buffer over. */
export function freshBytes(data: Uint8Array): ArrayBuffer {
  return data.slice().buffer;
}

/** Frames per second of a document's settings. */
export function framesPerSecond(fps: { readonly num: number; readonly den: number }): number {
  return fps.num / fps.den;
}
