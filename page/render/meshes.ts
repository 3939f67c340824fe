// Stroke, shape and dab geometry on the GPU, built once per element version and level of
// detail and kept in a byte-budgeted least-recently-used cache.
import { boilPoints } from '../geometry/boil';
import { ringFans } from '../geometry/shapeFan';
import { strokeTriangles } from '../geometry/strokeMesh';
import type { Shape, Stroke } from '../model/types';
import { DAB_STRIDE, walkDabs } from './dabs';
import { TriangleMesh, VertexArray } from './gl';
import { LruCache } from './lru';

export const GEOMETRY_BUDGET = 96 * 1024 * 1024;
export const TRIANGLE_BUDGET = 64 * 1024 * 1024;

function concat(parts: readonly Float32Array[]): Float32Array {
  const all = new Float32Array(parts.reduce((n, p) => n + p.length, 0));
  let at = 0;
  for (const p of parts) {
    all.set(p, at);
    at += p.length;
  }
  return all;
}

/** One stroke of a run: its triangles and its premultiplied colour. */
export interface RunPart {
  readonly triangles: Float32Array;
  readonly colour: readonly number[];
}

/** Strokes drawn in one call: x, y, colour (4 bytes) and place in the run, 16 bytes a vertex. */
export class StrokeBatch extends VertexArray {
  readonly count: number;
  readonly strokes: number;
  readonly bytes: number;

  constructor(
    gl: WebGL2RenderingContext,
    parts: readonly RunPart[],
  ) {
    super(gl);
    const vertices = parts.reduce((n, p) => n + p.triangles.length / 2, 0);
    const data = new ArrayBuffer(vertices * 16);
    const floats = new Float32Array(data);
    const bytes = new Uint8Array(data);
    let v = 0;
    parts.forEach((part, layer) => {
      const [r, g, b, a] = part.colour.map((c) => Math.round(Math.max(0, Math.min(1, c)) * 255)) as [number, number, number, number];
      const t = part.triangles;
      for (let i = 0; i < t.length; i += 2, v++) {
        floats[v * 4] = t[i]!;
        floats[v * 4 + 1] = t[i + 1]!;
        bytes[v * 16 + 8] = r;
        bytes[v * 16 + 9] = g;
        bytes[v * 16 + 10] = b;
        bytes[v * 16 + 11] = a;
        floats[v * 4 + 3] = layer;
      }
    });
    gl.bindVertexArray(this.vao);
    gl.bindBuffer(gl.ARRAY_BUFFER, this.buffer);
    gl.bufferData(gl.ARRAY_BUFFER, floats, gl.STATIC_DRAW);
    gl.enableVertexAttribArray(0);
    gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 16, 0);
    gl.enableVertexAttribArray(1);
    gl.vertexAttribPointer(1, 4, gl.UNSIGNED_BYTE, true, 16, 8);
    gl.enableVertexAttribArray(2);
    gl.vertexAttribPointer(2, 1, gl.FLOAT, false, 16, 12);
    gl.bindVertexArray(null);
    this.count = vertices;
    this.strokes = parts.length;
    this.bytes = data.byteLength;
  }

  draw(): void {
    if (this.count === 0) return;
    this.gl.bindVertexArray(this.vao);
    this.gl.drawArrays(this.gl.TRIANGLES, 0, this.count);
  }
}

/** A brush stroke's dabs as instances of one quad. */
export class DabMesh extends VertexArray {
  readonly count: number;
  readonly bytes: number;
  /** [minX, minY, maxX, maxY] of the dabs in the stroke's space. */
  readonly box: [number, number, number, number] | null;

  constructor(
    gl: WebGL2RenderingContext,
    corners: WebGLBuffer,
    dabs: Float32Array,
  ) {
    super(gl);
    gl.bindVertexArray(this.vao);
    gl.bindBuffer(gl.ARRAY_BUFFER, corners);
    gl.enableVertexAttribArray(0);
    gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 0, 0);
    gl.bindBuffer(gl.ARRAY_BUFFER, this.buffer);
    gl.bufferData(gl.ARRAY_BUFFER, dabs, gl.STATIC_DRAW);
    gl.enableVertexAttribArray(1);
    gl.vertexAttribPointer(1, 4, gl.FLOAT, false, DAB_STRIDE * 4, 0);
    gl.vertexAttribDivisor(1, 1);
    gl.enableVertexAttribArray(2);
    gl.vertexAttribPointer(2, 4, gl.FLOAT, false, DAB_STRIDE * 4, 16);
    gl.vertexAttribDivisor(2, 1);
    gl.bindVertexArray(null);
    this.count = dabs.length / DAB_STRIDE;
    this.bytes = dabs.byteLength;
    let box: [number, number, number, number] | null = null;
    for (let i = 0; i < dabs.length; i += DAB_STRIDE) {
      const r = dabs[i + 2]! * 0.75; // half the diagonal of the dab's square
      const x = dabs[i]!;
      const y = dabs[i + 1]!;
      if (!box) box = [x - r, y - r, x + r, y + r];
      else {
        box[0] = Math.min(box[0], x - r);
        box[1] = Math.min(box[1], y - r);
        box[2] = Math.max(box[2], x + r);
        box[3] = Math.max(box[3], y + r);
      }
    }
    this.box = box;
  }

  draw(): void {
    if (this.count === 0) return;
    this.gl.bindVertexArray(this.vao);
    this.gl.drawArraysInstanced(this.gl.TRIANGLE_STRIP, 0, 4, this.count);
  }
}

type Mesh = TriangleMesh | DabMesh | StrokeBatch;

/** How finely a curve must be cut at `scale` device pixels per unit: a quarter pixel, by powers of two. */
export function detailLevel(scale: number): number {
  if (!(scale > 0) || !Number.isFinite(scale)) return 0;
  return Math.max(-12, Math.min(12, Math.round(Math.log2(scale))));
}

export class MeshCache {
  private readonly cache: LruCache<string, Mesh>;
  /** Triangulated strokes on the CPU side, so a run rebuilt after one stroke changed re-cuts only that one. */
  private readonly triangles: LruCache<string, Float32Array>;
  private readonly serials = new WeakMap<object, number>();
  private nextSerial = 1;
  private readonly corners: WebGLBuffer;

  constructor(
    private readonly gl: WebGL2RenderingContext,
    budget = GEOMETRY_BUDGET,
  ) {
    this.cache = new LruCache(budget, (mesh) => mesh.dispose());
    this.triangles = new LruCache(TRIANGLE_BUDGET, () => undefined);
    this.corners = gl.createBuffer();
    gl.bindBuffer(gl.ARRAY_BUFFER, this.corners);
    gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([-0.5, -0.5, 0.5, -0.5, -0.5, 0.5, 0.5, 0.5]), gl.STATIC_DRAW);
  }

  /** GPU bytes of the cached geometry. */
  get bytes(): number {
    return this.cache.bytes;
  }

  private serial(record: object): number {
    let s = this.serials.get(record);
    if (s === undefined) {
      s = this.nextSerial++;
      this.serials.set(record, s);
    }
    return s;
  }

  private boiled(stroke: Stroke, beat: number | null): Float32Array {
    const amount = stroke.style.boil ?? 0;
    return beat !== null && amount > 0 ? boilPoints(stroke.points, amount, beat, stroke.phase) : stroke.points;
  }

  /** The stroke's outline triangles; `beat` is null when the stroke does not boil in this frame. */
  strokeTriangles(stroke: Stroke, level: number, beat: number | null): Float32Array {
    const key = `s${this.serial(stroke)}:${level}:${beat ?? ''}`;
    let triangles = this.triangles.get(key);
    if (!triangles) {
      const tolerance = 0.25 / 2 ** level;
      triangles = strokeTriangles(this.boiled(stroke, beat), (stroke.style.widthScale ?? 1) / 2, tolerance);
      this.triangles.set(key, triangles, triangles.byteLength);
    }
    return triangles;
  }

  /** The stroke's centre line (or a shape's rings) one device pixel wide: the outline view. */
  outlineTriangles(record: Stroke | Shape, level: number, beat: number | null): Float32Array {
    const key = `o${this.serial(record)}:${level}:${beat ?? ''}`;
    let triangles = this.triangles.get(key);
    if (!triangles) {
      const tolerance = 0.25 / 2 ** level;
      const radius = 0.5 / 2 ** level;
      const lines: Float32Array[] = [];
      if (record.type === 'stroke') lines.push(this.boiled(record, beat));
      else {
        for (const ring of record.rings) {
          const n = Math.floor(ring.length / 2);
          const closed = new Float32Array((n + 1) * 4);
          for (let i = 0; i <= n; i++) {
            closed[i * 4] = ring[(i % n) * 2]!;
            closed[i * 4 + 1] = ring[(i % n) * 2 + 1]!;
          }
          lines.push(closed);
        }
      }
      triangles = concat(
        lines.map((line) => {
          const constant = new Float32Array(line);
          for (let i = 2; i < constant.length; i += 4) constant[i] = 1;
          return strokeTriangles(constant, radius, tolerance);
        }),
      );
      this.triangles.set(key, triangles, triangles.byteLength);
    }
    return triangles;
  }

  /**
   * One vertex buffer for a run of strokes drawn together. `key` names the run (its records,
   * level, beat and colours); `parts` are asked for only when the run is not cached.
   */
  strokeRun(key: string, parts: () => readonly RunPart[]): StrokeBatch {
    let batch = this.cache.get(key) as StrokeBatch | undefined;
    if (!batch) {
      batch = new StrokeBatch(this.gl, parts());
      this.cache.set(key, batch, batch.bytes);
    }
    return batch;
  }

  /** A short name for a record, stable while the record lives. */
  nameOf(record: object): number {
    return this.serial(record);
  }

  shape(shape: Shape): TriangleMesh {
    const key = `f${this.serial(shape)}`;
    let mesh = this.cache.get(key) as TriangleMesh | undefined;
    if (!mesh) {
      mesh = new TriangleMesh(this.gl, ringFans(shape.rings));
      this.cache.set(key, mesh, mesh.bytes);
    }
    return mesh;
  }

  dabs(stroke: Stroke, beat: number | null): DabMesh {
    const key = `d${this.serial(stroke)}:${beat ?? ''}`;
    let mesh = this.cache.get(key) as DabMesh | undefined;
    if (!mesh) {
      const brush = stroke.style.brush!;
      const dabs = walkDabs(this.boiled(stroke, beat), stroke.pen, stroke.style.widthScale ?? 1, brush.def, brush.seed);
      mesh = new DabMesh(this.gl, this.corners, dabs);
      this.cache.set(key, mesh, mesh.bytes);
    }
    return mesh;
  }

  dispose(): void {
    this.cache.clear();
    this.triangles.clear();
    this.gl.deleteBuffer(this.corners);
  }
}
