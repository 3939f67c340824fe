// The brush's dab walker: where along a stroke its tip is stamped, how large, turned how far and
// how strongly. A seeded generator drives the jitters, so a stroke paints alike every time.
import { SAMPLE_STRIDE } from '../geometry/strokeMesh';
import type { BrushDef } from '../model/types';

/** Per dab: x, y, diameter, angle (radians), flow, hue shift, saturation shift, value shift. */
export const DAB_STRIDE = 8;

/** mulberry32: small, fast, and the same sequence for the same seed. */
export function seededRandom(seed: number): () => number {
  let s = Math.floor(seed * 4294967296) ^ Math.floor(seed) ^ 0x6d2b79f5;
  return () => {
    s = (s + 0x6d2b79f5) | 0;
    let t = Math.imul(s ^ (s >>> 15), 1 | s);
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const DEGREES = Math.PI / 180;
/** No tip is ever stamped closer than this, in document units, however small the spacing. */
const LEAST_STEP = 0.25;

/**
 * The dabs of one stroke. Widths are the tip's diameter before `widthScale`; `pen` (pressure,
 * azimuth, altitude per sample) shapes flow and, with `followTilt`, the tip's turn.
 */
export function walkDabs(points: Float32Array, pen: Float32Array | undefined, widthScale: number, def: BrushDef, seed: number): Float32Array {
  const count = Math.floor(points.length / SAMPLE_STRIDE);
  const random = seededRandom(seed);
  const out: number[] = [];
  const flowAt = (pressure: number) => {
    const curve = def.flowCurve ?? 1;
    const p = Math.max(0, Math.min(1, pressure));
    return def.flowMin + (def.flow - def.flowMin) * Math.pow(p, curve > 0 ? curve : 1);
  };
  const jitter = (amount: number | undefined) => (amount ? (random() * 2 - 1) * amount : 0);

  const stamp = (x: number, y: number, width: number, heading: number, pressure: number, azimuth: number) => {
    const size = Math.max(0, width * widthScale) * (1 - Math.max(0, Math.min(1, def.sizeJitter)) * random());
    if (size <= 0) return;
    let angle = def.angle * DEGREES;
    angle += heading * Math.max(0, Math.min(1, def.followStroke));
    if (def.followTilt && pen) angle += azimuth;
    angle += jitter(def.angleJitter) * Math.PI;
    const scatter = jitter(def.scatter) * size;
    const nx = -Math.sin(heading);
    const ny = Math.cos(heading);
    out.push(x + nx * scatter, y + ny * scatter, size, angle, flowAt(pressure), jitter(def.hueJitter) * 0.5, jitter(def.saturationJitter), jitter(def.valueJitter));
  };

  const sample = (i: number) => ({
    x: points[i * SAMPLE_STRIDE]!,
    y: points[i * SAMPLE_STRIDE + 1]!,
    w: points[i * SAMPLE_STRIDE + 2]!,
    pressure: pen ? pen[i * 3]! : 1,
    azimuth: pen ? pen[i * 3 + 1]! : 0,
  });

  if (count === 0) return new Float32Array(0);
  const first = sample(0);
  if (count === 1) {
    stamp(first.x, first.y, first.w, 0, first.pressure, first.azimuth);
    return new Float32Array(out);
  }
  // Walk the polyline; the next dab is one spacing (a fraction of the current size) ahead.
  const stepFor = (w: number) => Math.max(LEAST_STEP, Math.max(0.01, def.spacing) * w * widthScale);
  let prev = first;
  let toNext = 0;
  let heading = Math.atan2(sample(1).y - first.y, sample(1).x - first.x);
  for (let i = 1; i < count; i++) {
    const next = sample(i);
    const dx = next.x - prev.x;
    const dy = next.y - prev.y;
    const length = Math.hypot(dx, dy);
    if (length > 0) heading = Math.atan2(dy, dx);
    let along = toNext;
    while (along <= length) {
      const t = length > 0 ? along / length : 0;
      const w = prev.w + (next.w - prev.w) * t;
      stamp(prev.x + dx * t, prev.y + dy * t, w, heading, prev.pressure + (next.pressure - prev.pressure) * t, prev.azimuth + (next.azimuth - prev.azimuth) * t);
      along += stepFor(w);
      if (out.length > 4_000_000) return new Float32Array(out);
    }
    toNext = along - length;
    prev = next;
  }
  return new Float32Array(out);
}
