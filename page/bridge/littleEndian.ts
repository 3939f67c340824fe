// Documents hold typed arrays written in the machine's own byte order: little-endian only.

export const LITTLE_ENDIAN_MESSAGE = 'Kivo needs a little-endian CPU';

export function isLittleEndian(): boolean {
  return new Uint8Array(new Uint16Array([1]).buffer)[0] === 1;
}

export function requireLittleEndian(): void {
  if (!isLittleEndian()) throw new Error(LITTLE_ENDIAN_MESSAGE);
}
