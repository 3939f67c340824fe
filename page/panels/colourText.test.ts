import { describe, expect, it } from 'vitest';

import { fromInputColour, toInputColour } from './colourText';

describe('colour text for the colour input', () => {
  it.each([
    ['#112233ff', '#112233'],
    ['#AABBCC80', '#aabbcc'],
    ['#abcdef', '#abcdef'],
    ['red', '#000000'],
  ])('%s shows as %s', (colour, input) => expect(toInputColour(colour)).toBe(input));

  it('keeps the alpha of the colour it replaces', () => {
    expect(fromInputColour('#FF0000', '#00000080')).toBe('#ff000080');
    expect(fromInputColour('#ff0000', '#000000')).toBe('#ff0000ff');
    expect(fromInputColour('nonsense', '#000000ff')).toBe('#000000ff');
  });
});
