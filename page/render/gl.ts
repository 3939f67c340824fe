// Small owners of WebGL2 objects: compiled programs with their uniform locations, and the
// unit quads every pass draws with.
import type { Matrix } from '../model/matrix';

export class Program {
  readonly handle: WebGLProgram;
  private readonly locations = new Map<string, WebGLUniformLocation | null>();

  constructor(
    private readonly gl: WebGL2RenderingContext,
    vertex: string,
    fragment: string,
    attributes: readonly string[],
  ) {
    const program = gl.createProgram();
    const vs = compile(gl, gl.VERTEX_SHADER, vertex);
    const fs = compile(gl, gl.FRAGMENT_SHADER, fragment);
    gl.attachShader(program, vs);
    gl.attachShader(program, fs);
    attributes.forEach((name, index) => gl.bindAttribLocation(program, index, name));
    gl.linkProgram(program);
    gl.deleteShader(vs);
    gl.deleteShader(fs);
    if (!gl.getProgramParameter(program, gl.LINK_STATUS) && !gl.isContextLost()) {
      const log = gl.getProgramInfoLog(program);
      gl.deleteProgram(program);
      throw new Error(`shader program failed to link: ${log}`);
    }
    this.handle = program;
  }

  use(): this {
    this.gl.useProgram(this.handle);
    return this;
  }

  private at(name: string): WebGLUniformLocation | null {
    let location = this.locations.get(name);
    if (location === undefined) {
      location = this.gl.getUniformLocation(this.handle, name);
      this.locations.set(name, location);
    }
    return location;
  }

  float(name: string, v: number): this {
    this.gl.uniform1f(this.at(name), v);
    return this;
  }

  int(name: string, v: number): this {
    this.gl.uniform1i(this.at(name), v);
    return this;
  }

  vec2(name: string, x: number, y: number): this {
    this.gl.uniform2f(this.at(name), x, y);
    return this;
  }

  vec3(name: string, x: number, y: number, z: number): this {
    this.gl.uniform3f(this.at(name), x, y, z);
    return this;
  }

  vec4(name: string, v: readonly number[]): this {
    this.gl.uniform4f(this.at(name), v[0] ?? 0, v[1] ?? 0, v[2] ?? 0, v[3] ?? 0);
    return this;
  }

  matrix(name: string, m: Matrix): this {
    // column-major 3×3 of the affine transform
    this.gl.uniformMatrix3fv(this.at(name), false, [m.a, m.b, 0, m.c, m.d, 0, m.tx, m.ty, 1]);
    return this;
  }

  dispose(): void {
    this.gl.deleteProgram(this.handle);
  }
}

function compile(gl: WebGL2RenderingContext, kind: number, source: string): WebGLShader {
  const shader = gl.createShader(kind);
  if (!shader) throw new Error('the graphics context could not make a shader');
  gl.shaderSource(shader, source);
  gl.compileShader(shader);
  if (!gl.getShaderParameter(shader, gl.COMPILE_STATUS) && !gl.isContextLost()) {
    const log = gl.getShaderInfoLog(shader);
    gl.deleteShader(shader);
    throw new Error(`shader failed to compile: ${log}`);
  }
  return shader;
}

/** A vertex array and the one buffer it owns; the meshes below fill them and say how to draw. */
export class VertexArray {
  readonly vao: WebGLVertexArrayObject;
  protected readonly buffer: WebGLBuffer;

  constructor(protected readonly gl: WebGL2RenderingContext) {
    this.vao = gl.createVertexArray();
    this.buffer = gl.createBuffer();
  }

  dispose(): void {
    this.gl.deleteVertexArray(this.vao);
    this.gl.deleteBuffer(this.buffer);
  }
}

/** A vertex array over one buffer of x, y pairs at attribute 0. */
export class QuadArray extends VertexArray {

  constructor(
    gl: WebGL2RenderingContext,
    corners: readonly number[],
  ) {
    super(gl);
    gl.bindVertexArray(this.vao);
    gl.bindBuffer(gl.ARRAY_BUFFER, this.buffer);
    gl.bufferData(gl.ARRAY_BUFFER, new Float32Array(corners), gl.STATIC_DRAW);
    gl.enableVertexAttribArray(0);
    gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 0, 0);
    gl.bindVertexArray(null);
  }

  draw(): void {
    this.gl.bindVertexArray(this.vao);
    this.gl.drawArrays(this.gl.TRIANGLE_STRIP, 0, 4);
  }
}

/** A mesh of x, y triangles at attribute 0, owned by a cache. */
export class TriangleMesh extends VertexArray {
  readonly count: number;
  readonly bytes: number;

  constructor(
    gl: WebGL2RenderingContext,
    triangles: Float32Array,
  ) {
    super(gl);
    gl.bindVertexArray(this.vao);
    gl.bindBuffer(gl.ARRAY_BUFFER, this.buffer);
    gl.bufferData(gl.ARRAY_BUFFER, triangles, gl.STATIC_DRAW);
    gl.enableVertexAttribArray(0);
    gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 0, 0);
    gl.bindVertexArray(null);
    this.count = triangles.length / 2;
    this.bytes = triangles.byteLength;
  }

  draw(): void {
    if (this.count === 0) return;
    this.gl.bindVertexArray(this.vao);
    this.gl.drawArrays(this.gl.TRIANGLES, 0, this.count);
  }
}
