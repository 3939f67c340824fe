// Colour text of documents and settings: #rrggbb or #rrggbbaa.

const FORM = /^#([0-9a-f]{6})([0-9a-f]{2})?$/i;

/** Red, green, blue and alpha, each 0 to 255 (alpha 255 when left out), or null for other text. */
export function colourChannels(text: string): [red: number, green: number, blue: number, alpha: number] | null {
  const match = FORM.exec(text);
  if (!match) return null;
  const hex = match[1]! + (match[2] ?? 'ff');
  const channel = (i: number) => parseInt(hex.slice(i * 2, i * 2 + 2), 16);
  return [channel(0), channel(1), channel(2), channel(3)];
}
