// Colour text of documents and settings.

export type Rgba = [red: number, green: number, blue: number, alpha: number];

const FORM = /^#([0-9a-f]{6})([0-9a-f]{2})?$/i;

/**
 * #rrggbb or #rrggbbaa → [red, green, blue, alpha], each 0 to 1, straight (not premultiplied).
 * Colour text in files is not checked on opening, so anything else reads as opaque black
 * rather than stopping a frame from drawing.
 */
export function parseColour(text: string): Rgba {
  const match = FORM.exec(typeof text === 'string' ? text.trim() : '');
  if (!match) return [0, 0, 0, 1];
  const hex = match[1]! + (match[2] ?? 'ff');
  const channel = (i: number) => parseInt(hex.slice(i * 2, i * 2 + 2), 16) / 255;
  return [channel(0), channel(1), channel(2), channel(3)];
}
