// A filled shape's rings as fans for an even-odd stencil fill: every ring becomes the fan of
// triangles (first point, point i, point i + 1). A pixel covered by an odd number of fan
// triangles lies inside the shape, so holes, overlapping rings and self-crossing rings all
// follow the even-odd rule without cutting the polygon up.

/** Triangles (x, y pairs, three vertices each) of every ring's fan. Rings hold x, y pairs. */
export function ringFans(rings: readonly Float32Array[]): Float32Array {
  let count = 0;
  for (const ring of rings) count += Math.max(0, ring.length / 2 - 2);
  const out = new Float32Array(count * 6);
  let o = 0;
  for (const ring of rings) {
    const n = Math.floor(ring.length / 2);
    if (n < 3) continue;
    const x0 = ring[0]!;
    const y0 = ring[1]!;
    for (let i = 1; i + 1 < n; i++) {
      out[o++] = x0;
      out[o++] = y0;
      out[o++] = ring[i * 2]!;
      out[o++] = ring[i * 2 + 1]!;
      out[o++] = ring[i * 2 + 2]!;
      out[o++] = ring[i * 2 + 3]!;
    }
  }
  return out;
}

/** [minX, minY, maxX, maxY] of every ring's points, or null when there are none. */
export function ringsBox(rings: readonly Float32Array[]): [number, number, number, number] | null {
  let minX = Infinity;
  let minY = Infinity;
  let maxX = -Infinity;
  let maxY = -Infinity;
  for (const ring of rings) {
    for (let i = 0; i + 1 < ring.length; i += 2) {
      const x = ring[i]!;
      const y = ring[i + 1]!;
      if (x < minX) minX = x;
      if (x > maxX) maxX = x;
      if (y < minY) minY = y;
      if (y > maxY) maxY = y;
    }
  }
  return minX <= maxX ? [minX, minY, maxX, maxY] : null;
}

/** Floats a vertex of `ringEdges` takes: x, y, the edge's unit normal, and the side (-1 or 1). */
export const EDGE_STRIDE = 5;

/**
 * A strip across every edge of every ring, closed rings, as two triangles apiece: the corners
 * lie on the edge and carry its normal and a side, so a shader can push them either way.
 * Edges of no length are left out.
 */
export function ringEdges(rings: readonly Float32Array[]): Float32Array {
  let count = 0;
  for (const ring of rings) if (ring.length >= 6) count += Math.floor(ring.length / 2);
  const out = new Float32Array(count * 6 * EDGE_STRIDE);
  let o = 0;
  const corner = (x: number, y: number, nx: number, ny: number, side: number) => {
    out[o++] = x;
    out[o++] = y;
    out[o++] = nx;
    out[o++] = ny;
    out[o++] = side;
  };
  for (const ring of rings) {
    const n = Math.floor(ring.length / 2);
    if (n < 3) continue;
    for (let i = 0; i < n; i++) {
      const ax = ring[i * 2]!;
      const ay = ring[i * 2 + 1]!;
      const bx = ring[((i + 1) % n) * 2]!;
      const by = ring[((i + 1) % n) * 2 + 1]!;
      const length = Math.hypot(bx - ax, by - ay);
      if (!(length > 0) || !Number.isFinite(length)) continue;
      const nx = -(by - ay) / length;
      const ny = (bx - ax) / length;
      corner(ax, ay, nx, ny, -1);
      corner(bx, by, nx, ny, -1);
      corner(bx, by, nx, ny, 1);
      corner(ax, ay, nx, ny, -1);
      corner(bx, by, nx, ny, 1);
      corner(ax, ay, nx, ny, 1);
    }
  }
  return out.subarray(0, o);
}
