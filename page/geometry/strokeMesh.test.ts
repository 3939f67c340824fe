import { describe, expect, it } from 'vitest';

import { ringFans } from './shapeFan';
import { insideOf, SHAPE_STRIDE, strokeMesh, type StrokeMesh } from './strokeMesh';

// How many of the triangles hold the point (edges count as inside).
function coverCount(triangles: Float32Array, x: number, y: number): number {
  let n = 0;
  for (let i = 0; i < triangles.length; i += 6) {
    const [ax, ay, bx, by, cx, cy] = triangles.subarray(i, i + 6);
    const d1 = (x - bx!) * (ay! - by!) - (ax! - bx!) * (y - by!);
    const d2 = (x - cx!) * (by! - cy!) - (bx! - cx!) * (y - cy!);
    const d3 = (x - ax!) * (cy! - ay!) - (cx! - ax!) * (y - ay!);
    const neg = d1 < 0 || d2 < 0 || d3 < 0;
    const pos = d1 > 0 || d2 > 0 || d3 > 0;
    if (!(neg && pos)) n++;
  }
  return n;
}

/**
 * How far inside the outline the point lies, as the renderer works it out: the most of any
 * triangle holding it, from its piece's interpolated shape values; -Infinity where none holds it.
 */
function insideAt(mesh: StrokeMesh, x: number, y: number): number {
  let most = -Infinity;
  for (let t = 0; t < mesh.indices.length; t += 3) {
    const [a, b, c] = [mesh.indices[t]!, mesh.indices[t + 1]!, mesh.indices[t + 2]!];
    const [ax, ay, bx, by, cx, cy] = [a, b, c].flatMap((v) => [mesh.positions[v * 2]!, mesh.positions[v * 2 + 1]!]) as [number, number, number, number, number, number];
    const area = (bx - ax) * (cy - ay) - (cx - ax) * (by - ay);
    if (Math.abs(area) < 1e-12) continue;
    const u = ((bx - x) * (cy - y) - (cx - x) * (by - y)) / area;
    const v = ((cx - x) * (ay - y) - (ax - x) * (cy - y)) / area;
    const w = 1 - u - v;
    if (u < -1e-9 || v < -1e-9 || w < -1e-9) continue;
    const shape = (k: number) => u * mesh.shapes[a * SHAPE_STRIDE + k]! + v * mesh.shapes[b * SHAPE_STRIDE + k]! + w * mesh.shapes[c * SHAPE_STRIDE + k]!;
    most = Math.max(most, insideOf([0, 1, 2, 3, 4, 5].map(shape)));
  }
  return most;
}
const strokeTriangles = (points: Float32Array, radiusScale: number, tolerance: number) => strokeMesh(points, radiusScale, tolerance, 0.5);
const covered = (mesh: StrokeMesh, x: number, y: number) => insideAt(mesh, x, y) >= 0;

describe('strokeTriangles', () => {
  const tolerance = 0.05;

  it('covers the centre line and the full width, and nothing beyond the radius', () => {
    const t = strokeTriangles(new Float32Array([0, 0, 10, 0, 100, 0, 10, 1]), 0.5, tolerance);
    for (const x of [0, 25, 50, 99.9]) {
      expect(covered(t, x, 0)).toBe(true);
      expect(covered(t, x, 4.9)).toBe(true);
      expect(covered(t, x, -4.9)).toBe(true);
      expect(covered(t, x, 5.2)).toBe(false);
      expect(covered(t, x, -5.2)).toBe(false);
    }
  });

  it('rounds both caps', () => {
    const t = strokeTriangles(new Float32Array([0, 0, 10, 0, 100, 0, 10, 1]), 0.5, tolerance);
    expect(covered(t, -4.9, 0)).toBe(true);
    expect(covered(t, 104.9, 0)).toBe(true);
    // a square cap would hold the corners; a round one does not
    expect(covered(t, -4, 4)).toBe(false);
    expect(covered(t, 104, -4)).toBe(false);
    expect(covered(t, -3.4, 3.4)).toBe(true); // |(-3.4, 3.4)| ≈ 4.8 < 5
  });

  it('follows each sample’s own width', () => {
    // width 2 at x = 0, width 20 at x = 100
    const t = strokeTriangles(new Float32Array([0, 0, 2, 0, 100, 0, 20, 1]), 0.5, tolerance);
    expect(covered(t, 1, 3)).toBe(false);
    expect(covered(t, 99, 9.5)).toBe(true);
    expect(covered(t, 50, 5.2)).toBe(true); // the radius grows along the band: ≈ 5.5 here
    expect(covered(t, 50, 6.5)).toBe(false);
  });

  it('rounds a sharp join: the outer corner is filled along the arc only', () => {
    // an L: (0,0) → (100,0) → (100,100), radius 5
    const t = strokeTriangles(new Float32Array([0, 0, 10, 0, 100, 0, 10, 1, 100, 100, 10, 2]), 0.5, tolerance);
    expect(covered(t, 103.4, -3.4)).toBe(true);
    expect(covered(t, 104.5, -4.5)).toBe(false);
    expect(covered(t, 100, 50)).toBe(true);
  });

  it('widens the whole stroke by radiusScale', () => {
    const t = strokeTriangles(new Float32Array([0, 0, 10, 0, 50, 0, 10, 1]), 1.5, tolerance);
    expect(covered(t, 25, 14.8)).toBe(true);
    expect(covered(t, 25, 15.3)).toBe(false);
  });

  it('draws a single sample as a dot, and nothing for no samples or zero width', () => {
    const dot = strokeTriangles(new Float32Array([5, 5, 4, 0]), 0.5, tolerance);
    expect(covered(dot, 5, 6.9)).toBe(true);
    expect(covered(dot, 5, 7.2)).toBe(false);
    expect(strokeTriangles(new Float32Array([]), 0.5, tolerance).indices).toHaveLength(0);
    expect(strokeTriangles(new Float32Array([0, 0, 0, 0, 10, 0, 0, 1]), 0.5, tolerance).indices).toHaveLength(0);
  });

  it('skips samples that are not numbers instead of throwing them into the mesh', () => {
    const t = strokeTriangles(new Float32Array([0, 0, 4, 0, NaN, 3, 4, 1, 20, 0, 4, 2]), 0.5, tolerance);
    expect(t.positions.every(Number.isFinite) && t.shapes.every(Number.isFinite)).toBe(true);
    expect(covered(t, 10, 0)).toBe(true);
  });

  it('draws a straight stroke as one band with a disc at each cap, and covers samples closer than the radius', () => {
    const long = strokeMesh(new Float32Array([0, 0, 10, 0, 100, 0, 10, 1]), 0.5, tolerance);
    expect(long.indices.length / 3).toBe(2 + 2 * 1); // the band's quad and a triangle for each disc
    // samples closer than the radius: the caps reach past the band
    const dense = strokeTriangles(new Float32Array([0, 0, 20, 0, 2, 0, 20, 1, 4, 0, 20, 2]), 0.5, tolerance);
    for (const [x, y] of [[-9.9, 0], [13.9, 0], [2, 9.9], [2, -9.9], [7, 7], [-3, -9.3], [12, 4.5]] as const) expect(covered(dense, x, y)).toBe(true);
    expect(covered(dense, 2, 10.3)).toBe(false);
  });

  it('shares the vertices where triangles meet', () => {
    const samples: number[] = [];
    for (let i = 0; i <= 40; i++) samples.push(i * 5, Math.sin(i / 8) * 10, 6, i);
    const mesh = strokeMesh(new Float32Array(samples), 0.5, 0.25);
    expect(mesh.positions.length / 2).toBeLessThan(mesh.indices.length);
    expect(mesh.indices.every((v) => v < mesh.positions.length / 2)).toBe(true);
  });

  it('leaves out the samples a straight band already follows, and keeps those a bend needs', () => {
    const line: number[] = [];
    for (let i = 0; i <= 200; i++) line.push(i, 0, 10, i);
    const straight = strokeMesh(new Float32Array(line), 0.5, 0.25);
    const oneBand = strokeMesh(new Float32Array([0, 0, 10, 0, 200, 0, 10, 1]), 0.5, 0.25);
    expect(straight.indices.length).toBeLessThanOrEqual(oneBand.indices.length * 2); // four bands at most for 200 steps
    const t = straight;
    for (const x of [0, 37, 100, 163, 200]) for (const y of [-4.9, 0, 4.9]) expect(covered(t, x, y)).toBe(true);
    expect(covered(t, 100, 5.2)).toBe(false);
    // a small zig-zag: every corner stays
    const zig: number[] = [];
    for (let i = 0; i <= 20; i++) zig.push(i * 4, i % 2 ? 1 : 0, 2, i);
    const z = strokeMesh(new Float32Array(zig), 0.5, 0.25);
    for (let i = 1; i < 20; i += 2) {
      expect(covered(z, i * 4, 1.7)).toBe(true); // within the tolerance of each sample's rim
      expect(covered(z, i * 4 + 4, -0.7)).toBe(true);
    }
  });

  it('tells how far inside the outline a point lies, and reaches the fringe past it', () => {
    const mesh = strokeMesh(new Float32Array([0, 0, 10, 0, 100, 0, 10, 1, 150, 40, 10, 2]), 0.5, 0.01, 1);
    expect(mesh.shapes.length).toBe((mesh.positions.length / 2) * SHAPE_STRIDE);
    // Across the first band, near and inside its edges, round the cap, past the sharp join and
    // in the fringe: negative outside.
    const cases: [number, number, number][] = [
      [50, 0, 5], [50, 4.5, 0.5], [50, -4.9, 0.1], [30, 5.5, -0.5], [70, -5.9, -0.9],
      [-4.5, 0, 0.5], [-5.5, 0, -0.5], [-3.9, 3.9, 5 - Math.hypot(3.9, 3.9)], [-3.9, -4.1, 5 - Math.hypot(3.9, 4.1)],
      [100 + 5.5 * Math.cos(-1), 5.5 * Math.sin(-1), -0.5], [150, 45.7, -0.7],
    ];
    for (const [x, y, inside] of cases) expect(insideAt(mesh, x, y), `(${x}, ${y})`).toBeCloseTo(inside, 2);
    // Beyond the fringe nothing covers any of the pixel.
    for (const [x, y] of [[50, 6.1], [-6.1, 0], [100, -6.1], [-5, 5]] as const) expect(insideAt(mesh, x, y), `(${x}, ${y})`).toBeLessThan(-1);
  });
});

describe('ringFans (even-odd)', () => {
  const square = (x0: number, y0: number, size: number) => new Float32Array([x0, y0, x0 + size, y0, x0 + size, y0 + size, x0, y0 + size]);
  const inside = (t: Float32Array, x: number, y: number) => coverCount(t, x, y) % 2 === 1;

  it('fills a ring and leaves its hole empty', () => {
    const t = ringFans([square(0, 0, 100), square(25, 25, 50)]);
    expect(inside(t, 10, 20)).toBe(true);
    expect(inside(t, 50, 50)).toBe(false);
    expect(inside(t, 90, 60)).toBe(true);
    expect(inside(t, 150, 50)).toBe(false);
  });

  it('fills a concave ring only inside it', () => {
    // a U: the notch (40..60, 30..100) is outside
    const u = new Float32Array([0, 0, 100, 0, 100, 100, 60, 100, 60, 30, 40, 30, 40, 100, 0, 100]);
    const t = ringFans([u]);
    expect(inside(t, 50, 60)).toBe(false);
    expect(inside(t, 20, 60)).toBe(true);
    expect(inside(t, 50, 10)).toBe(true);
  });

  it('empties where two rings overlap and fills a self-crossing ring’s lobes', () => {
    const t = ringFans([square(0, 0, 60), square(30, 30, 60)]);
    expect(inside(t, 45, 45)).toBe(false);
    expect(inside(t, 10, 20)).toBe(true);
    expect(inside(t, 80, 70)).toBe(true);
    const bow = ringFans([new Float32Array([0, 0, 100, 100, 100, 0, 0, 100])]);
    expect(inside(bow, 10, 50)).toBe(true);
    expect(inside(bow, 50, 10)).toBe(false);
  });

  it('ignores rings of fewer than three points', () => {
    expect(ringFans([new Float32Array([0, 0, 1, 1])])).toHaveLength(0);
  });
});

describe('strokeTriangles along a gentle curve', () => {
  it.each([
    ['widening', (i: number) => 10 + i],
    ['narrowing', (i: number) => 50 - i],
    ['wavering', (i: number) => 30 + 12 * Math.sin(i)],
  ])('leaves no slit where two bands meet without a disc (%s)', (_how, width) => {
    // an arc whose joins are too shallow to need discs
    const samples: number[] = [];
    for (let i = 0; i <= 40; i++) {
      const a = (i / 40) * (Math.PI / 2);
      samples.push(200 * Math.cos(a), 200 * Math.sin(a), width(i), i);
    }
    const t = strokeTriangles(new Float32Array(samples), 0.5, 0.25);
    let missed = 0;
    for (let k = 0; k < 2000; k++) {
      const a = 0.05 + (k / 2000) * (Math.PI / 2 - 0.1);
      const at = (a / (Math.PI / 2)) * 40;
      const i = Math.floor(at);
      const r = Math.min(width(i), width(Math.min(40, i + 1))) / 2; // the narrower end bounds the band
      for (const f of [-0.9, -0.5, 0, 0.5, 0.9]) if (!covered(t, (200 + f * r) * Math.cos(a), (200 + f * r) * Math.sin(a))) missed++;
    }
    expect(missed).toBe(0);
  });
});

describe('strokeMesh quads of two bands', () => {
  // Wandering pen strokes: a turn of up to 0.3 radians and a new width at every 8-unit step.
  function wandering(seed: number): Float32Array {
    let s = seed;
    const random = () => ((s = (s * 1103515245 + 12345) % 2147483648) / 2147483648);
    const points = new Float32Array(24 * 4);
    let x = 0, y = 0, heading = random() * Math.PI * 2;
    const base = 2 + random() * 10;
    for (let i = 0; i < 24; i++) {
      heading += (random() - 0.5) * 0.6;
      x += Math.cos(heading) * 8;
      y += Math.sin(heading) * 8;
      points.set([x, y, base * (0.4 + 0.6 * Math.sin((i / 23) * Math.PI)), i], i * 4);
    }
    return points;
  }

  // How far inside the swept pen a point lies: the most of each sample's disc and each band
  // between the outer tangents of two neighbouring discs, within the band's own stretch.
  function trueInside(points: Float32Array, radiusScale: number, x: number, y: number): number {
    let most = -Infinity;
    const n = points.length / 4;
    for (let i = 0; i < n; i++) {
      const [cx, cy, w] = [points[i * 4]!, points[i * 4 + 1]!, points[i * 4 + 2]! * radiusScale];
      most = Math.max(most, w - Math.hypot(x - cx, y - cy));
      if (i + 1 === n) continue;
      const [dx, dy, w1] = [points[i * 4 + 4]! - cx, points[i * 4 + 5]! - cy, points[i * 4 + 6]! * radiusScale];
      const d = Math.hypot(dx, dy);
      if (d <= Math.abs(w - w1)) continue;
      const cos = (w - w1) / d;
      const sin = Math.sqrt(1 - cos * cos);
      const [ux, uy] = [dx / d, dy / d];
      let edge = Infinity;
      for (const side of [1, -1]) {
        // the unit direction from each centre to its tangent point, and the edge between them
        const [tx, ty] = [ux * cos - side * uy * sin, side * ux * sin + uy * cos];
        const [ax, ay] = [cx + w * tx, cy + w * ty];
        const [bx, by] = [cx + dx + w1 * tx, cy + dy + w1 * ty];
        const along = ((x - ax) * (bx - ax) + (y - ay) * (by - ay)) / ((bx - ax) ** 2 + (by - ay) ** 2);
        if (along < 0 || along > 1) edge = -Infinity;
        edge = Math.min(edge, -((x - ax) * tx + (y - ay) * ty));
      }
      most = Math.max(most, edge);
    }
    return most;
  }

  it('halves the triangles along a wandering stroke', () => {
    let bands = 0;
    let triangles = 0;
    for (let seed = 1; seed <= 20; seed++) {
      const mesh = strokeMesh(wandering(seed * 7919), 0.5, 0.25, 1);
      triangles += mesh.indices.length / 3;
      bands += 2 * 23 + 2 * 2; // a quad for each band and for each cap, without the pairs
    }
    expect(triangles).toBeLessThan(bands * 0.6);
  });

  it('gives each point the distance of the band whose half of the quad it lies in', () => {
    const tolerance = 0.25;
    let checked = 0;
    for (let seed = 1; seed <= 12; seed++) {
      const points = wandering(seed * 104729);
      const mesh = strokeMesh(points, 0.5, tolerance, 1);
      for (let k = 0; k < 3000; k++) {
        // points near the outline: along the stroke, out to a little past its edge
        const i = Math.floor((k / 3000) * 23);
        const t = ((k * 0.618) % 1);
        const [x0, y0, w0] = [points[i * 4]!, points[i * 4 + 1]!, points[i * 4 + 2]! * 0.5];
        const [x1, y1] = [points[i * 4 + 4]!, points[i * 4 + 5]!];
        const angle = k * 2.399;
        const reach = (w0 + 1.5) * ((k * 0.377) % 1);
        const x = x0 + (x1 - x0) * t + Math.cos(angle) * reach;
        const y = y0 + (y1 - y0) * t + Math.sin(angle) * reach;
        const truth = trueInside(points, 0.5, x, y);
        if (truth < -0.5 || truth > 1) continue; // only where a pixel there would be partly covered
        checked++;
        expect(Math.abs(insideAt(mesh, x, y) - truth), `seed ${seed} at (${x}, ${y})`).toBeLessThanOrEqual(tolerance);
      }
    }
    expect(checked).toBeGreaterThan(5000);
  });
});
