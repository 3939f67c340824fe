import { describe, expect, it } from 'vitest';

import { TOOLS, toolOf } from './tools';

describe('the tool table', () => {
  it('names each tool once and finds it by name', () => {
    expect(new Set(TOOLS.map((t) => t.name)).size).toBe(TOOLS.length);
    for (const tool of TOOLS) expect(toolOf(tool.name)).toBe(tool);
  });

  it.each(TOOLS.filter((t) => t.colour !== null).map((t) => [t.name, t.colour, t.picks]))(
    'lets a picked colour reach the colour the %s paints with',
    (_name, colour, picks) => {
      expect(picks).toBe(colour);
    },
  );
});
