// Colour text of documents and settings.
import { colourChannels } from '../model/colour';

export type Rgba = [red: number, green: number, blue: number, alpha: number];

/**
 * #rrggbb or #rrggbbaa → [red, green, blue, alpha], each 0 to 1, straight (not premultiplied).
 * Colour text in files is not checked on opening, so anything else reads as opaque black
 * rather than stopping a frame from drawing.
 */
export function parseColour(text: string): Rgba {
  const channels = colourChannels(typeof text === 'string' ? text.trim() : '');
  if (!channels) return [0, 0, 0, 1];
  const [r, g, b, a] = channels;
  return [r / 255, g / 255, b / 255, a / 255];
}
