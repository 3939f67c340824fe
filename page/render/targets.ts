// Offscreen surfaces. A drawing target is multisampled with a stencil (for even-odd fills) and a
// depth buffer (for painting each pixel of a stroke once) and resolves into a texture that later passes read;
// a plain target is only a texture to draw into.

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

export class PlainTarget {
  readonly texture: WebGLTexture;
  readonly framebuffer: WebGLFramebuffer;

  constructor(
    protected readonly gl: WebGL2RenderingContext,
    readonly width: number,
    readonly height: number,
  ) {
    this.texture = makeTexture(gl, width, height);
    this.framebuffer = gl.createFramebuffer();
    gl.bindFramebuffer(gl.FRAMEBUFFER, this.framebuffer);
    gl.framebufferTexture2D(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.TEXTURE_2D, this.texture, 0);
  }

  get bytes(): number {
    return this.width * this.height * 4;
  }

  bind(): void {
    this.gl.bindFramebuffer(this.gl.FRAMEBUFFER, this.framebuffer);
    this.gl.viewport(0, 0, this.width, this.height);
  }

  clear(): void {
    this.gl.disable(this.gl.SCISSOR_TEST);
    this.clearHere();
  }

  /** Clears the whole surface to one premultiplied colour. */
  clearTo(rgba: readonly number[]): void {
    const gl = this.gl;
    gl.disable(gl.SCISSOR_TEST);
    this.bind();
    gl.clearColor(rgba[0] ?? 0, rgba[1] ?? 0, rgba[2] ?? 0, rgba[3] ?? 0);
    gl.clear(gl.COLOR_BUFFER_BIT);
  }

  /** The framebuffer that holds the finished picture, for reading or showing. */
  finishedFramebuffer(): WebGLFramebuffer {
    return this.framebuffer;
  }

  /** Clears to transparent within the scissor box when one is set. */
  clearHere(): void {
    const gl = this.gl;
    this.bind();
    gl.clearColor(0, 0, 0, 0);
    gl.clear(gl.COLOR_BUFFER_BIT);
  }

  /** The texture as later passes read it; a plain target is always up to date. */
  resolved(): WebGLTexture {
    return this.texture;
  }

  dispose(): void {
    this.gl.deleteFramebuffer(this.framebuffer);
    this.gl.deleteTexture(this.texture);
  }
}

/** Distinct stroke depths between depth clears, well inside 24 bits of precision. */
const DEPTH_LAYERS = 1 << 20;

export class DrawTarget extends PlainTarget {
  private readonly drawFramebuffer: WebGLFramebuffer;
  private readonly colour: WebGLRenderbuffer;
  private readonly stencil: WebGLRenderbuffer;
  /** Depth layers handed out since the last clear: one per stroke, nearer each time. */
  private layers = 0;

  constructor(gl: WebGL2RenderingContext, width: number, height: number, readonly samples: number) {
    super(gl, width, height);
    this.colour = gl.createRenderbuffer();
    gl.bindRenderbuffer(gl.RENDERBUFFER, this.colour);
    gl.renderbufferStorageMultisample(gl.RENDERBUFFER, samples, gl.RGBA8, width, height);
    this.stencil = gl.createRenderbuffer();
    gl.bindRenderbuffer(gl.RENDERBUFFER, this.stencil);
    gl.renderbufferStorageMultisample(gl.RENDERBUFFER, samples, gl.DEPTH24_STENCIL8, width, height);
    this.drawFramebuffer = gl.createFramebuffer();
    gl.bindFramebuffer(gl.FRAMEBUFFER, this.drawFramebuffer);
    gl.framebufferRenderbuffer(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.RENDERBUFFER, this.colour);
    gl.framebufferRenderbuffer(gl.FRAMEBUFFER, gl.DEPTH_STENCIL_ATTACHMENT, gl.RENDERBUFFER, this.stencil);
  }

  override get bytes(): number {
    return this.width * this.height * (4 + 8 * Math.max(1, this.samples));
  }

  override bind(): void {
    this.gl.bindFramebuffer(this.gl.FRAMEBUFFER, this.drawFramebuffer);
    this.gl.viewport(0, 0, this.width, this.height);
  }

  override clearTo(rgba: readonly number[]): void {
    this.gl.disable(this.gl.SCISSOR_TEST);
    this.clearAll(rgba);
  }

  override finishedFramebuffer(): WebGLFramebuffer {
    return this.resolvedFramebuffer();
  }

  override clear(): void {
    this.clearTo([0, 0, 0, 0]);
  }

  /** Clears colour, depth and stencil within the scissor box when one is set. */
  override clearHere(): void {
    this.clearAll([0, 0, 0, 0]);
  }

  /**
   * Clears colour, depth and stencil within the scissor box and keeps what lies outside it:
   * strokes drawn next still take depths nearer than any left there.
   */
  clearWithin(): void {
    this.clearAll([0, 0, 0, 0], false);
  }

  /** Sets the stencil's `bits` to `value` within the scissor box; colour and depth stay. */
  markWithin(bits: number, value: number): void {
    const gl = this.gl;
    this.bind();
    gl.stencilMask(bits);
    gl.clearStencil(value);
    gl.clear(gl.STENCIL_BUFFER_BIT);
    gl.stencilMask(0xff);
  }

  private clearAll(rgba: readonly number[], restart = true): void {
    const gl = this.gl;
    this.bind();
    gl.clearColor(rgba[0] ?? 0, rgba[1] ?? 0, rgba[2] ?? 0, rgba[3] ?? 0);
    gl.stencilMask(0xff);
    gl.clearStencil(0);
    gl.depthMask(true);
    gl.clearDepth(1);
    gl.clear(gl.COLOR_BUFFER_BIT | gl.DEPTH_BUFFER_BIT | gl.STENCIL_BUFFER_BIT);
    if (restart) this.layers = 0;
  }

  /**
   * Depths for the next `count` strokes: the first at `base`, each later one `step` nearer. With
   * a "less than" test a stroke's own overlapping triangles pass once per pixel while it still
   * covers everything drawn earlier. 24-bit depth holds a million layers; a wrap clears it.
   */
  reserveLayers(count: number): { base: number; step: number } {
    const n = Math.min(count, DEPTH_LAYERS);
    if (this.layers + n > DEPTH_LAYERS) {
      // All of it: depths left near outside a scissor box would hide what is drawn there later.
      const gl = this.gl;
      const scissored = gl.isEnabled(gl.SCISSOR_TEST);
      gl.disable(gl.SCISSOR_TEST);
      gl.depthMask(true);
      gl.clearDepth(1);
      gl.clear(gl.DEPTH_BUFFER_BIT);
      if (scissored) gl.enable(gl.SCISSOR_TEST);
      this.layers = 0;
    }
    const step = 2 / DEPTH_LAYERS;
    const base = 1 - (this.layers + 1) * step;
    this.layers += n;
    return { base, step };
  }

  /** Resolves the samples into the texture; within the scissor box when one is set. */
  override resolved(): WebGLTexture {
    this.resolveInto(this.framebuffer);
    return this.texture;
  }

  /** Resolves the samples into another surface's framebuffer of this size; within the scissor box when one is set. */
  resolveInto(framebuffer: WebGLFramebuffer): void {
    const gl = this.gl;
    gl.bindFramebuffer(gl.READ_FRAMEBUFFER, this.drawFramebuffer);
    gl.bindFramebuffer(gl.DRAW_FRAMEBUFFER, framebuffer);
    gl.blitFramebuffer(0, 0, this.width, this.height, 0, 0, this.width, this.height, gl.COLOR_BUFFER_BIT, gl.NEAREST);
    gl.bindFramebuffer(gl.READ_FRAMEBUFFER, null);
    gl.bindFramebuffer(gl.DRAW_FRAMEBUFFER, null);
  }

  /** Resolves, then leaves the resolved texture's framebuffer bound for reading. */
  resolvedFramebuffer(): WebGLFramebuffer {
    this.resolved();
    return this.framebuffer;
  }

  override dispose(): void {
    super.dispose();
    this.gl.deleteFramebuffer(this.drawFramebuffer);
    this.gl.deleteRenderbuffer(this.colour);
    this.gl.deleteRenderbuffer(this.stencil);
  }
}

/** Surfaces of the canvas's size, lent out while a frame draws and reused across frames. */
export class TargetPool {
  private freeDraw: DrawTarget[] = [];
  private freePlain: PlainTarget[] = [];
  private lent = new Set<PlainTarget>();

  constructor(
    private readonly gl: WebGL2RenderingContext,
    readonly width: number,
    readonly height: number,
    readonly samples: number,
  ) {}

  /** A drawing surface, cleared within the scissor box when one is set, else whole. */
  draw(): DrawTarget {
    const target = this.freeDraw.pop() ?? new DrawTarget(this.gl, this.width, this.height, this.samples);
    this.lent.add(target);
    target.clearHere();
    return target;
  }

  /** A plain surface, cleared within the scissor box when one is set, else whole. */
  plain(): PlainTarget {
    const target = this.freePlain.pop() ?? new PlainTarget(this.gl, this.width, this.height);
    this.lent.add(target);
    target.clearHere();
    return target;
  }

  give(target: PlainTarget): void {
    if (!this.lent.delete(target)) return;
    if (target instanceof DrawTarget) this.freeDraw.push(target);
    else this.freePlain.push(target);
  }

  dispose(): void {
    for (const t of [...this.freeDraw, ...this.freePlain, ...this.lent]) t.dispose();
    this.freeDraw = [];
    this.freePlain = [];
    this.lent.clear();
  }
}
