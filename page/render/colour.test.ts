import { describe, expect, it } from 'vitest';

import { parseColour } from './colour';

describe('parseColour', () => {
  it.each([
    ['#ff000080', [1, 0, 0, 128 / 255]],
    ['#00ff00', [0, 1, 0, 1]],
    ['#336699ff', [0x33 / 255, 0x66 / 255, 0x99 / 255, 1]],
    ['#FFFFFF00', [1, 1, 1, 0]],
    ['#00000000', [0, 0, 0, 0]],
  ])('%s', (text, rgba) => {
    expect(parseColour(text)).toEqual(rgba);
  });

  it('reads text that is not a colour as opaque black rather than failing a frame', () => {
    for (const bad of ['', 'red', '#12345', '#1234567', '#gg0000ff', '#ff0000ff00']) expect(parseColour(bad)).toEqual([0, 0, 0, 1]);
    expect(parseColour(undefined as unknown as string)).toEqual([0, 0, 0, 1]);
  });
});
