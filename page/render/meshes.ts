// Stroke, shape and dab geometry on the GPU, built once per element version and level of
// detail and kept in a byte-budgeted least-recently-used cache.
import { boilPoints } from '../geometry/boil';
import { EDGE_STRIDE, ringEdges, ringFans } from '../geometry/shapeFan';
import { SHAPE_STRIDE, strokeMesh, type StrokeMesh } from '../geometry/strokeMesh';
import type { Shape, Stroke } from '../model/types';
import { DAB_STRIDE, walkDabs } from './dabs';
import { TriangleMesh, VertexArray } from './gl';
import { LruCache } from './lru';

export const GEOMETRY_BUDGET = 96 * 1024 * 1024;
export const TRIANGLE_BUDGET = 64 * 1024 * 1024;

/** One mesh holding all of `parts`. */
function joinMeshes(parts: readonly StrokeMesh[]): StrokeMesh {
  if (parts.length === 1) return parts[0]!;
  const positions = new Float32Array(parts.reduce((n, p) => n + p.positions.length, 0));
  const shapes = new Float32Array((positions.length / 2) * SHAPE_STRIDE);
  const indices = new Uint32Array(parts.reduce((n, p) => n + p.indices.length, 0));
  let vertices = 0;
  let at = 0;
  for (const part of parts) {
    positions.set(part.positions, vertices * 2);
    shapes.set(part.shapes, vertices * SHAPE_STRIDE);
    for (const v of part.indices) indices[at++] = v + vertices;
    vertices += part.positions.length / 2;
  }
  return { positions, shapes, indices };
}

/** One stroke of a run: its mesh and its premultiplied colour. */
export interface RunPart {
  readonly mesh: StrokeMesh;
  readonly colour: readonly number[];
}

/** Bytes a vertex of a run takes: x, y, its piece's six shape values, colour (4 bytes), place in the run. */
const RUN_STRIDE = 40;

/** Memory a run is built in before it goes to the GPU, kept between runs up to this size. */
const KEPT_RUN_BYTES = 8 * 1024 * 1024;

/**
 * Where runs are put together: frames that make new runs (each frame of an export, a redraw of
 * a changed place) would otherwise have fresh memory zeroed and faulted in for every run.
 */
class RunScratch {
  private kept = new ArrayBuffer(0);

  /** At least `bytes` of memory, overwritten by the next run. */
  take(bytes: number): ArrayBuffer {
    if (bytes <= this.kept.byteLength) return this.kept;
    const grown = Math.max(bytes, this.kept.byteLength * 2);
    if (grown > KEPT_RUN_BYTES) return new ArrayBuffer(bytes);
    this.kept = new ArrayBuffer(grown);
    return this.kept;
  }
}

const vertexScratch = new RunScratch();
const littleEndian = new Uint8Array(new Uint32Array([1]).buffer)[0] === 1;
const cornerScratch = new RunScratch();

/**
 * Strokes drawn in one indexed call; each quad's two triangles share its corners. A see-through
 * stroke is drawn on its own, twice (`seeThrough` lists them with their index ranges).
 */
export class StrokeBatch extends VertexArray {
  readonly count: number;
  readonly strokes: number;
  readonly bytes: number;
  /** Where each stroke's corners start in the index buffer, and one past the last stroke's. */
  readonly starts: Uint32Array;
  /** The strokes whose colour is not opaque, by place in the run. */
  readonly seeThrough: readonly number[];
  readonly indexType: number;
  readonly indexSize: number;
  private readonly indexBuffer: WebGLBuffer;

  constructor(
    gl: WebGL2RenderingContext,
    parts: readonly RunPart[],
  ) {
    super(gl);
    let vertices = 0;
    let corners = 0;
    for (const part of parts) {
      vertices += part.mesh.positions.length / 2;
      corners += part.mesh.indices.length;
    }
    const data = vertexScratch.take(vertices * RUN_STRIDE);
    const floats = new Float32Array(data, 0, (vertices * RUN_STRIDE) / 4);
    const words = new Uint32Array(data, 0, (vertices * RUN_STRIDE) / 4);
    const indices =
      vertices <= 65536 ? new Uint16Array(cornerScratch.take(corners * 2), 0, corners) : new Uint32Array(cornerScratch.take(corners * 4), 0, corners);
    const starts = new Uint32Array(parts.length + 1);
    const seeThrough: number[] = [];
    let v = 0;
    let at = 0;
    parts.forEach((part, layer) => {
      const [r, g, b, a] = part.colour.map((c) => Math.round(Math.max(0, Math.min(1, c)) * 255)) as [number, number, number, number];
      if (a < 255) seeThrough.push(layer);
      // The colour's four bytes in memory order, written as one word.
      const colour = (littleEndian ? (a << 24) | (b << 16) | (g << 8) | r : (r << 24) | (g << 16) | (b << 8) | a) >>> 0;
      const base = v;
      const p = part.mesh.positions;
      const e = part.mesh.shapes;
      for (let i = 0, k = 0; i < p.length; i += 2, k += SHAPE_STRIDE, v++) {
        const o = v * 10;
        floats[o] = p[i]!;
        floats[o + 1] = p[i + 1]!;
        floats[o + 2] = e[k]!;
        floats[o + 3] = e[k + 1]!;
        floats[o + 4] = e[k + 2]!;
        floats[o + 5] = e[k + 3]!;
        floats[o + 6] = e[k + 4]!;
        floats[o + 7] = e[k + 5]!;
        words[o + 8] = colour;
        floats[o + 9] = layer;
      }
      starts[layer] = at;
      const corners = part.mesh.indices;
      for (let i = 0; i < corners.length; i++) indices[at++] = corners[i]! + base;
    });
    starts[parts.length] = at;
    this.indexBuffer = gl.createBuffer();
    this.indexType = indices instanceof Uint16Array ? gl.UNSIGNED_SHORT : gl.UNSIGNED_INT;
    this.indexSize = indices.BYTES_PER_ELEMENT;
    gl.bindVertexArray(this.vao);
    gl.bindBuffer(gl.ARRAY_BUFFER, this.buffer);
    gl.bufferData(gl.ARRAY_BUFFER, floats, gl.STATIC_DRAW);
    gl.bindBuffer(gl.ELEMENT_ARRAY_BUFFER, this.indexBuffer);
    gl.bufferData(gl.ELEMENT_ARRAY_BUFFER, indices, gl.STATIC_DRAW);
    gl.enableVertexAttribArray(0);
    gl.vertexAttribPointer(0, 2, gl.FLOAT, false, RUN_STRIDE, 0);
    gl.enableVertexAttribArray(1);
    gl.vertexAttribPointer(1, 4, gl.FLOAT, false, RUN_STRIDE, 8);
    gl.enableVertexAttribArray(4);
    gl.vertexAttribPointer(4, 2, gl.FLOAT, false, RUN_STRIDE, 24);
    gl.enableVertexAttribArray(2);
    gl.vertexAttribPointer(2, 4, gl.UNSIGNED_BYTE, true, RUN_STRIDE, 32);
    gl.enableVertexAttribArray(3);
    gl.vertexAttribPointer(3, 1, gl.FLOAT, false, RUN_STRIDE, 36);
    gl.bindVertexArray(null);
    this.count = corners;
    this.strokes = parts.length;
    this.starts = starts;
    this.seeThrough = seeThrough;
    this.bytes = floats.byteLength + indices.byteLength;
  }

  /** Draws strokes [from, to) of the run. */
  drawStrokes(from: number, to: number): void {
    const first = this.starts[from]!;
    const count = this.starts[to]! - first;
    if (count <= 0) return;
    this.gl.bindVertexArray(this.vao);
    this.gl.drawElements(this.gl.TRIANGLES, count, this.indexType, first * this.indexSize);
  }

  override dispose(): void {
    super.dispose();
    this.gl.deleteBuffer(this.indexBuffer);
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

/** A filled shape: its rings' fans for the even-odd stencil, and a strip across each edge for smoothing it. */
export class ShapeMesh extends VertexArray {
  readonly fans: TriangleMesh;
  readonly count: number;
  readonly bytes: number;

  constructor(gl: WebGL2RenderingContext, rings: readonly Float32Array[]) {
    super(gl);
    this.fans = new TriangleMesh(gl, ringFans(rings));
    const strips = ringEdges(rings);
    gl.bindVertexArray(this.vao);
    gl.bindBuffer(gl.ARRAY_BUFFER, this.buffer);
    gl.bufferData(gl.ARRAY_BUFFER, strips, gl.STATIC_DRAW);
    gl.enableVertexAttribArray(0);
    gl.vertexAttribPointer(0, 2, gl.FLOAT, false, EDGE_STRIDE * 4, 0);
    gl.enableVertexAttribArray(1);
    gl.vertexAttribPointer(1, 2, gl.FLOAT, false, EDGE_STRIDE * 4, 8);
    gl.enableVertexAttribArray(2);
    gl.vertexAttribPointer(2, 1, gl.FLOAT, false, EDGE_STRIDE * 4, 16);
    gl.bindVertexArray(null);
    this.count = strips.length / EDGE_STRIDE;
    this.bytes = this.fans.bytes + strips.byteLength;
  }

  /** The strips across the edges. */
  drawEdges(): void {
    if (this.count === 0) return;
    this.gl.bindVertexArray(this.vao);
    this.gl.drawArrays(this.gl.TRIANGLES, 0, this.count);
  }

  override dispose(): void {
    super.dispose();
    this.fans.dispose();
  }
}

type Mesh = ShapeMesh | DabMesh | StrokeBatch;

/** How finely a curve must be cut at `scale` device pixels per unit: a quarter pixel, by powers of two. */
export function detailLevel(scale: number): number {
  if (!(scale > 0) || !Number.isFinite(scale)) return 0;
  return Math.max(-12, Math.min(12, Math.round(Math.log2(scale))));
}

/**
 * The fringe for smoothing edges at a level. A smoothed edge spreads half a device pixel out, and
 * a level stands for scales from 0.71 to 1.41 device pixels a unit: three quarters of a unit
 * reach 0.53 to 1.06 device pixels, past that half pixel with no pixel to spare. A placement
 * that squashes (by `squash` half steps of two, see `squashSteps`) has that many times fewer
 * pixels a unit across some edges, and the fringe grows by as much.
 */
function fringeAt(level: number, squash: number): number {
  return (0.75 * 2 ** (squash / 2)) / 2 ** level;
}

export class MeshCache {
  private readonly cache: LruCache<string, Mesh>;
  /** Stroke meshes on the CPU side, so a run rebuilt after one stroke changed re-cuts only that one. */
  private readonly cpuMeshes: LruCache<string, StrokeMesh>;
  private readonly serials = new WeakMap<object, number>();
  private nextSerial = 1;
  private readonly corners: WebGLBuffer;

  constructor(
    private readonly gl: WebGL2RenderingContext,
    budget = GEOMETRY_BUDGET,
  ) {
    this.cache = new LruCache(budget, (mesh) => mesh.dispose());
    this.cpuMeshes = new LruCache(TRIANGLE_BUDGET, () => undefined);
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

  /**
   * The stroke's mesh; `beat` is null when the stroke does not boil in this frame, `squash` how
   * much its placement squashes (0 when it keeps shapes).
   */
  strokeMesh(stroke: Stroke, level: number, beat: number | null, squash = 0): StrokeMesh {
    const key = `s${this.serial(stroke)}:${level}:${squash}:${beat ?? ''}`;
    let mesh = this.cpuMeshes.get(key);
    if (!mesh) {
      const tolerance = 0.25 / 2 ** level;
      mesh = strokeMesh(this.boiled(stroke, beat), (stroke.style.widthScale ?? 1) / 2, tolerance, fringeAt(level, squash));
      this.cpuMeshes.set(key, mesh, mesh.positions.byteLength + mesh.shapes.byteLength + mesh.indices.byteLength);
    }
    return mesh;
  }

  /** The stroke's centre line (or a shape's rings) one device pixel wide: the outline view. */
  outlineMesh(record: Stroke | Shape, level: number, beat: number | null, squash = 0): StrokeMesh {
    const key = `o${this.serial(record)}:${level}:${squash}:${beat ?? ''}`;
    let mesh = this.cpuMeshes.get(key);
    if (!mesh) {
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
      mesh = joinMeshes(
        lines.map((line) => {
          const constant = new Float32Array(line);
          for (let i = 2; i < constant.length; i += 4) constant[i] = 1;
          return strokeMesh(constant, radius, tolerance, fringeAt(level, squash));
        }),
      );
      this.cpuMeshes.set(key, mesh, mesh.positions.byteLength + mesh.shapes.byteLength + mesh.indices.byteLength);
    }
    return mesh;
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

  shape(shape: Shape): ShapeMesh {
    const key = `f${this.serial(shape)}`;
    let mesh = this.cache.get(key) as ShapeMesh | undefined;
    if (!mesh) {
      mesh = new ShapeMesh(this.gl, shape.rings);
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
    this.cpuMeshes.clear();
    this.gl.deleteBuffer(this.corners);
  }
}
