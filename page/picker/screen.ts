// The native screen copy as the picker uses it: copy once, read small patches, drop.
import { invoke } from '../bridge/invoke';

// Where the copy lies on the screen, in physical pixels.
export interface GrabInfo {
  x: number;
  y: number;
  width: number;
  height: number;
}

// One patch entry: 0xRRGGBB, or null outside the copy.
export type PatchEntry = number | null;

export const grabScreen = (): Promise<GrabInfo> => invoke<GrabInfo>('screen_grab');
export const screenPatch = (x: number, y: number, radius: number): Promise<PatchEntry[]> =>
  invoke<PatchEntry[]>('screen_patch', { x, y, radius });
export const dropScreen = (): Promise<void> => invoke<void>('screen_drop');

// The event that carries a picked colour (#rrggbbff) from the picker to every window.
export const COLOUR_PICKED = 'colour-picked';
export const PICKER_LABEL = 'picker';
