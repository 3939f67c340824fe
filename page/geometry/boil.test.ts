import { describe, expect, it } from 'vitest';

import { boilPoints } from './boil';

const line = new Float32Array(Array.from({ length: 50 }, (_, i) => [i * 4, 0, 3, i]).flat());

describe('boilPoints', () => {
  it('keeps every sample within the amount and keeps widths and times', () => {
    const boiled = boilPoints(line, 2, 5, [0.3, 0.7]);
    for (let i = 0; i < line.length; i += 4) {
      expect(Math.abs(boiled[i]! - line[i]!)).toBeLessThanOrEqual(2 + 1e-4);
      expect(Math.abs(boiled[i + 1]! - line[i + 1]!)).toBeLessThanOrEqual(2 + 1e-4);
      expect(boiled[i + 2]).toBe(line[i + 2]);
      expect(boiled[i + 3]).toBe(line[i + 3]);
    }
  });

  it('is the same for the same beat and differs from beat to beat and from phase to phase', () => {
    const a = boilPoints(line, 2, 5, [0.3, 0.7]);
    expect(boilPoints(line, 2, 5, [0.3, 0.7])).toEqual(a);
    expect(boilPoints(line, 2, 6, [0.3, 0.7])).not.toEqual(a);
    expect(boilPoints(line, 2, 5, [0.9, 0.1])).not.toEqual(a);
  });

  it('moves neighbouring samples together (a wobble, not a fray)', () => {
    const b = boilPoints(line, 3, 1);
    let worst = 0;
    for (let i = 4; i < line.length; i += 4) worst = Math.max(worst, Math.abs(b[i + 1]! - b[i - 3]!));
    expect(worst).toBeLessThan(1.5);
  });

  it('leaves the stroke where it is for no amount, and does not change its input', () => {
    const copy = new Float32Array(line);
    expect(boilPoints(line, 0, 3)).toEqual(line);
    boilPoints(line, 4, 3);
    expect(line).toEqual(copy);
  });
});
