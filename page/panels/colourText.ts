// Colour text of the document (#rrggbbaa) and of the colour input (#rrggbb).

/** The #rrggbb part of a colour, for a colour input. */
export function toInputColour(colour: string): string {
  const match = /^#([0-9a-f]{6})/i.exec(colour);
  return match ? `#${match[1]!.toLowerCase()}` : '#000000';
}

/** A colour input's #rrggbb with the alpha of the colour it replaces (opaque when that has none). */
export function fromInputColour(input: string, previous: string): string {
  const rgb = /^#([0-9a-f]{6})$/i.exec(input);
  if (!rgb) return previous;
  const alpha = /^#[0-9a-f]{6}([0-9a-f]{2})$/i.exec(previous)?.[1] ?? 'ff';
  return `#${rgb[1]!.toLowerCase()}${alpha.toLowerCase()}`;
}
