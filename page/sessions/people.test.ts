import { describe, expect, it } from 'vitest';
import { loadSessionName, NAME_KEY, PEER_COLOURS, pickPeerColour, sessionName, storeSessionName } from './people';
import type { Person } from './types';

const wearing = (...colours: string[]): Person[] => colours.map((colour, peer) => ({ peer, name: `p${peer}`, colour }));

describe('pickPeerColour', () => {
  const [green, blue, orange] = PEER_COLOURS;
  const cases: [string, Person[], string][] = [
    ['nobody yet', [], green],
    ['the host alone', wearing(green), blue],
    ['host and one guest', wearing(green, blue), orange],
    ['the first guest has left', wearing(green, orange), blue],
    ['all eight worn once', wearing(...PEER_COLOURS), green],
    ['one colour worn twice, the rest once', wearing(...PEER_COLOURS, green, blue), orange],
    ['colours not of the list count for none', wearing('#123456', green), blue],
  ];
  it.each(cases)('%s', (_name, people, expected) => {
    expect(pickPeerColour(people)).toBe(expected);
  });
});

describe('sessionName', () => {
  const cases: [string, string, string][] = [
    ['trimmed at both ends', '  Hana \t', 'Hana'],
    ['24 characters kept whole', 'x'.repeat(24), 'x'.repeat(24)],
    ['cut to 24', 'y'.repeat(1_000_000), 'y'.repeat(24)],
    ['trimmed before it is cut', ` ${'z'.repeat(30)}`, 'z'.repeat(24)],
    ['no space left at the cut', `${'a'.repeat(23)} bcd`, 'a'.repeat(23)],
    ['a character of two units is not halved', `${'b'.repeat(23)}😀`, 'b'.repeat(23)],
  ];
  it.each(cases)('%s', (_name, given, expected) => {
    expect(sessionName(given)).toBe(expected);
  });
});

class MemoryStorage {
  readonly items = new Map<string, string>();
  getItem(key: string) {
    return this.items.get(key) ?? null;
  }
  setItem(key: string, value: string) {
    this.items.set(key, value);
  }
}

describe('the session name', () => {
  it('is kept under its key and read back', () => {
    const storage = new MemoryStorage() as unknown as Storage;
    expect(loadSessionName(storage)).toBe('');
    storeSessionName('Ann ', storage);
    expect((storage as unknown as MemoryStorage).items.get(NAME_KEY)).toBe('Ann ');
    expect(loadSessionName(storage)).toBe('Ann ');
  });

  it('reads as empty and stores nothing when storage fails', () => {
    const broken = {
      getItem: () => {
        throw new Error('denied');
      },
      setItem: () => {
        throw new Error('denied');
      },
    } as unknown as Storage;
    expect(loadSessionName(broken)).toBe('');
    expect(() => storeSessionName('x', broken)).not.toThrow();
  });
});
