import { describe, expect, it } from 'vitest';

import type { BrushDef } from '../model/types';
import { DAB_STRIDE, walkDabs } from './dabs';

const def: BrushDef = {
  name: 'test',
  hardness: 0.8,
  roundness: 1,
  angle: 0,
  followStroke: 0,
  spacing: 0.25,
  flow: 0.6,
  flowMin: 0.2,
  opacity: 1,
  scatter: 0,
  sizeJitter: 0,
  angleJitter: 0,
  followTilt: false,
  buildUp: false,
};
const line = new Float32Array([0, 0, 8, 0, 100, 0, 8, 1]);
const dabsOf = (d: Float32Array) => Array.from({ length: d.length / DAB_STRIDE }, (_, i) => Array.from(d.subarray(i * DAB_STRIDE, (i + 1) * DAB_STRIDE)));

describe('walkDabs', () => {
  it('stamps the tip one spacing (a fraction of its size) apart along the stroke', () => {
    const dabs = dabsOf(walkDabs(line, undefined, 1, def, 1));
    // diameter 8, spacing 0.25: every 2 units from 0 to 100
    expect(dabs).toHaveLength(51);
    dabs.forEach(([x, y, size], i) => {
      expect(x).toBeCloseTo(i * 2, 4);
      expect(y).toBe(0);
      expect(size).toBe(8);
    });
  });

  it('scales the size and the steps with widthScale', () => {
    const dabs = dabsOf(walkDabs(line, undefined, 2, def, 1));
    expect(dabs).toHaveLength(26);
    expect(dabs[1]![0]).toBeCloseTo(4, 4);
    expect(dabs[0]![2]).toBe(16);
  });

  it('takes flow from pressure between flowMin and flow', () => {
    const pen = new Float32Array([0, 0, 0, 1, 0, 0]);
    const dabs = dabsOf(walkDabs(line, pen, 1, def, 1));
    expect(dabs[0]![4]).toBeCloseTo(0.2, 5);
    expect(dabs.at(-1)![4]).toBeCloseTo(0.6, 5);
    expect(dabsOf(walkDabs(line, undefined, 1, def, 1))[10]![4]).toBeCloseTo(0.6, 5);
  });

  it('turns the tip with the stroke by followStroke', () => {
    const down = new Float32Array([0, 0, 8, 0, 0, 100, 8, 1]);
    const dabs = dabsOf(walkDabs(down, undefined, 1, { ...def, angle: 10, followStroke: 1 }, 1));
    expect(dabs[3]![3]).toBeCloseTo((10 * Math.PI) / 180 + Math.PI / 2, 5);
  });

  it('jitters alike for the same seed and differently for another', () => {
    const jittery = { ...def, scatter: 0.5, sizeJitter: 0.5, angleJitter: 0.3, hueJitter: 0.2 };
    const a = walkDabs(line, undefined, 1, jittery, 42);
    expect(walkDabs(line, undefined, 1, jittery, 42)).toEqual(a);
    expect(walkDabs(line, undefined, 1, jittery, 43)).not.toEqual(a);
    for (const [, y, size] of dabsOf(a)) {
      expect(Math.abs(y!)).toBeLessThanOrEqual(0.5 * 8 + 1e-4);
      expect(size).toBeGreaterThanOrEqual(4 - 1e-4);
      expect(size).toBeLessThanOrEqual(8);
    }
  });

  it('never stamps closer than a quarter unit, whatever the spacing', () => {
    expect(walkDabs(line, undefined, 1, { ...def, spacing: 0 }, 1).length / DAB_STRIDE).toBeLessThanOrEqual(401);
  });

  it('stamps a single sample once and nothing for no samples', () => {
    expect(walkDabs(new Float32Array([3, 4, 6, 0]), undefined, 1, def, 1).length).toBe(DAB_STRIDE);
    expect(walkDabs(new Float32Array([]), undefined, 1, def, 1).length).toBe(0);
  });
});
