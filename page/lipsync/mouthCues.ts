// The lip-sync tool's text read as mouth cues, and the cues laid onto frames as mouth keys.
import { MOUTHS, type MouthKey, type MouthLetter, type Mouths } from '../model/types';

export { MOUTHS };
export const MOUTH_SET: ReadonlySet<string> = new Set(MOUTHS);

/** From `seconds` into the recording on, the mouth shows `mouth`. */
export interface MouthCue {
  readonly seconds: number;
  readonly mouth: MouthLetter;
}

/** One cue a line: a time in seconds, a tab, a mouth letter. Anything else is passed over. */
export function parseMouthCues(text: string): MouthCue[] {
  const cues: MouthCue[] = [];
  for (const line of text.split('\n')) {
    const fields = line.replace(/\r$/, '').trim().split('\t');
    const time = fields[0] ?? '';
    const letter = fields[1] ?? '';
    if (time === '' || !MOUTH_SET.has(letter)) continue;
    const seconds = Number(time);
    if (!Number.isFinite(seconds)) continue;
    cues.push({ seconds, mouth: letter as MouthLetter });
  }
  return cues;
}

/**
 * The keys of the frames [from, to) at `fps` frames per second: a cue lands on the nearest frame
 * (halves upward), a later cue on the same frame replaces the earlier, a cue that shows the frame
 * already showing makes no key, and the range always begins with a key (the rest mouth when no
 * cue lands on its first frame).
 */
export function mouthKeys(cues: readonly MouthCue[], mouths: Mouths, from: number, to: number, fps: number): MouthKey[] {
  const keys: MouthKey[] = [];
  for (const cue of cues) {
    // Math.round takes halves upward, also below zero (-2.5 gives -2).
    const at = Math.max(from, from + Math.round(cue.seconds * fps));
    if (at >= to) break;
    const firstFrame = mouths[cue.mouth] ?? 0;
    if (keys[keys.length - 1]?.at === at) keys.pop();
    if (keys[keys.length - 1]?.firstFrame !== firstFrame) keys.push({ at, firstFrame });
  }
  if (keys[0]?.at !== from) keys.unshift({ at: from, firstFrame: mouths.X ?? 0 });
  return keys;
}
