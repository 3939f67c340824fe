// Easing of tweens and camera moves. `ease` runs from -1 (start slowly) through 0 (even pace)
// to 1 (end slowly); "stop-start" starts and ends slowly before `ease` shifts the pace.
import type { Easing } from './types';

function clamp(value: number, low: number, high: number): number {
  return Math.min(high, Math.max(low, value));
}

export function eased(progress: number, easing: Easing, ease: number): number {
  let p = clamp(progress, 0, 1);
  if (easing === 'stop-start') p = p * p * (3 - 2 * p);
  const amount = Number.isFinite(ease) ? clamp(ease, -1, 1) : 0;
  if (amount > 0) return p + amount * (p * (2 - p) - p);
  if (amount < 0) return p - amount * (p * p - p);
  return p;
}

/** A point on the cubic from `from` to `to` whose handles stand `out` and `in` away from the ends. */
export function along(
  from: readonly [number, number],
  to: readonly [number, number],
  out: readonly [number, number] | undefined,
  inward: readonly [number, number] | undefined,
  t: number,
): [number, number] {
  if (!out && !inward) return [from[0] + (to[0] - from[0]) * t, from[1] + (to[1] - from[1]) * t];
  const c1 = [from[0] + (out?.[0] ?? 0), from[1] + (out?.[1] ?? 0)];
  const c2 = [to[0] + (inward?.[0] ?? 0), to[1] + (inward?.[1] ?? 0)];
  const u = 1 - t;
  const w0 = u * u * u;
  const w1 = 3 * u * u * t;
  const w2 = 3 * u * t * t;
  const w3 = t * t * t;
  return [
    w0 * from[0] + w1 * c1[0]! + w2 * c2[0]! + w3 * to[0],
    w0 * from[1] + w1 * c1[1]! + w2 * c2[1]! + w3 * to[1],
  ];
}

export function lerp(a: number, b: number, t: number): number {
  return a + (b - a) * t;
}
