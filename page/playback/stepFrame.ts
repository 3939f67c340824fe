// The frame in-window playback shows after some frames have passed.
import type { LoopRange } from '../workspace/workspace';

// Counts `elapsed` frames on from `start`, wrapping inside the loop range when it is on (a
// start outside the range begins at its first frame), otherwise inside the `length` frames of
// the open timeline.
export function stepFrame(start: number, elapsed: number, length: number, loop: LoopRange): number {
  const steps = Math.max(0, Math.floor(elapsed));
  if (loop.on) {
    const from = Math.max(0, Math.min(loop.from, loop.to));
    const to = Math.max(from, Math.max(loop.from, loop.to));
    const begin = start < from || start > to ? from : start;
    return from + ((begin - from + steps) % (to - from + 1));
  }
  const frames = Math.max(1, Math.floor(length));
  const begin = start >= 0 && start < frames ? start : 0;
  return (begin + steps) % frames;
}
