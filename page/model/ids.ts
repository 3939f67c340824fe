// Ids sort by creation time and are unique across peers without coordination: 10 letters of
// millisecond time, then 16 random letters, in a 32-letter alphabet without look-alikes.

const ALPHABET = '0123456789ABCDEFGHJKMNPQRSTVWXYZ';
const TIME_LETTERS = 10;
const RANDOM_LETTERS = 16;

export function newId(now: number = Date.now()): string {
  let time = Math.max(0, Math.floor(now));
  let head = '';
  for (let i = 0; i < TIME_LETTERS; i++) {
    head = ALPHABET[time % 32]! + head;
    time = Math.floor(time / 32);
  }
  const random = new Uint8Array(RANDOM_LETTERS);
  crypto.getRandomValues(random);
  let tail = '';
  // 256 is a multiple of 32, so taking the low five bits keeps every letter equally likely.
  for (const byte of random) tail += ALPHABET[byte & 31]!;
  return head + tail;
}
