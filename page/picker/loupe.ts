// The loupe: the 9 × 9 screen pixels around the pointer, each shown as a 9 × 9 CSS-pixel cell.
import type { PatchEntry } from './screen';

export const LOUPE_RADIUS = 4;
export const LOUPE_CELLS = 9;
export const LOUPE_MIDDLE = 9;
// The centre of a LOUPE_RADIUS patch: the pixel a click takes.
export const LOUPE_CENTRE = 2 * LOUPE_RADIUS * (LOUPE_RADIUS + 1);

export interface LoupeState {
  x: number; // the pointer, CSS pixels of the window
  y: number;
  colour: number; // the centre colour, 0xRRGGBB
}

// The loupe canvas's RGBA pixels, row-major as the patch answers them; cells outside the
// copy are transparent.
export function loupePixels(entries: readonly PatchEntry[]): Uint8ClampedArray<ArrayBuffer> {
  const pixels = new Uint8ClampedArray(LOUPE_CELLS * LOUPE_CELLS * 4);
  for (let t = 0; t < LOUPE_CELLS * LOUPE_CELLS; t++) {
    const v = entries[t];
    if (typeof v !== 'number') continue;
    pixels.set([(v >> 16) & 255, (v >> 8) & 255, v & 255, 255], t * 4);
  }
  return pixels;
}

// The screen point under a pointer position: the picker's window starts at the copy's origin,
// and its CSS pixels are devicePixelRatio screen pixels wide.
export function screenPoint(origin: { x: number; y: number }, client: { x: number; y: number }, ratio: number) {
  return { x: origin.x + Math.round(client.x * ratio), y: origin.y + Math.round(client.y * ratio) };
}

// The pointer position in the picker's CSS pixels for a point of the screen: screenPoint turned
// round.
export function clientPoint(origin: { x: number; y: number }, screen: { x: number; y: number }, ratio: number) {
  return { x: (screen.x - origin.x) / ratio, y: (screen.y - origin.y) / ratio };
}

// How far the loupe reaches from its centre, in CSS pixels (picker.css): its 81-pixel square in
// a 2-pixel border, and under it the label of 11 pixels of text, 3 pixels of padding above and
// below and a bottom border, which starts over the loupe's own bottom border.
export const LOUPE_REACH = { side: 42.5, up: 42.5, down: 42.5 - 2 + 11 + 2 * 3 + 2 };

// The loupe's centre as CSS: on the pointer, but moved in as far as it takes to keep the loupe
// and its label whole inside the window near its edges (the centre cell still shows the pixel
// under the pointer). Left to CSS, it follows the window's size, which the main window sets only
// after the picker's page may have shown its loupe.
export function loupeCentre(pointer: { x: number; y: number }): { left: string; top: string } {
  const within = (at: number, low: number, high: number) => `clamp(${low}px, ${at}px, calc(100% - ${high}px))`;
  return {
    left: within(pointer.x, LOUPE_REACH.side, LOUPE_REACH.side),
    top: within(pointer.y, LOUPE_REACH.up, LOUPE_REACH.down),
  };
}

// The copy's origin from the picker's address ("?picker&x=<x>&y=<y>"); a missing value is 0.
export function pickerOrigin(search: string): { x: number; y: number } {
  const query = new URLSearchParams(search);
  return { x: Number(query.get('x') ?? 0), y: Number(query.get('y') ?? 0) };
}
