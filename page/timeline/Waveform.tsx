// A sound span's waveform: one bar per frame column's pixel, as tall as the loudest peak that
// the pixel's slice of the sound holds.
import { memo } from 'react';

import { PEAKS_PER_SECOND } from '../sound/peaks';

/** Vertical bars centred on the middle line, as one SVG path. */
export function wavePath(peaks: Float32Array, firstSecond: number, secondsPerPixel: number, width: number, height: number): string {
  const middle = height / 2;
  let path = '';
  for (let x = 0; x < width; x++) {
    const from = Math.floor((firstSecond + x * secondsPerPixel) * PEAKS_PER_SECOND);
    if (from >= peaks.length) break; // past the sound's end the span is silent, however long it holds
    const to = Math.max(from + 1, Math.floor((firstSecond + (x + 1) * secondsPerPixel) * PEAKS_PER_SECOND));
    let top = 0;
    for (let i = Math.max(0, from); i < Math.min(to, peaks.length); i++) top = Math.max(top, peaks[i]!);
    if (top <= 0) continue;
    const half = Math.max(0.5, Math.min(1, top) * middle);
    path += `M${x + 0.5} ${(middle - half).toFixed(1)}V${(middle + half).toFixed(1)}`;
  }
  return path;
}

export const Waveform = memo(function Waveform(props: {
  peaks: Float32Array;
  offsetFrames: number;
  frames: number;
  fps: number;
  frameWidth: number;
  height: number;
}) {
  const width = props.frames * props.frameWidth;
  const path = wavePath(props.peaks, props.offsetFrames / props.fps, 1 / (props.fps * props.frameWidth), width, props.height);
  return (
    <svg className="timeline-wave" width={width} height={props.height} aria-hidden="true">
      <path d={path} />
    </svg>
  );
});
