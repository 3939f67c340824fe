import { describe, expect, it } from 'vitest';

import { LruCache } from './lru';

describe('LruCache', () => {
  it('evicts the least recently used entries once over budget and releases them', () => {
    const released: string[] = [];
    const cache = new LruCache<string, string>(100, (v) => released.push(v));
    cache.set('a', 'A', 40);
    cache.set('b', 'B', 40);
    cache.get('a'); // b is now the oldest
    cache.set('c', 'C', 40);
    expect(released).toEqual(['B']);
    expect(cache.get('b')).toBeUndefined();
    expect(cache.get('a')).toBe('A');
    expect(cache.bytes).toBe(80);
  });

  it('keeps the newest entry even when it alone is over budget', () => {
    const released: string[] = [];
    const cache = new LruCache<string, string>(10, (v) => released.push(v));
    cache.set('small', 's', 5);
    cache.set('huge', 'h', 50);
    expect(released).toEqual(['s']);
    expect(cache.get('huge')).toBe('h');
  });

  it('keeps held entries past the budget until they are let go, then evicts down to it', () => {
    const released: string[] = [];
    const cache = new LruCache<string, string>(100, (v) => released.push(v));
    for (const key of ['a', 'b', 'c']) {
      cache.set(key, key.toUpperCase(), 40);
      cache.hold(key);
    }
    cache.set('d', 'D', 40);
    expect(released).toEqual([]);
    expect(cache.bytes).toBe(160);
    cache.get('a'); // now the newest of the held
    cache.letGo();
    expect(released).toEqual(['B', 'C']);
    expect([cache.get('a'), cache.get('d')]).toEqual(['A', 'D']);
    cache.hold('a');
    cache.delete('a'); // what is deleted is held no longer, even under the same key again
    cache.set('a', 'A2', 40);
    cache.set('e', 'E', 90);
    expect(released).toEqual(['B', 'C', 'A', 'D', 'A2']);
  });

  it('releases a replaced value and everything on clear', () => {
    const released: string[] = [];
    const cache = new LruCache<string, string>(100, (v) => released.push(v));
    cache.set('a', 'A1', 10);
    cache.set('a', 'A2', 20);
    expect(released).toEqual(['A1']);
    expect(cache.bytes).toBe(20);
    cache.set('b', 'B', 10);
    cache.clear();
    expect(released.sort()).toEqual(['A1', 'A2', 'B']);
    expect(cache.size).toBe(0);
    expect(cache.bytes).toBe(0);
  });
});
