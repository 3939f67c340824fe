// Offscreen surfaces of the canvas's size: each a texture drawn straight into, all sharing one
// depth and stencil buffer, made when the first fill or see-through stroke needs it. Edges are
// smoothed by the shaders, so nothing is multisampled and nothing needs resolving: a surface's
// texture is its finished picture. The stencil serves even-odd fills and painting a see-through
// stroke once; the depth gives each see-through stroke of a run a layer of its own, nearer than
// every one before, so it paints a pixel once however its pieces overlap.

function makeTexture(gl: WebGL2RenderingContext, width: number, height: number): WebGLTexture {
  const texture = gl.createTexture();
  gl.bindTexture(gl.TEXTURE_2D, texture);
  gl.texStorage2D(gl.TEXTURE_2D, 1, gl.RGBA8, width, height);
  gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.LINEAR);
  gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.LINEAR);
  gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE);
  gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE);
  return texture;
}

/** Stroke layers between depth clears; each holds COVERAGE_LEVELS depths of 24 bits. */
const DEPTH_LAYERS = 1 << 16;
/** Depths within a stroke's layer: the fragment of more coverage is nearer and wins. */
export const COVERAGE_LEVELS = 64;
/** Stencil bits of the once-only marks of see-through strokes; the two above serve fills. */
export const MARK_BITS = 0x3f;

/**
 * The depth and stencil buffer of one size. Strokes only ever need to lie nearer than all
 * drawn before, on whatever surface, so the depth is never cleared but when its layers run
 * out. The stencil is left zero by every fill; once-only marks cycle through their values
 * and clear it when they wrap.
 */
export class DepthStencil {
  readonly renderbuffer: WebGLRenderbuffer;
  private layers = 0;
  private mark = 0;

  constructor(
    private readonly gl: WebGL2RenderingContext,
    readonly width: number,
    readonly height: number,
  ) {
    this.renderbuffer = gl.createRenderbuffer();
    gl.bindRenderbuffer(gl.RENDERBUFFER, this.renderbuffer);
    gl.renderbufferStorage(gl.RENDERBUFFER, gl.DEPTH24_STENCIL8, width, height);
    this.clear(gl.DEPTH_BUFFER_BIT | gl.STENCIL_BUFFER_BIT, true);
  }

  get bytes(): number {
    return this.width * this.height * 4;
  }

  /** Clears the whole buffer: values left outside a scissor box would hide what is drawn there later. */
  private clear(bits: number, bound = false): void {
    const gl = this.gl;
    const scissored = gl.isEnabled(gl.SCISSOR_TEST);
    gl.disable(gl.SCISSOR_TEST);
    let framebuffer: WebGLFramebuffer | null = null;
    if (bound) {
      // Not yet on any surface: a framebuffer of its own for the clear.
      framebuffer = gl.createFramebuffer();
      gl.bindFramebuffer(gl.FRAMEBUFFER, framebuffer);
      gl.framebufferRenderbuffer(gl.FRAMEBUFFER, gl.DEPTH_STENCIL_ATTACHMENT, gl.RENDERBUFFER, this.renderbuffer);
    }
    gl.depthMask(true);
    gl.clearDepth(1);
    gl.stencilMask(0xff);
    gl.clearStencil(0);
    gl.clear(bits);
    if (framebuffer) gl.deleteFramebuffer(framebuffer);
    if (scissored) gl.enable(gl.SCISSOR_TEST);
  }

  /**
   * Depths for the next `count` strokes: the first at `base` (window depth), each later one
   * `step` nearer; the bound surface must be one of this buffer's.
   */
  reserveLayers(count: number): { base: number; step: number } {
    const n = Math.min(count, DEPTH_LAYERS);
    if (this.layers + n > DEPTH_LAYERS) {
      this.clear(this.gl.DEPTH_BUFFER_BIT);
      this.layers = 0;
    }
    const step = 1 / DEPTH_LAYERS;
    const base = 1 - (this.layers + 1) * step;
    this.layers += n;
    return { base, step };
  }

  /** A stencil value no pixel holds yet, for painting one stroke once; the bound surface must be one of this buffer's. */
  nextMark(): number {
    if (this.mark >= MARK_BITS) {
      this.clear(this.gl.STENCIL_BUFFER_BIT);
      this.mark = 0;
    }
    return ++this.mark;
  }

  dispose(): void {
    this.gl.deleteRenderbuffer(this.renderbuffer);
  }
}

export class Surface {
  readonly texture: WebGLTexture;
  readonly framebuffer: WebGLFramebuffer;
  private depthStencil: DepthStencil | null = null;

  constructor(
    protected readonly gl: WebGL2RenderingContext,
    readonly width: number,
    readonly height: number,
    /** The pool's depth and stencil buffer, made on first use. */
    private readonly sharedDepth: () => DepthStencil,
  ) {
    this.texture = makeTexture(gl, width, height);
    this.framebuffer = gl.createFramebuffer();
    gl.bindFramebuffer(gl.FRAMEBUFFER, this.framebuffer);
    gl.framebufferTexture2D(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.TEXTURE_2D, this.texture, 0);
  }

  /** The depth and stencil buffer, attached to this surface from now on; leaves the surface bound. */
  attachDepth(): DepthStencil {
    if (!this.depthStencil) {
      this.depthStencil = this.sharedDepth();
      this.gl.bindFramebuffer(this.gl.FRAMEBUFFER, this.framebuffer);
      this.gl.framebufferRenderbuffer(this.gl.FRAMEBUFFER, this.gl.DEPTH_STENCIL_ATTACHMENT, this.gl.RENDERBUFFER, this.depthStencil.renderbuffer);
    }
    this.bind();
    return this.depthStencil;
  }

  get bytes(): number {
    return this.width * this.height * 4;
  }

  bind(): void {
    this.gl.bindFramebuffer(this.gl.FRAMEBUFFER, this.framebuffer);
    this.gl.viewport(0, 0, this.width, this.height);
  }

  /** Clears the whole surface to transparent. */
  clear(): void {
    this.clearTo([0, 0, 0, 0]);
  }

  /** Clears the whole surface to one premultiplied colour. */
  clearTo(rgba: readonly number[]): void {
    const gl = this.gl;
    gl.disable(gl.SCISSOR_TEST);
    this.bind();
    gl.clearColor(rgba[0] ?? 0, rgba[1] ?? 0, rgba[2] ?? 0, rgba[3] ?? 0);
    gl.clear(gl.COLOR_BUFFER_BIT);
  }

  /** Clears to transparent within the scissor box when one is set. */
  clearHere(): void {
    const gl = this.gl;
    this.bind();
    gl.clearColor(0, 0, 0, 0);
    gl.clear(gl.COLOR_BUFFER_BIT);
  }

  dispose(): void {
    this.gl.deleteFramebuffer(this.framebuffer);
    this.gl.deleteTexture(this.texture);
  }
}

/** Surfaces of the canvas's size, lent out while a frame draws and reused across frames. */
export class TargetPool {
  private depth: DepthStencil | null = null;
  private free: Surface[] = [];
  private lent = new Set<Surface>();
  private readonly sharedDepth = () => (this.depth ??= new DepthStencil(this.gl, this.width, this.height));

  constructor(
    private readonly gl: WebGL2RenderingContext,
    readonly width: number,
    readonly height: number,
  ) {}

  /** GPU bytes of the depth and stencil buffer, once made. */
  get depthBytes(): number {
    return this.depth?.bytes ?? 0;
  }

  /** A surface that outlives this lending (a kept layer's); the caller disposes of it. */
  make(): Surface {
    return new Surface(this.gl, this.width, this.height, this.sharedDepth);
  }

  /** A surface, cleared within the scissor box when one is set, else whole. */
  take(): Surface {
    const target = this.free.pop() ?? this.make();
    this.lent.add(target);
    target.clearHere();
    return target;
  }

  give(target: Surface): void {
    if (!this.lent.delete(target)) return;
    this.free.push(target);
  }

  dispose(): void {
    for (const t of [...this.free, ...this.lent]) t.dispose();
    this.free = [];
    this.lent.clear();
    this.depth?.dispose();
    this.depth = null;
  }
}
