// A stroke's outline as pieces the renderer shades: the union of one disc per sample (radius
// from that sample's width) and the band tangent to each pair of neighbouring discs. That union
// is the swept pen, so widths vary per sample and every join and both caps come out round. Each
// piece is a quad a little larger than itself whose vertices say where its edges lie, and the
// renderer works out per pixel how far inside the piece it is: a band by its distance from its
// two edges, a disc by its distance from the centre. So the outline is exact and its edges come
// out smooth without fine triangles. Overlaps are left in: the renderer paints each pixel of
// one stroke once, with the most coverage any piece gives it.

/** Samples are stored four floats apiece: x, y, width, time. */
export const SAMPLE_STRIDE = 4;

/**
 * Quads over shared corners: x, y pairs; per corner three floats saying where the piece's edges
 * lie (a band: the distances inside its left and its right edge, and 0; a disc: the corner's
 * offset from the centre, and the radius), in the points' units; three corner numbers a triangle.
 */
export interface StrokeMesh {
  readonly positions: Float32Array;
  readonly shapes: Float32Array;
  readonly indices: Uint32Array;
}

/** The length of (x, y): Math.hypot's care for huge and tiny values costs more than strokes need. */
function length(x: number, y: number): number {
  return Math.sqrt(x * x + y * y);
}

/**
 * Working arrays reused from one stroke to the next (the page has one thread, and a mesh is
 * made start to finish in one call): a drawing's first frame cuts thousands of strokes, and
 * making a dozen small arrays for each cost more than the cutting. Slot k answers at least n
 * numbers; what it held before is of no meaning.
 */
const scratch: Float64Array[] = [];
function work(slot: number, n: number): Float64Array {
  let a = scratch[slot];
  if (!a || a.length < n) scratch[slot] = a = new Float64Array(Math.max(64, n * 2));
  return a;
}

/** Floats of `StrokeMesh.shapes` a vertex takes. */
export const SHAPE_STRIDE = 3;

/** How far inside the outline a point of a piece lies, from the piece's interpolated shape values (negative outside). */
export function insideOf(p: number, q: number, radius: number): number {
  return radius > 0 ? radius - length(p, q) : Math.min(p, q);
}

/** Gathers a mesh in arrays kept from one stroke to the next; `done` copies it out. */
class MeshBuilder {
  private xy = new Float32Array(1024);
  private shape = new Float32Array(512 * SHAPE_STRIDE);
  private index = new Uint32Array(768);
  private vertices = 0;
  private corners = 0;

  start(): this {
    this.vertices = 0;
    this.corners = 0;
    return this;
  }

  /** A corner: its place and its three shape values; answers its number. */
  corner(x: number, y: number, p: number, q: number, r: number): number {
    if (this.vertices + 1 > this.xy.length / 2) this.grow();
    const at = this.vertices * 2;
    this.xy[at] = x;
    this.xy[at + 1] = y;
    const s = this.vertices * SHAPE_STRIDE;
    this.shape[s] = p;
    this.shape[s + 1] = q;
    this.shape[s + 2] = r;
    return this.vertices++;
  }

  /** The quad of four corners, given in order round it. */
  quad(a: number, b: number, c: number, d: number): void {
    if (this.corners + 6 > this.index.length) this.grow();
    const i = this.index;
    const n = this.corners;
    i[n] = a;
    i[n + 1] = b;
    i[n + 2] = c;
    i[n + 3] = a;
    i[n + 4] = c;
    i[n + 5] = d;
    this.corners = n + 6;
  }

  private grow(): void {
    const xy = new Float32Array(this.xy.length * 2);
    xy.set(this.xy);
    this.xy = xy;
    const shape = new Float32Array(this.shape.length * 2);
    shape.set(this.shape);
    this.shape = shape;
    const index = new Uint32Array(this.index.length * 2);
    index.set(this.index);
    this.index = index;
  }

  done(): StrokeMesh {
    return {
      positions: this.xy.slice(0, this.vertices * 2),
      shapes: this.shape.slice(0, this.vertices * SHAPE_STRIDE),
      indices: this.index.slice(0, this.corners),
    };
  }
}

const builder = new MeshBuilder();

/** The disc at (x, y) of radius r on a square reaching `fringe` past it. */
function disc(out: MeshBuilder, x: number, y: number, r: number, fringe: number): void {
  const h = r + fringe;
  out.quad(out.corner(x - h, y - h, -h, -h, r), out.corner(x + h, y - h, h, -h, r), out.corner(x + h, y + h, h, h, r), out.corner(x - h, y + h, -h, h, r));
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
  const x = work(0, most);
  const y = work(1, most);
  const r = work(2, most);
  let n = 0;
  for (let i = 0; i + SAMPLE_STRIDE <= points.length; i += SAMPLE_STRIDE) {
    const px = points[i]!;
    const py = points[i + 1]!;
    const pr = Math.max(0, points[i + 2]! * radiusScale);
    if (!Number.isFinite(px) || !Number.isFinite(py) || !Number.isFinite(pr)) continue;
    if (n > 0 && length(px - x[n - 1]!, py - y[n - 1]!) < 1e-6) r[n - 1] = Math.max(r[n - 1]!, pr);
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
  const x = work(3, s.count);
  const y = work(4, s.count);
  const r = work(5, s.count);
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

/**
 * The mesh of the stroke whose samples are `points`, with radius = width × `radiusScale`.
 * `tolerance` is the largest gap, in the points' units, that leaving samples out and sharing
 * edges between bands may open between the outline drawn and the true round one; every piece
 * reaches `fringe` past its edges, room for smoothing them.
 */
export function strokeMesh(points: Float32Array, radiusScale: number, tolerance: number, fringe = 0): StrokeMesh {
  // Leaving samples out moves the outline by a quarter of the tolerance at most.
  const { x, y, r, count } = simplified(samplesOf(points, radiusScale), tolerance / 4);
  const out = builder.start();
  // Band i joins samples i and i + 1 along their outer tangents; (lx, ly) and (rx, ry) are the
  // unit directions from each centre to its tangent points (lx NaN where one disc holds the
  // other or neither has width: no band). Turned without trigonometry: this runs for every
  // sample of every stroke.
  const bands = Math.max(0, count - 1);
  const lx = work(6, bands);
  const ly = work(7, bands);
  const rx = work(8, bands);
  const ry = work(9, bands);
  for (let i = 0; i < bands; i++) {
    const dx = x[i + 1]! - x[i]!;
    const dy = y[i + 1]! - y[i]!;
    const d = length(dx, dy);
    if ((r[i]! <= 0 && r[i + 1]! <= 0) || d <= Math.abs(r[i]! - r[i + 1]!)) {
      lx[i] = NaN;
      continue;
    }
    // The tangent points lie off the heading by the angle whose cosine is this.
    const cos = (r[i]! - r[i + 1]!) / d;
    const sin = Math.sqrt(Math.max(0, 1 - cos * cos));
    const ux = dx / d;
    const uy = dy / d;
    lx[i] = ux * cos - uy * sin;
    ly[i] = ux * sin + uy * cos;
    rx[i] = ux * cos + uy * sin;
    ry[i] = uy * cos - ux * sin;
  }
  const hasBand = (i: number) => i >= 0 && i < bands && !Number.isNaN(lx[i]!);

  // Where a join needs no disc the two bands share their end there, at the mean of their
  // tangent directions: no slit between them and no overlap, and the outline strays from the
  // true circle by less than the tolerance. Sharper joins keep each band's own edge and get a
  // disc. The outline strays by r (1 - cos(gap / 2)), gap the larger turn of the two sides.
  const shared = work(10, count).fill(0, 0, count);
  const slx = work(11, count);
  const sly = work(12, count);
  const srx = work(13, count);
  const sry = work(14, count);
  for (let i = 1; i + 1 < count; i++) {
    if (r[i]! <= 0 || !hasBand(i - 1) || !hasBand(i)) continue;
    const cosGap = Math.min(lx[i - 1]! * lx[i]! + ly[i - 1]! * ly[i]!, rx[i - 1]! * rx[i]! + ry[i - 1]! * ry[i]!);
    if (r[i]! * (1 - Math.sqrt(Math.max(0, (1 + cosGap) / 2))) > tolerance) continue;
    const ml = length(lx[i - 1]! + lx[i]!, ly[i - 1]! + ly[i]!);
    const mr = length(rx[i - 1]! + rx[i]!, ry[i - 1]! + ry[i]!);
    if (!(ml > 0 && mr > 0)) continue;
    shared[i] = 1;
    slx[i] = (lx[i - 1]! + lx[i]!) / ml;
    sly[i] = (ly[i - 1]! + ly[i]!) / ml;
    srx[i] = (rx[i - 1]! + rx[i]!) / mr;
    sry[i] = (ry[i - 1]! + ry[i]!) / mr;
  }

  // Each band's edges run between its tangent points; its quad's corners lie `fringe` further
  // out along the same directions, so two bands that share an end share those corners too,
  // with the first band's values there (the second's differ by far less than a pixel: the
  // join is a shallow one).
  let endLeft = -1;
  let endRight = -1;
  for (let i = 0; i < bands; i++) {
    if (!hasBand(i)) continue;
    const j = i + 1;
    // Directions of the corners: left at the start, left at the end, right at the end, right at the start.
    const cal = shared[i] ? slx[i]! : lx[i]!, sal = shared[i] ? sly[i]! : ly[i]!;
    const cbl = shared[j] ? slx[j]! : lx[i]!, sbl = shared[j] ? sly[j]! : ly[i]!;
    const cbr = shared[j] ? srx[j]! : rx[i]!, sbr = shared[j] ? sry[j]! : ry[i]!;
    const car = shared[i] ? srx[i]! : rx[i]!, sar = shared[i] ? sry[i]! : ry[i]!;
    const ri = r[i]!;
    const rj = r[j]!;
    // The edges' lines, through the tangent points, as unit normals pointing inwards and offsets.
    const mx = (x[i]! + x[j]!) / 2;
    const my = (y[i]! + y[j]!) / 2;
    const lx0 = x[i]! + ri * cal, ly0 = y[i]! + ri * sal;
    const lx1 = x[j]! + rj * cbl, ly1 = y[j]! + rj * sbl;
    const rx0 = x[i]! + ri * car, ry0 = y[i]! + ri * sar;
    const rx1 = x[j]! + rj * cbr, ry1 = y[j]! + rj * sbr;
    let ln = length(lx1 - lx0, ly1 - ly0) || 1;
    let lnx = -(ly1 - ly0) / ln, lny = (lx1 - lx0) / ln;
    if (lnx * (mx - lx0) + lny * (my - ly0) < 0) (lnx = -lnx), (lny = -lny);
    ln = length(rx1 - rx0, ry1 - ry0) || 1;
    let rnx = -(ry1 - ry0) / ln, rny = (rx1 - rx0) / ln;
    if (rnx * (mx - rx0) + rny * (my - ry0) < 0) (rnx = -rnx), (rny = -rny);
    const corner = (cx: number, cy: number, radius: number, c: number, s: number) => {
      const px = cx + (radius + fringe) * c;
      const py = cy + (radius + fringe) * s;
      return out.corner(px, py, lnx * (px - lx0) + lny * (py - ly0), rnx * (px - rx0) + rny * (py - ry0), 0);
    };
    const joined = shared[i] && endLeft >= 0;
    const startLeft = joined ? endLeft : corner(x[i]!, y[i]!, ri, cal, sal);
    const startRight = joined ? endRight : corner(x[i]!, y[i]!, ri, car, sar);
    endLeft = corner(x[j]!, y[j]!, rj, cbl, sbl);
    endRight = corner(x[j]!, y[j]!, rj, cbr, sbr);
    out.quad(startLeft, endLeft, endRight, startRight);
    if (!shared[j]) endLeft = endRight = -1;
  }

  // Caps, sharp joins and lone samples get a disc.
  for (let i = 0; i < count; i++) if (r[i]! > 0 && !shared[i]) disc(out, x[i]!, y[i]!, r[i]!, fringe);
  return out.done();
}
