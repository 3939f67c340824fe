// A screen colour (red × 65536 + green × 256 + blue) as document colour text, always opaque.
export function colourHex(v: number): string {
  return `#${v.toString(16).padStart(6, '0')}ff`;
}
