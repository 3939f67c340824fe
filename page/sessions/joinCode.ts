// Join codes: what a host gives the others to reach its session, "<address>:<port>/<key>".

export const EXAMPLE_JOIN_CODE = '203.0.113.7:47017/Xq4mT9…';
export const NOT_A_JOIN_CODE = `That is not a join code - it should look like ${EXAMPLE_JOIN_CODE}`;

export function joinCode(address: string, port: number, key: string): string {
  return `${address}:${port}/${key}`;
}

/** The address (with its port) and key of a code, or null when the text is not a join code. */
export function parseJoinCode(text: string): { address: string; key: string } | null {
  const code = text.trim();
  // Keys never hold "/", addresses might (nothing stops a name with one), so the last one splits.
  const cut = code.lastIndexOf('/');
  if (cut < 0) return null;
  const address = code.slice(0, cut);
  const key = code.slice(cut + 1);
  if (!address.includes(':') || key === '') return null;
  return { address, key };
}
