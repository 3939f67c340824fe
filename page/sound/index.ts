// Sound: the engine that plays a window's sounds, mixdown and WAV encoding.
export { AudioEngine, SCRUB_FADE } from './audioEngine';
export type { DecodedSound } from './audioEngine';
export { mixdown, mixLength } from './mixdown';
export { encodeWav } from './encodeWav';
export { wavePeaks, PEAKS_PER_SECOND } from './peaks';
export { framesPerSecond } from './soundContext';
