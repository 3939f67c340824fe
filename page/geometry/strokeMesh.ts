// A stroke's outline as triangles: the union of one disc per sample (radius from that sample's
// width) and the band tangent to each pair of neighbouring discs. That union is the swept pen,
// so widths vary per sample and every join and both caps come out round. Overlaps are left in:
// the renderer paints each pixel of one stroke once, so they never darken. Every vertex also
// carries its distance inside the outline and the radius there, from which the renderer smooths
// the edge; a fringe of triangles just outside the outline, at negative distances, gives the
// smoothing room.

/** Samples are stored four floats apiece: x, y, width, time. */
export const SAMPLE_STRIDE = 4;

/** Segments a disc of radius r needs so no chord strays more than `tolerance` from the circle. */
export function discSegments(r: number, tolerance: number): number {
  if (r <= tolerance) return 6;
  const n = Math.ceil(Math.PI / Math.acos(1 - tolerance / r));
  return Math.max(6, Math.min(96, n));
}

/**
 * Triangles over shared vertices: x, y pairs; per vertex its distance inside the outline and the
 * stroke's radius there (pairs, in the points' units); three vertex numbers a triangle.
 */
export interface StrokeMesh {
  readonly positions: Float32Array;
  readonly edges: Float32Array;
  readonly indices: Uint32Array;
}

class MeshBuilder {
  private xy: Float32Array;
  private edge: Float32Array;
  private index: Uint32Array;
  private vertices = 0;
  private corners = 0;

  constructor(vertices: number) {
    this.xy = new Float32Array(vertices * 2);
    this.edge = new Float32Array(vertices * 2);
    this.index = new Uint32Array(vertices * 3);
  }

  vertex(x: number, y: number, inside: number, radius: number): number {
    if (this.vertices * 2 + 2 > this.xy.length) {
      const bigger = new Float32Array(this.xy.length * 2);
      bigger.set(this.xy);
      this.xy = bigger;
      const edges = new Float32Array(this.edge.length * 2);
      edges.set(this.edge);
      this.edge = edges;
    }
    const at = this.vertices * 2;
    this.xy[at] = x;
    this.xy[at + 1] = y;
    this.edge[at] = inside;
    this.edge[at + 1] = radius;
    return this.vertices++;
  }

  triangle(a: number, b: number, c: number): void {
    if (this.corners + 3 > this.index.length) {
      const bigger = new Uint32Array(this.index.length * 2);
      bigger.set(this.index);
      this.index = bigger;
    }
    const i = this.index;
    const n = this.corners;
    i[n] = a;
    i[n + 1] = b;
    i[n + 2] = c;
    this.corners = n + 3;
  }

  x(v: number): number {
    return this.xy[v * 2]!;
  }

  y(v: number): number {
    return this.xy[v * 2 + 1]!;
  }

  done(): StrokeMesh {
    return { positions: this.xy.slice(0, this.vertices * 2), edges: this.edge.slice(0, this.vertices * 2), indices: this.index.slice(0, this.corners) };
  }
}

/**
 * The fringe outside the outline between two of its vertices, `a` and `b`, that lie at radius r
 * from (x, y) in the directions (ax, ay) and (bx, by) (unit vectors): `width` further out.
 */
function arcFringe(out: MeshBuilder, x: number, y: number, r: number, width: number, a: number, ax: number, ay: number, b: number, bx: number, by: number): void {
  const far = r + width;
  const oa = out.vertex(x + ax * far, y + ay * far, -width, r);
  const ob = out.vertex(x + bx * far, y + by * far, -width, r);
  out.triangle(a, b, ob);
  out.triangle(a, ob, oa);
}

/**
 * The fan from the centre over the arc from `first` (a vertex at angle `from`) turning `span`
 * radians to `last`, closed by the triangle back to `first`; a whole disc when span is 2π.
 * With a fringe `width` above 0, the arc gets its fringe.
 */
function fan(out: MeshBuilder, x: number, y: number, r: number, tolerance: number, from: number, span: number, first: number, last: number | null, width: number): void {
  const steps = Math.max(1, Math.ceil((discSegments(r, tolerance) * span) / (Math.PI * 2)));
  const centre = out.vertex(x, y, r, r);
  // Turning by one step's rotation keeps the trigonometry out of the loop.
  const c = Math.cos(span / steps);
  const s = Math.sin(span / steps);
  const firstX = Math.cos(from);
  const firstY = Math.sin(from);
  let ux = firstX;
  let uy = firstY;
  let previous = first;
  for (let k = 1; k < steps; k++) {
    const nx = ux * c - uy * s;
    const ny = ux * s + uy * c;
    const next = out.vertex(x + nx * r, y + ny * r, 0, r);
    out.triangle(centre, previous, next);
    if (width > 0) arcFringe(out, x, y, r, width, previous, ux, uy, next, nx, ny);
    previous = next;
    ux = nx;
    uy = ny;
  }
  const end = last ?? first;
  if (last !== null) {
    out.triangle(centre, previous, last);
    out.triangle(centre, last, first);
  } else out.triangle(centre, previous, first);
  if (width > 0) arcFringe(out, x, y, r, width, previous, ux, uy, end, last !== null ? Math.cos(from + span) : firstX, last !== null ? Math.sin(from + span) : firstY);
}

function disc(out: MeshBuilder, x: number, y: number, r: number, tolerance: number, width: number): void {
  fan(out, x, y, r, tolerance, 0, Math.PI * 2, out.vertex(x + r, y, 0, r), null, width);
}

/** A stroke's samples with the repeats merged: x, y and radius apiece. */
interface Samples {
  readonly x: Float64Array;
  readonly y: Float64Array;
  readonly r: Float64Array;
  readonly count: number;
}

// Consecutive samples at one spot add nothing but the larger of their discs.
function samplesOf(points: Float32Array, radiusScale: number): Samples {
  const most = Math.floor(points.length / SAMPLE_STRIDE);
  const x = new Float64Array(most);
  const y = new Float64Array(most);
  const r = new Float64Array(most);
  let n = 0;
  for (let i = 0; i + SAMPLE_STRIDE <= points.length; i += SAMPLE_STRIDE) {
    const px = points[i]!;
    const py = points[i + 1]!;
    const pr = Math.max(0, points[i + 2]! * radiusScale);
    if (!Number.isFinite(px) || !Number.isFinite(py) || !Number.isFinite(pr)) continue;
    if (n > 0 && Math.hypot(px - x[n - 1]!, py - y[n - 1]!) < 1e-6) r[n - 1] = Math.max(r[n - 1]!, pr);
    else {
      x[n] = px;
      y[n] = py;
      r[n] = pr;
      n++;
    }
  }
  return { x, y, r, count: n };
}

/** Samples looked past at most when one band replaces several. */
const MOST_SKIPPED = 64;

/** Whether every sample strictly between a and e lies within `slack` of the band from a to e: its distance from the line plus its radius's from the band's. */
function bandHolds(s: Samples, a: number, e: number, slack: number): boolean {
  const dx = s.x[e]! - s.x[a]!;
  const dy = s.y[e]! - s.y[a]!;
  const length2 = dx * dx + dy * dy;
  if (!(length2 > 0)) return false;
  for (let i = a + 1; i < e; i++) {
    const px = s.x[i]! - s.x[a]!;
    const py = s.y[i]! - s.y[a]!;
    const u = (px * dx + py * dy) / length2;
    if (u < 0 || u > 1) return false;
    const off = Math.abs(px * dy - py * dx) / Math.sqrt(length2);
    if (off + Math.abs(s.r[i]! - (s.r[a]! + (s.r[e]! - s.r[a]!) * u)) > slack) return false;
  }
  return true;
}

/**
 * Drops the samples a straight band between their neighbours already follows within `slack`:
 * a pen's dense samples along a gentle stretch become one band instead of dozens.
 */
function simplified(s: Samples, slack: number): Samples {
  if (s.count < 3) return s;
  const x = new Float64Array(s.count);
  const y = new Float64Array(s.count);
  const r = new Float64Array(s.count);
  const keep = (i: number) => {
    x[n] = s.x[i]!;
    y[n] = s.y[i]!;
    r[n] = s.r[i]!;
    n++;
  };
  let n = 0;
  let a = 0;
  keep(0);
  while (a < s.count - 1) {
    let e = a + 1;
    while (e + 1 < s.count && e + 1 - a <= MOST_SKIPPED && bandHolds(s, a, e + 1, slack)) e++;
    keep(e);
    a = e;
  }
  return n === s.count ? s : { x, y, r, count: n };
}

function meanAngle(p: number, q: number): number {
  return Math.atan2(Math.sin(p) + Math.sin(q), Math.cos(p) + Math.cos(q));
}

function angleGap(p: number, q: number): number {
  let d = Math.abs(p - q) % (Math.PI * 2);
  if (d > Math.PI) d = Math.PI * 2 - d;
  return d;
}

/** Whether the disc at (x, y) of radius r lies wholly on the side of the line through vertices a, b where vertex `side` lies. */
function discBefore(out: MeshBuilder, x: number, y: number, r: number, a: number, b: number, side: number): boolean {
  const ax = out.x(a);
  const ay = out.y(a);
  const ex = out.x(b) - ax;
  const ey = out.y(b) - ay;
  const length = Math.hypot(ex, ey);
  if (!(length > 0)) return false;
  const at = (ex * (y - ay) - ey * (x - ax)) / length;
  const where = ex * (out.y(side) - ay) - ey * (out.x(side) - ax);
  return Math.abs(at) >= r && at * where > 0;
}

/**
 * The mesh covering the stroke whose samples are `points`, with radius = width × `radiusScale`.
 * `tolerance` is the largest gap, in the points' units, left between the outline drawn and the
 * true round one; `fringeWidth` the width of the fringe outside it (none at 0).
 */
export function strokeMesh(points: Float32Array, radiusScale: number, tolerance: number, fringeWidth = 0): StrokeMesh {
  // Leaving samples out moves the outline by a quarter of the tolerance at most.
  const { x, y, r, count } = simplified(samplesOf(points, radiusScale), tolerance / 4);
  const out = new MeshBuilder(count * (fringeWidth > 0 ? 8 : 5) + 32);
  // Band i joins samples i and i + 1 along their outer tangents; `left` and `right` are the
  // directions from each centre to its tangent points (NaN where one disc holds the other or
  // neither has width: no band).
  const bands = Math.max(0, count - 1);
  const left = new Float64Array(bands);
  const right = new Float64Array(bands);
  for (let i = 0; i < bands; i++) {
    const dx = x[i + 1]! - x[i]!;
    const dy = y[i + 1]! - y[i]!;
    const d = Math.hypot(dx, dy);
    if ((r[i]! <= 0 && r[i + 1]! <= 0) || d <= Math.abs(r[i]! - r[i + 1]!)) {
      left[i] = right[i] = NaN;
      continue;
    }
    const heading = Math.atan2(dy, dx);
    const spread = Math.acos((r[i]! - r[i + 1]!) / d); // angle from the heading to each tangent point
    left[i] = heading + spread;
    right[i] = heading - spread;
  }
  const hasBand = (i: number) => i >= 0 && i < bands && !Number.isNaN(left[i]!);

  // Where a join needs no disc the two bands share their edge there, at the mean of their
  // tangent angles: no slit between them and no overlap, and the outline strays from the true
  // circle by less than the tolerance. Sharper joins keep each band's own edge and get a disc.
  // `edge[i]` is the first of that edge's two vertices (left, then right), or -1, and
  // `edgeLeft`, `edgeRight` their angles.
  const edge = new Int32Array(count).fill(-1);
  const edgeLeft = new Float64Array(count);
  const edgeRight = new Float64Array(count);
  for (let i = 1; i + 1 < count; i++) {
    if (r[i]! <= 0 || !hasBand(i - 1) || !hasBand(i)) continue;
    const gap = Math.max(angleGap(left[i - 1]!, left[i]!), angleGap(right[i - 1]!, right[i]!));
    if (r[i]! * (1 - Math.cos(gap / 2)) > tolerance) continue;
    const l = meanAngle(left[i - 1]!, left[i]!);
    const rt = meanAngle(right[i - 1]!, right[i]!);
    edgeLeft[i] = l;
    edgeRight[i] = rt;
    edge[i] = out.vertex(x[i]! + r[i]! * Math.cos(l), y[i]! + r[i]! * Math.sin(l), 0, r[i]!);
    out.vertex(x[i]! + r[i]! * Math.cos(rt), y[i]! + r[i]! * Math.sin(rt), 0, r[i]!);
  }

  // Each band is split along its centre line, whose vertices lie a radius inside both edges;
  // its corners: left and right at its start, then at its end.
  const centres = new Int32Array(count).fill(-1);
  const centre = (i: number) => (centres[i]! >= 0 ? centres[i]! : (centres[i] = out.vertex(x[i]!, y[i]!, r[i]!, r[i]!)));
  const corners = new Int32Array(bands * 4);
  const corner = (i: number, angle: number) => out.vertex(x[i]! + r[i]! * Math.cos(angle), y[i]! + r[i]! * Math.sin(angle), 0, r[i]!);
  for (let i = 0; i < bands; i++) {
    if (!hasBand(i)) continue;
    const al = edge[i]! >= 0 ? edgeLeft[i]! : left[i]!;
    const ar = edge[i]! >= 0 ? edgeRight[i]! : right[i]!;
    const bl = edge[i + 1]! >= 0 ? edgeLeft[i + 1]! : left[i]!;
    const br = edge[i + 1]! >= 0 ? edgeRight[i + 1]! : right[i]!;
    const pl = edge[i]! >= 0 ? edge[i]! : corner(i, al);
    const pr = edge[i]! >= 0 ? edge[i]! + 1 : corner(i, ar);
    const ql = edge[i + 1]! >= 0 ? edge[i + 1]! : corner(i + 1, bl);
    const qr = edge[i + 1]! >= 0 ? edge[i + 1]! + 1 : corner(i + 1, br);
    const p = centre(i);
    const q = centre(i + 1);
    out.triangle(p, pl, ql);
    out.triangle(p, ql, q);
    out.triangle(p, pr, qr);
    out.triangle(p, qr, q);
    if (fringeWidth > 0) {
      bandFringe(out, x, y, r, fringeWidth, i, al, pl, bl, ql);
      bandFringe(out, x, y, r, fringeWidth, i, ar, pr, br, qr);
    }
    corners.set([pl, pr, ql, qr], i * 4);
  }

  // Caps and sharp joins get a disc. A cap's band already covers the side of its disc that
  // faces along the stroke when that side ends before the band does: then only the outer half
  // is drawn, from the band's own corners round the back.
  for (let i = 0; i < count; i++) {
    if (r[i]! <= 0 || edge[i]! >= 0) continue;
    const before = hasBand(i - 1);
    const after = hasBand(i);
    if (after && !before) {
      const c = i * 4;
      if (discBefore(out, x[i]!, y[i]!, r[i]!, corners[c + 2]!, corners[c + 3]!, corners[c]!)) {
        fan(out, x[i]!, y[i]!, r[i]!, tolerance, left[i]!, Math.PI * 2 - (left[i]! - right[i]!), corners[c]!, corners[c + 1]!, fringeWidth);
        continue;
      }
    } else if (before && !after) {
      const c = (i - 1) * 4;
      if (discBefore(out, x[i]!, y[i]!, r[i]!, corners[c]!, corners[c + 1]!, corners[c + 2]!)) {
        fan(out, x[i]!, y[i]!, r[i]!, tolerance, right[i - 1]!, left[i - 1]! - right[i - 1]!, corners[c + 3]!, corners[c + 2]!, fringeWidth);
        continue;
      }
    }
    disc(out, x[i]!, y[i]!, r[i]!, tolerance, fringeWidth);
  }
  return out.done();
}

/** The fringe along band i's edge from vertex v (at angle a on disc i) to vertex w (at angle b on disc i + 1). */
function bandFringe(out: MeshBuilder, x: Float64Array, y: Float64Array, r: Float64Array, width: number, i: number, a: number, v: number, b: number, w: number): void {
  const j = i + 1;
  const ov = out.vertex(x[i]! + Math.cos(a) * (r[i]! + width), y[i]! + Math.sin(a) * (r[i]! + width), -width, r[i]!);
  const ow = out.vertex(x[j]! + Math.cos(b) * (r[j]! + width), y[j]! + Math.sin(b) * (r[j]! + width), -width, r[j]!);
  out.triangle(v, w, ow);
  out.triangle(v, ow, ov);
}
