// Line boil: a hand-drawn line redrawn slightly differently on every beat. Each sample moves by
// smooth noise along the stroke's length, chosen afresh by the beat and the stroke's phase, so
// neighbouring samples move together and the line wobbles rather than frays.
import { SAMPLE_STRIDE } from './strokeMesh';

/** Arc length (document units) over which the wobble turns once. */
const WAVELENGTH = 48;

function hash(a: number, b: number, c: number): number {
  let h = Math.imul(a | 0, 0x27d4eb2d) ^ Math.imul(b | 0, 0x165667b1) ^ Math.imul(c | 0, 0x9e3779b1);
  h = Math.imul(h ^ (h >>> 15), 0x85ebca6b);
  h = Math.imul(h ^ (h >>> 13), 0xc2b2ae35);
  h ^= h >>> 16;
  return (h >>> 0) / 4294967296; // [0, 1)
}

function smoothNoise(t: number, seed: number, axis: number): number {
  const i = Math.floor(t);
  const f = t - i;
  const w = f * f * (3 - 2 * f);
  const a = hash(i, seed, axis) * 2 - 1;
  const b = hash(i + 1, seed, axis) * 2 - 1;
  return a + (b - a) * w;
}

/**
 * The samples moved by up to `amount` document units for this `beat`. `phase` (two numbers)
 * sets strokes apart so they do not all wobble alike. Widths and times are kept.
 */
export function boilPoints(points: Float32Array, amount: number, beat: number, phase: readonly number[] = [0, 0]): Float32Array {
  const out = new Float32Array(points);
  if (!(amount > 0)) return out;
  const seed = hash(Math.round(beat), Math.round((phase[0] ?? 0) * 1000), Math.round((phase[1] ?? 0) * 1000)) * 1e6;
  const offset = hash(seed, 7, 11) * 1000;
  let along = 0;
  for (let i = 0; i + SAMPLE_STRIDE <= points.length; i += SAMPLE_STRIDE) {
    if (i > 0) along += Math.hypot(points[i]! - points[i - SAMPLE_STRIDE]!, points[i + 1]! - points[i + 1 - SAMPLE_STRIDE]!);
    const t = offset + along / WAVELENGTH;
    out[i] = points[i]! + amount * smoothNoise(t, seed, 1);
    out[i + 1] = points[i + 1]! + amount * smoothNoise(t, seed, 2);
  }
  return out;
}
