import { describe, expect, it } from 'vitest';

import { isLittleEndian } from './littleEndian';
import { chooseWindow } from './windowChoice';

describe('the window a page is', () => {
  it.each([
    ['', 'main'],
    ['?', 'main'],
    ['?player', 'player'],
    ['?player=0', 'player'],
    ['?player=', 'player'],
    ['?picker&x=10&y=20', 'picker'],
    ['?player&picker', 'picker'],
    ['?Player', 'main'],
    ['?PICKER', 'main'],
    ['?x=1', 'main'],
  ])('%s shows the %s window', (search, kind) => {
    expect(chooseWindow(search)).toBe(kind);
  });
});

describe('byte order', () => {
  it('is little-endian on the machines Kivo runs on', () => {
    expect(isLittleEndian()).toBe(true);
  });
});
