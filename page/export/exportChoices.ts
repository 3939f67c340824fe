// What the export dialog offers and works out from its inputs.
import type { FileFilter } from '../bridge/dialogs';
import type { Fps } from '../model/types';
import type { LoopRange } from '../workspace/workspace';

export type ExportKind = 'video' | 'gif' | 'image' | 'frames';

export const EXPORT_KINDS: readonly { kind: ExportKind; label: string; description: string }[] = [
  { kind: 'video', label: 'Video', description: 'MP4 (H.264), with the soundtrack' },
  { kind: 'gif', label: 'GIF', description: 'An animated GIF, looping' },
  { kind: 'image', label: 'Image', description: 'This frame, as a PNG' },
  { kind: 'frames', label: 'Image sequence', description: 'Every frame as its own PNG' },
];

export interface FrameRange {
  from: number;
  to: number;
}

/** The play range counts when it is on, runs forwards and starts inside the animation. */
export function playRangeUsable(loop: LoopRange, length: number): boolean {
  return loop.on && loop.from <= loop.to && loop.from < length;
}

/** The frames an export writes: the usable play range cut at the last frame, or all of them. */
export function framesToExport(usePlayRange: boolean, loop: LoopRange, length: number): FrameRange {
  if (usePlayRange && playRangeUsable(loop, length)) return { from: loop.from, to: Math.min(loop.to, length - 1) };
  return { from: 0, to: length - 1 };
}

/** Frames per second to three decimals, without trailing zeros: 24, 29.97, 23.976. */
export function shownFps(fps: Fps): string {
  return String(Math.round((fps.num / fps.den) * 1000) / 1000);
}

/** The drawing's name without a final ".kivo" in any letter case. */
export function exportBaseName(name: string): string {
  return name.replace(/\.kivo$/i, '');
}

/** The save dialog's one filter for a kind written to a file. */
export function destinationFilter(kind: Exclude<ExportKind, 'frames'>): FileFilter {
  if (kind === 'video') return { name: 'MP4 video', extensions: ['mp4'] };
  if (kind === 'gif') return { name: 'GIF', extensions: ['gif'] };
  return { name: 'PNG image', extensions: ['png'] };
}

/** Only pictures and GIFs can leave the paper out. */
export function offersTransparency(kind: ExportKind): boolean {
  return kind !== 'video';
}
