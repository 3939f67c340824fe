// A stroke's outline as pieces the renderer shades: the union of one disc per sample (radius
// from that sample's width) and the band tangent to each pair of neighbouring discs. That union
// is the swept pen, so widths vary per sample and every join and both caps come out round. Each
// piece is a quad (a disc a triangle) a little larger than itself whose vertices say where its
// edges lie, and the renderer works out per pixel how far inside the piece it is: a band by its
// distance from its two edges, a disc by its distance from the centre. So the outline is exact
// and its edges come out smooth without fine triangles. Two bands meeting at a shallow join
// share one quad, which carries both bands' edges and the line between them: half the
// triangles, each pixel still shaded by the band whose half it lies in. Overlaps are left in:
// the renderer paints each pixel of one stroke once, with the most coverage any piece gives it.

/** Samples are stored four floats apiece: x, y, width, time. */
export const SAMPLE_STRIDE = 4;

/**
 * Quads and triangles: x, y pairs; per corner six floats saying where the piece's edges lie, in the points'
 * units; three corner numbers a triangle. A band's corner holds the distances inside the left
 * and the right edge of the band before the split line and of the band after it, that split
 * line's distance (negative on the first band's side) and 0; a disc's corner its offset from
 * the centre, 0, 0, 0 and the radius.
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
export const SHAPE_STRIDE = 6;

/** How far inside the outline a point of a piece lies, from the piece's interpolated shape values (negative outside). */
export function insideOf(shape: ArrayLike<number>): number {
  if (shape[5]! > 0) return shape[5]! - length(shape[0]!, shape[1]!);
  return shape[4]! < 0 ? Math.min(shape[0]!, shape[1]!) : Math.min(shape[2]!, shape[3]!);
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

  /** A corner: its place and its six shape values; answers its number. */
  corner(x: number, y: number, p0: number, q0: number, p1: number, q1: number, split: number, radius: number): number {
    if (this.vertices + 1 > this.xy.length / 2) this.grow();
    const at = this.vertices * 2;
    this.xy[at] = x;
    this.xy[at + 1] = y;
    const s = this.vertices * SHAPE_STRIDE;
    const shape = this.shape;
    shape[s] = p0;
    shape[s + 1] = q0;
    shape[s + 2] = p1;
    shape[s + 3] = q1;
    shape[s + 4] = split;
    shape[s + 5] = radius;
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

  /** The triangle of three corners. */
  triangle(a: number, b: number, c: number): void {
    if (this.corners + 3 > this.index.length) this.grow();
    const i = this.index;
    const n = this.corners;
    i[n] = a;
    i[n + 1] = b;
    i[n + 2] = c;
    this.corners = n + 3;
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

/** √3 */
const ROOT3 = Math.sqrt(3);

/**
 * The disc at (x, y) of radius r on the triangle round the circle reaching `fringe` past it: one
 * triangle where a square takes two, on a third more pixels, and a disc is mostly a small cap.
 */
function disc(out: MeshBuilder, x: number, y: number, r: number, fringe: number): void {
  const h = r + fringe;
  const w = h * ROOT3;
  out.triangle(out.corner(x, y - 2 * h, 0, -2 * h, 0, 0, 0, r), out.corner(x + w, y + h, w, h, 0, 0, 0, r), out.corner(x - w, y + h, -w, h, 0, 0, 0, r));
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
 * How far the corners a and b of one side of a two-band quad must move out along their ends'
 * lines (away from the other side's corners a' and b') for that side to pass outside m, the
 * corner the two bands share there: 0 where it already does, NaN where moving cannot get there.
 */
function bulge(ax: number, ay: number, aox: number, aoy: number, bx: number, by: number, box: number, boy: number, mx: number, my: number): number {
  const tl = length(bx - ax, by - ay);
  if (!(tl > 0)) return NaN;
  let nx = -(by - ay) / tl;
  let ny = (bx - ax) / tl;
  if (nx * (aox - ax) + ny * (aoy - ay) > 0) (nx = -nx), (ny = -ny); // outwards
  const h = nx * (mx - ax) + ny * (my - ay);
  if (h <= 0) return 0;
  // Each corner moves along its end's line, which crosses the side at a steep angle.
  const ca = (nx * (ax - aox) + ny * (ay - aoy)) / (length(ax - aox, ay - aoy) || 1);
  const cb = (nx * (bx - box) + ny * (by - boy)) / (length(bx - box, by - boy) || 1);
  const c = Math.min(ca, cb);
  return c > 0.5 ? (h / c) * 1.05 : NaN;
}

/** Which side of the line from (ax, ay) to (bx, by) the point lies on, times their distance. */
function turn(ax: number, ay: number, bx: number, by: number, px: number, py: number): number {
  return (bx - ax) * (py - ay) - (by - ay) * (px - ax);
}

/**
 * Whether the quad from band i's start to band i + 1's end (its corners as moved) is convex and
 * holds the two corners the bands share: then it holds both bands' own quads.
 */
function pieceHolds(c: Float64Array, i: number): boolean {
  const s = i * 8;
  const t = s + 8;
  // Round the quad: start left, end left, end right, start right.
  const x0 = c[s]!, y0 = c[s + 1]!, x1 = c[t + 4]!, y1 = c[t + 5]!, x2 = c[t + 6]!, y2 = c[t + 7]!, x3 = c[s + 2]!, y3 = c[s + 3]!;
  const ml = c[s + 4]!, mly = c[s + 5]!, mr = c[s + 6]!, mry = c[s + 7]!;
  const sign = Math.sign(turn(x0, y0, x1, y1, x2, y2));
  if (sign === 0) return false;
  return (
    holds(sign, x0, y0, x1, y1, x2, y2, x3, y3, ml, mly, mr, mry) &&
    holds(sign, x1, y1, x2, y2, x3, y3, x0, y0, ml, mly, mr, mry) &&
    holds(sign, x2, y2, x3, y3, x0, y0, x1, y1, ml, mly, mr, mry) &&
    holds(sign, x3, y3, x0, y0, x1, y1, x2, y2, ml, mly, mr, mry)
  );
}

/** Whether the quad's other corners (o, q) lie strictly inside its edge from a to b, and m and n not outside it. */
function holds(sign: number, ax: number, ay: number, bx: number, by: number, ox: number, oy: number, qx: number, qy: number, mx: number, my: number, nx: number, ny: number): boolean {
  return turn(ax, ay, bx, by, ox, oy) * sign > 0 && turn(ax, ay, bx, by, qx, qy) * sign > 0 && turn(ax, ay, bx, by, mx, my) * sign >= 0 && turn(ax, ay, bx, by, nx, ny) * sign >= 0;
}

/**
 * A band quad's corner at (px, py): the distances inside the edges of the band at `e0` of
 * `edges` and, for a quad of two, of the band at `e1` and from the split line through (sx, sy)
 * with normal (snx, sny).
 */
function pieceCorner(out: MeshBuilder, edges: Float64Array, e0: number, e1: number, two: boolean, snx: number, sny: number, sx: number, sy: number, px: number, py: number): number {
  const p0 = edges[e0]! * (px - edges[e0 + 2]!) + edges[e0 + 1]! * (py - edges[e0 + 3]!);
  const q0 = edges[e0 + 4]! * (px - edges[e0 + 6]!) + edges[e0 + 5]! * (py - edges[e0 + 7]!);
  if (!two) return out.corner(px, py, p0, q0, p0, q0, -1, 0);
  const p1 = edges[e1]! * (px - edges[e1 + 2]!) + edges[e1 + 1]! * (py - edges[e1 + 3]!);
  const q1 = edges[e1 + 4]! * (px - edges[e1 + 6]!) + edges[e1 + 5]! * (py - edges[e1 + 7]!);
  return out.corner(px, py, p0, q0, p1, q1, snx * (px - sx) + sny * (py - sy), 0);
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
  // out along the same directions, so two bands that share an end share those corners too.
  // Per band: its edges' lines, as inward unit normals and a point on each (left then right),
  // and its corners: left and right at the start, then at the end.
  const edges = work(15, bands * 8);
  const corners = work(16, bands * 8);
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
    const e = i * 8;
    edges[e] = lnx, edges[e + 1] = lny, edges[e + 2] = lx0, edges[e + 3] = ly0;
    edges[e + 4] = rnx, edges[e + 5] = rny, edges[e + 6] = rx0, edges[e + 7] = ry0;
    const f0 = ri + fringe;
    const f1 = rj + fringe;
    corners[e] = x[i]! + f0 * cal, corners[e + 1] = y[i]! + f0 * sal;
    corners[e + 2] = x[i]! + f0 * car, corners[e + 3] = y[i]! + f0 * sar;
    corners[e + 4] = x[j]! + f1 * cbl, corners[e + 5] = y[j]! + f1 * sbl;
    corners[e + 6] = x[j]! + f1 * cbr, corners[e + 7] = y[j]! + f1 * sbr;
  }

  // Two bands meeting at a shared join go on one quad from the first one's start to the second
  // one's end. Where the outline bulges past that quad's side at the join, both of that side's
  // corners move out along their ends' lines, so the quad still holds both bands' quads whole;
  // a moved corner moves for the band across its end too, which only grows that band's quad.
  const paired = work(17, bands).fill(0, 0, bands);
  const push = work(18, bands * 4).fill(0, 0, bands * 4); // start left, start right, end left, end right
  for (let i = 0; i + 1 < bands; i++) {
    if (!hasBand(i) || !hasBand(i + 1) || !shared[i + 1]) continue;
    const a = i * 8;
    const b = (i + 1) * 8;
    const left = bulge(corners[a]!, corners[a + 1]!, corners[a + 2]!, corners[a + 3]!, corners[b + 4]!, corners[b + 5]!, corners[b + 6]!, corners[b + 7]!, corners[a + 4]!, corners[a + 5]!);
    const right = bulge(corners[a + 2]!, corners[a + 3]!, corners[a]!, corners[a + 1]!, corners[b + 6]!, corners[b + 7]!, corners[b + 4]!, corners[b + 5]!, corners[a + 6]!, corners[a + 7]!);
    // Pushed further than eight tolerances (two device pixels or so), one quad would cover more than the two it replaces.
    if (!(left >= 0 && right >= 0 && left < 8 * tolerance && right < 8 * tolerance)) continue;
    paired[i] = 1;
    push[i * 4] = Math.max(push[i * 4]!, left);
    push[i * 4 + 1] = Math.max(push[i * 4 + 1]!, right);
    push[(i + 1) * 4 + 2] = Math.max(push[(i + 1) * 4 + 2]!, left);
    push[(i + 1) * 4 + 3] = Math.max(push[(i + 1) * 4 + 3]!, right);
    i++;
  }
  // One push for the corners two bands share; then every corner moved, a shared one by the same sums.
  for (let i = 1; i < bands; i++) {
    if (!shared[i] || !hasBand(i - 1) || !hasBand(i)) continue;
    for (let side = 0; side < 2; side++) push[i * 4 + side] = push[(i - 1) * 4 + 2 + side] = Math.max(push[i * 4 + side]!, push[(i - 1) * 4 + 2 + side]!);
  }
  for (let i = 0; i < bands; i++) {
    if (!hasBand(i)) continue;
    const c = i * 8;
    for (let end = 0; end <= 4; end += 4) {
      const pl = push[i * 4 + end / 2]!;
      const pr = push[i * 4 + end / 2 + 1]!;
      if (!(pl > 0 || pr > 0)) continue;
      const ex = corners[c + end]! - corners[c + end + 2]!;
      const ey = corners[c + end + 1]! - corners[c + end + 3]!;
      const el = length(ex, ey) || 1;
      corners[c + end] = corners[c + end]! + (ex / el) * pl;
      corners[c + end + 1] = corners[c + end + 1]! + (ey / el) * pl;
      corners[c + end + 2] = corners[c + end + 2]! - (ex / el) * pr;
      corners[c + end + 3] = corners[c + end + 3]! - (ey / el) * pr;
    }
    if (i > 0 && shared[i] && hasBand(i - 1)) {
      // The very same numbers as the band before ends with: no slit between them.
      const b = c - 8;
      corners[c] = corners[b + 4]!;
      corners[c + 1] = corners[b + 5]!;
      corners[c + 2] = corners[b + 6]!;
      corners[c + 3] = corners[b + 7]!;
    }
  }

  for (let i = 0; i < bands; i++) {
    if (!hasBand(i)) continue;
    const two = paired[i] === 1 && pieceHolds(corners, i);
    const last = two ? i + 1 : i;
    const e0 = i * 8;
    const e1 = last * 8;
    const s = i * 8;
    const t = last * 8;
    // The split: the line between the first band's end corners, negative on its side.
    let snx = 0, sny = 0, sx = 0, sy = 0;
    if (two) {
      sx = corners[s + 4]!;
      sy = corners[s + 5]!;
      const dx = corners[s + 6]! - sx;
      const dy = corners[s + 7]! - sy;
      const dl = length(dx, dy) || 1;
      snx = -dy / dl;
      sny = dx / dl;
      if (snx * (corners[s]! - sx) + sny * (corners[s + 1]! - sy) > 0) (snx = -snx), (sny = -sny);
    }
    const a = pieceCorner(out, edges, e0, e1, two, snx, sny, sx, sy, corners[s]!, corners[s + 1]!);
    const b = pieceCorner(out, edges, e0, e1, two, snx, sny, sx, sy, corners[t + 4]!, corners[t + 5]!);
    const c = pieceCorner(out, edges, e0, e1, two, snx, sny, sx, sy, corners[t + 6]!, corners[t + 7]!);
    const d = pieceCorner(out, edges, e0, e1, two, snx, sny, sx, sy, corners[s + 2]!, corners[s + 3]!);
    out.quad(a, b, c, d);
    i = last;
  }

  // Caps, sharp joins and lone samples get a disc.
  for (let i = 0; i < count; i++) if (r[i]! > 0 && !shared[i]) disc(out, x[i]!, y[i]!, r[i]!, fringe);
  return out.done();
}
