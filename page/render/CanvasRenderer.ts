// The GPU renderer of a frame on one canvas. It draws into an offscreen surface with an alpha
// channel, shows that on the canvas, and reads it back as straight RGBA on request.
// Each layer's drawing is kept between frames, so a frame redraws only the layers that changed;
// while the view moves, the last full frame is carried to the new view instead of redrawn.
// When the graphics context is lost it draws nothing and reads nothing until the context comes
// back; then it rebuilds its GPU objects and asks its owner, through the redraw callback, for a
// fresh frame.
import type { Id, Picture } from '../model/types';
import { intersect, ndcMatrix, type Rect, unionRect } from './frameMaths';
import { Gpu } from './gpu';
import { LAYER_BUDGET } from './layerCache';
import { drawMovedFrame, type RestFrame } from './movedFrame';
import { FramePainter } from './painter';
import { paintsOnProcessor } from './painting';
import { PictureTextures } from './pictureTextures';
import type { RenderSpec } from './renderSpec';
import type { Surface } from './targets';
import { papers, tips } from './textures';

export type RenderCanvas = HTMLCanvasElement | OffscreenCanvas;

export interface RenderOptions {
  /** The view is moving (a pan or zoom under way) and nothing else changed since the last full frame. */
  readonly moving?: boolean;
  /** The layers worth keeping for later frames; the others draw straight onto the frame. All when absent. */
  readonly keep?: (layerId: Id) => boolean;
  /** false leaves the canvas as it was: the frame is only read back (exports). */
  readonly show?: boolean;
}

/** The box holding both; 'all' holds everything and null nothing. */
function joined(a: Rect | 'all' | null, b: Rect | 'all' | null): Rect | 'all' | null {
  if (a === 'all' || b === 'all') return 'all';
  if (!a || !b) return a ?? b;
  return unionRect(a, b);
}

export class CanvasRenderer {
  private readonly gl: WebGL2RenderingContext;
  private gpu: Gpu | null;
  private readonly pictures: PictureTextures;
  /** The surface full frames are put together on. */
  private frame: Surface | null = null;
  /** The last full frame: `frame`, or the surface of its only layer. */
  private shown: Surface | null = null;
  /** The frame made while the view moves, and whether it is the one on show. */
  private moved: Surface | null = null;
  /** A moved frame drawn straight onto the canvas, for `moved` to be drawn from when its pixels are asked for. */
  private movedFrom: { readonly spec: RenderSpec; readonly rest: RestFrame } | null = null;
  private showingMoved = false;
  /** The view the last full frame was drawn through. */
  private restView: RestFrame['toNdc'] | null = null;
  /** Whether the frame on show is opaque throughout: its premultiplied pixels are already straight. */
  private opaque = false;
  /**
   * Where the frame that `pixels` would read may differ from what `changedPixels` last read
   * into `readInto`: null nowhere, 'all' anywhere.
   */
  private unread: Rect | 'all' | null = 'all';
  private readInto: Uint8Array | null = null;
  /** Pictures that became ready since the start: a layer drawn before one did is out of date. */
  private ready = 0;
  private ratio = 1;
  private lost = false;
  private disposed = false;
  private readonly onLost = (event: Event) => {
    event.preventDefault(); // lets the context come back
    this.lost = true;
    this.unread = 'all';
    this.frame = this.shown = null;
    this.movedFrom = null;
    this.moved = null;
    this.restView = null;
    this.gpu = null; // its objects died with the context
    this.pictures.dropTextures(); // and so did the pictures' textures, which a restored context uploads anew
  };
  private readonly onRestored = () => {
    if (this.disposed) return;
    this.lost = false;
    this.gpu = new Gpu(this.gl, this.pictures, this.layerBudget);
    this.redraw();
  };

  constructor(
    private readonly canvas: RenderCanvas,
    private readonly redraw: () => void,
    /** GPU bytes the kept layers may take. */
    private readonly layerBudget = LAYER_BUDGET,
  ) {
    const gl = canvas.getContext('webgl2', {
      alpha: true,
      premultipliedAlpha: true,
      antialias: false,
      depth: false,
      stencil: false,
      // A view that paints on the processor paints the canvas from its display buffer, which
      // a frame reaches only once the next frame is drawn unless the drawing buffer is kept:
      // the screen stayed one change behind. Kept, the buffer just drawn is the one painted
      // (every frame covers the whole canvas anyway). A composited view swaps buffers, and
      // keeps doing so.
      preserveDrawingBuffer: paintsOnProcessor(),
    }) as WebGL2RenderingContext | null;
    if (!gl) throw new Error('WebGL2 is not available');
    this.gl = gl;
    this.pictures = new PictureTextures(gl, () => {
      this.ready++;
      if (!this.disposed) this.redraw();
    });
    this.gpu = new Gpu(gl, this.pictures, layerBudget);
    canvas.addEventListener('webglcontextlost', this.onLost);
    canvas.addEventListener('webglcontextrestored', this.onRestored);
  }

  get width(): number {
    return this.canvas.width;
  }

  get height(): number {
    return this.canvas.height;
  }

  /** GPU bytes held by the geometry, picture and layer caches. */
  get cachedBytes(): { geometry: number; textures: number; layers: number } {
    return { geometry: this.gpu?.meshes.bytes ?? 0, textures: this.pictures.bytes, layers: this.gpu?.layers.bytes ?? 0 };
  }

  resize(width: number, height: number, ratio: number): void {
    const r = ratio > 0 && Number.isFinite(ratio) ? ratio : 1;
    this.ratio = r;
    const w = Math.max(1, Math.round(width * r) || 1);
    const h = Math.max(1, Math.round(height * r) || 1);
    if (this.canvas.width !== w) this.canvas.width = w;
    if (this.canvas.height !== h) this.canvas.height = h;
  }

  /** Resolves when every given picture is decoded; one that cannot be is skipped. */
  prepare(pictures: Iterable<Picture>): Promise<void> {
    return this.pictures.prepare(pictures);
  }

  render(spec: RenderSpec, options: RenderOptions = {}): void {
    const gpu = this.gpu;
    if (this.disposed || this.lost || !gpu || this.gl.isContextLost()) return;
    const { width, height } = this.canvas;
    const pool = gpu.targets(width, height);
    this.gl.disable(this.gl.SCISSOR_TEST);
    // The frame surfaces are lent from the pool for good; a new size makes a new pool.
    const sized = (t: Surface | null) => !!t && t.width === width && t.height === height;
    if (options.moving && this.restView && sized(this.shown)) {
      this.unread = 'all';
      const rest = { texture: this.shown!.texture, framebuffer: this.shown!.framebuffer, toNdc: this.restView };
      this.showingMoved = true;
      this.opaque = spec.pasteboard[3] >= 1;
      if (options.show === false) {
        this.movedFrom = null;
        if (!sized(this.moved)) this.moved = pool.take();
        drawMovedFrame(gpu, this.moved!, spec, this.ratio, rest);
      } else {
        // Shown, it goes straight onto the canvas; the surface is drawn only if its pixels are asked for.
        this.movedFrom = { spec, rest };
        drawMovedFrame(gpu, { framebuffer: null, width, height }, spec, this.ratio, rest);
      }
      return;
    }
    this.movedFrom = null;
    if (!sized(this.frame)) this.frame = null;
    const frameSurface = () => (this.frame ??= pool.take());
    const generation = this.ready + tips.size + papers.size;
    const before = this.showingMoved ? null : this.shown;
    const painter = new FramePainter(gpu, spec, width, height, this.ratio, generation);
    this.shown = painter.paint(frameSurface, gpu.layers, options.keep);
    this.unread = this.shown !== before ? 'all' : joined(this.unread, painter.redrawn);
    this.restView = ndcMatrix(spec.view, width, height, this.ratio);
    this.showingMoved = false;
    this.opaque = spec.pasteboard[3] >= 1;
    if (options.show !== false) this.present(this.shown.framebuffer);
  }

  private present(source: WebGLFramebuffer): void {
    const gl = this.gl;
    // A blit alone does not count as drawing on the canvas: a frame made without a single draw
    // call (the paper by a clear and nothing on it) reached the screen see-through. A clear of
    // the canvas's own buffer marks it drawn; one pixel of it is enough (a whole clear is 8 MB of
    // writes at 1920 x 1080), and the blit then covers all of it.
    gl.bindFramebuffer(gl.FRAMEBUFFER, null);
    gl.colorMask(true, true, true, true);
    gl.clearColor(0, 0, 0, 0);
    gl.enable(gl.SCISSOR_TEST);
    gl.scissor(0, 0, 1, 1);
    gl.clear(gl.COLOR_BUFFER_BIT);
    gl.disable(gl.SCISSOR_TEST);
    const { width, height } = this.canvas;
    gl.bindFramebuffer(gl.READ_FRAMEBUFFER, source);
    gl.bindFramebuffer(gl.DRAW_FRAMEBUFFER, null);
    gl.blitFramebuffer(0, 0, width, height, 0, 0, width, height, gl.COLOR_BUFFER_BIT, gl.NEAREST);
    gl.bindFramebuffer(gl.READ_FRAMEBUFFER, null);
  }

  /**
   * The last frame as straight RGBA, 4 bytes a pixel, rows from the bottom up: into `buffer` when
   * it is exactly width × height × 4 bytes long, else into a new array. Null while the context is lost.
   */
  pixels(buffer?: Uint8Array): Uint8Array | null {
    const { width, height } = this.canvas;
    const out = buffer && buffer.length === width * height * 4 ? buffer : new Uint8Array(width * height * 4);
    return this.read(out, [0, 0, width, height]) ? out : null;
  }

  /**
   * Brings `buffer` (width × height × 4 bytes, laid out as `pixels` gives the frame) up to the
   * last frame, reading back only where it may differ from what the last call read into the same
   * buffer; the rest is left as it is. Answers the box read (device pixels from the bottom left,
   * null when nothing changed), or 'lost' when nothing could be read, for the context is lost or
   * the buffer is of another size.
   */
  changedPixels(buffer: Uint8Array): Rect | null | 'lost' {
    const { width, height } = this.canvas;
    if (buffer.length !== width * height * 4) return 'lost';
    const whole: Rect = [0, 0, width, height];
    const unread = buffer !== this.readInto || this.unread === 'all' ? whole : this.unread && intersect(this.unread, whole);
    const box = unread && unread[2] > 0 && unread[3] > 0 ? unread : null;
    if (box && !this.read(buffer, box)) {
      this.readInto = null;
      return 'lost';
    }
    this.readInto = buffer;
    this.unread = null;
    return box;
  }

  /** Reads `box` of the last frame as straight RGBA into its place in `out`, a whole frame's bytes. */
  private read(out: Uint8Array, box: Rect): boolean {
    const gpu = this.gpu;
    if (this.disposed || this.lost || !gpu || this.gl.isContextLost()) return false;
    const gl = this.gl;
    const { width, height } = this.canvas;
    const pool = gpu.targets(width, height);
    gl.disable(gl.SCISSOR_TEST);
    if (this.showingMoved && this.movedFrom) {
      const sized = this.moved && this.moved.width === width && this.moved.height === height;
      if (!sized) this.moved = pool.take();
      drawMovedFrame(gpu, this.moved!, this.movedFrom.spec, this.ratio, this.movedFrom.rest);
      this.movedFrom = null;
    }
    const shown = this.showingMoved ? this.moved : this.shown;
    const current = shown && shown.width === width && shown.height === height ? shown : null;
    // An opaque frame reads as it is; one with see-through pixels is made straight first.
    const straight = current && this.opaque ? null : pool.take();
    const [x, y, w, h] = box;
    const part = x !== 0 || y !== 0 || w !== width || h !== height;
    if (straight && current) {
      straight.bind();
      gl.disable(gl.BLEND);
      if (part) {
        gl.enable(gl.SCISSOR_TEST);
        gl.scissor(x, y, w, h);
      }
      gl.activeTexture(gl.TEXTURE0);
      gl.bindTexture(gl.TEXTURE_2D, current.texture);
      gpu.unpremultiply.use().int('uSource', 0);
      gpu.screen.draw();
      gl.disable(gl.SCISSOR_TEST);
      gl.enable(gl.BLEND);
    }
    gl.bindFramebuffer(gl.READ_FRAMEBUFFER, straight ? straight.framebuffer : current!.framebuffer);
    gl.pixelStorei(gl.PACK_ALIGNMENT, 1);
    // Rows of the box land where they lie in the whole frame.
    if (part) gl.pixelStorei(gl.PACK_ROW_LENGTH, width);
    gl.readPixels(x, y, w, h, gl.RGBA, gl.UNSIGNED_BYTE, out, (y * width + x) * 4);
    if (part) gl.pixelStorei(gl.PACK_ROW_LENGTH, 0);
    gl.bindFramebuffer(gl.READ_FRAMEBUFFER, null);
    if (straight) pool.give(straight);
    return !gl.isContextLost();
  }

  dispose(): void {
    if (this.disposed) return;
    this.disposed = true;
    this.canvas.removeEventListener('webglcontextlost', this.onLost);
    this.canvas.removeEventListener('webglcontextrestored', this.onRestored);
    if (!this.gl.isContextLost()) this.gpu?.dispose();
    this.gpu = null;
    this.frame = this.shown = null;
    this.moved = null;
    this.movedFrom = null;
    this.pictures.dispose();
  }
}
