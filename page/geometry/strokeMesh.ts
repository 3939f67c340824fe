// A stroke's outline as triangles: the union of one disc per sample (radius from that sample's
// width) and the band tangent to each pair of neighbouring discs. That union is the swept pen,
// so widths vary per sample and every join and both caps come out round. Overlaps are left in:
// the renderer paints each pixel of one stroke once (stencil), so they never darken.

/** Samples are stored four floats apiece: x, y, width, time. */
export const SAMPLE_STRIDE = 4;

/** Segments a disc of radius r needs so no chord strays more than `tolerance` from the circle. */
export function discSegments(r: number, tolerance: number): number {
  if (r <= tolerance) return 6;
  const n = Math.ceil(Math.PI / Math.acos(1 - tolerance / r));
  return Math.max(6, Math.min(96, n));
}

class TriangleList {
  private data = new Float32Array(1024);
  length = 0;

  push(ax: number, ay: number, bx: number, by: number, cx: number, cy: number): void {
    if (this.length + 6 > this.data.length) {
      const bigger = new Float32Array(this.data.length * 2);
      bigger.set(this.data);
      this.data = bigger;
    }
    const d = this.data;
    const i = this.length;
    d[i] = ax;
    d[i + 1] = ay;
    d[i + 2] = bx;
    d[i + 3] = by;
    d[i + 4] = cx;
    d[i + 5] = cy;
    this.length = i + 6;
  }

  done(): Float32Array {
    return this.data.slice(0, this.length);
  }
}

function disc(out: TriangleList, x: number, y: number, r: number, tolerance: number): void {
  const n = discSegments(r, tolerance);
  let px = x + r;
  let py = y;
  for (let k = 1; k <= n; k++) {
    const angle = (k / n) * Math.PI * 2;
    const qx = x + r * Math.cos(angle);
    const qy = y + r * Math.sin(angle);
    out.push(x, y, px, py, qx, qy);
    px = qx;
    py = qy;
  }
}

interface Sample {
  x: number;
  y: number;
  r: number;
}

// Consecutive samples at one spot add nothing but the larger of their discs.
function samplesOf(points: Float32Array, radiusScale: number): Sample[] {
  const out: Sample[] = [];
  for (let i = 0; i + SAMPLE_STRIDE <= points.length; i += SAMPLE_STRIDE) {
    const x = points[i]!;
    const y = points[i + 1]!;
    const r = Math.max(0, points[i + 2]! * radiusScale);
    if (!Number.isFinite(x) || !Number.isFinite(y) || !Number.isFinite(r)) continue;
    const last = out[out.length - 1];
    if (last && Math.hypot(x - last.x, y - last.y) < 1e-6) last.r = Math.max(last.r, r);
    else out.push({ x, y, r });
  }
  return out;
}

// Where the band between discs a and b touches them: the outer tangent points on each side.
interface Band {
  // unit direction of the tangent point on a's left and right, as angles
  left: number;
  right: number;
}

function band(a: Sample, b: Sample): Band | null {
  const dx = b.x - a.x;
  const dy = b.y - a.y;
  const d = Math.hypot(dx, dy);
  if (a.r <= 0 && b.r <= 0) return null; // no width, nothing to cover
  if (d <= Math.abs(a.r - b.r)) return null; // one disc holds the other
  const heading = Math.atan2(dy, dx);
  const spread = Math.acos((a.r - b.r) / d); // angle from the heading to each tangent point
  return { left: heading + spread, right: heading - spread };
}

function meanAngle(p: number, q: number): number {
  return Math.atan2(Math.sin(p) + Math.sin(q), Math.cos(p) + Math.cos(q));
}

function angleGap(p: number, q: number): number {
  let d = Math.abs(p - q) % (Math.PI * 2);
  if (d > Math.PI) d = Math.PI * 2 - d;
  return d;
}

/**
 * Triangles (x, y pairs, three vertices each) covering the stroke whose samples are `points`,
 * with radius = width × `radiusScale`. `tolerance` is the largest gap, in the points' units,
 * left between the outline drawn and the true round one.
 */
export function strokeTriangles(points: Float32Array, radiusScale: number, tolerance: number): Float32Array {
  const samples = samplesOf(points, radiusScale);
  const out = new TriangleList();
  const bands: (Band | null)[] = [];
  for (let i = 0; i + 1 < samples.length; i++) bands.push(band(samples[i]!, samples[i + 1]!));

  // Where a join needs no disc the two bands share their edge there, at the mean of their
  // tangent angles: no slit between them and no overlap, and the outline strays from the true
  // circle by less than the tolerance. Sharper joins keep each band's own edge and get a disc.
  const shared: ({ left: number; right: number } | null)[] = samples.map(() => null);
  for (let i = 0; i < samples.length; i++) {
    const s = samples[i]!;
    if (s.r <= 0) continue;
    const before = i > 0 ? bands[i - 1] : null;
    const after = i < bands.length ? bands[i] : null;
    if (before && after) {
      const gap = Math.max(angleGap(before.left, after.left), angleGap(before.right, after.right));
      if (s.r * (1 - Math.cos(gap / 2)) <= tolerance) {
        shared[i] = { left: meanAngle(before.left, after.left), right: meanAngle(before.right, after.right) };
        continue;
      }
    }
    disc(out, s.x, s.y, s.r, tolerance); // a cap, or a join too sharp to share an edge
  }

  for (let i = 0; i < bands.length; i++) {
    const b = bands[i];
    if (!b) continue;
    const p = samples[i]!;
    const q = samples[i + 1]!;
    const from = shared[i] ?? b;
    const to = shared[i + 1] ?? b;
    const plx = p.x + p.r * Math.cos(from.left);
    const ply = p.y + p.r * Math.sin(from.left);
    const prx = p.x + p.r * Math.cos(from.right);
    const pry = p.y + p.r * Math.sin(from.right);
    const qlx = q.x + q.r * Math.cos(to.left);
    const qly = q.y + q.r * Math.sin(to.left);
    const qrx = q.x + q.r * Math.cos(to.right);
    const qry = q.y + q.r * Math.sin(to.right);
    out.push(plx, ply, prx, pry, qrx, qry);
    out.push(plx, ply, qrx, qry, qlx, qly);
  }
  return out.done();
}
