import { describe, expect, it } from 'vitest';
import { loadSessionName, NAME_KEY, PEER_COLOURS, pickPeerColour, storeSessionName } from './people';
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
