import { describe, expect, it } from 'vitest';

import { colourChannels } from './colour';

describe('colourChannels', () => {
  it.each([
    ['#ff000080', [255, 0, 0, 128]],
    ['#00FF00', [0, 255, 0, 255]],
    ['#336699ff', [0x33, 0x66, 0x99, 255]],
  ])('%s', (text, channels) => {
    expect(colourChannels(text)).toEqual(channels);
  });

  it('is null for text that is not colour text', () => {
    for (const bad of ['', 'red', '#12345', '#1234567', ' #ff0000', '#gg0000ff', '#ff0000ff00']) expect(colourChannels(bad)).toBeNull();
  });
});
