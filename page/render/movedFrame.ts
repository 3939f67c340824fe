// A frame made while the view moves: the last full frame carried to the new view over the
// pasteboard and the paper, so a pan or zoom step costs two quads instead of a redraw. What
// the last frame did not show stays bare until the full frame that follows the gesture.
import { invert, type Matrix, multiply } from '../model/matrix';
import { bindTexture } from './compositor';
import { ndcMatrix, premultiplied } from './frameMaths';
import type { Gpu } from './gpu';
import type { RenderSpec } from './renderSpec';
import { drawSmoothPaper } from './smoothPaper';

/** Where a moved frame goes: a surface's framebuffer, or the canvas's own (null). */
export interface MovedTarget {
  readonly framebuffer: WebGLFramebuffer | null;
  readonly width: number;
  readonly height: number;
}

export interface RestFrame {
  /** Premultiplied, of the target's size. */
  readonly texture: WebGLTexture;
  /** The framebuffer holding it, read by a slide of whole pixels. */
  readonly framebuffer: WebGLFramebuffer;
  /** Document → clip space of the view it was drawn through. */
  readonly toNdc: Matrix;
}

export function drawMovedFrame(gpu: Gpu, target: MovedTarget, spec: RenderSpec, ratio: number, rest: RestFrame): void {
  const gl = gpu.gl;
  const { width, height } = target;
  const toNdc = ndcMatrix(spec.view, width, height, ratio);
  const bind = () => {
    gl.bindFramebuffer(gl.FRAMEBUFFER, target.framebuffer);
    gl.viewport(0, 0, width, height);
  };
  bind();
  gl.disable(gl.SCISSOR_TEST);
  gl.disable(gl.DEPTH_TEST);
  gl.disable(gl.STENCIL_TEST);
  gl.colorMask(true, true, true, true);
  gl.enable(gl.BLEND);
  gl.blendEquation(gl.FUNC_ADD);
  gl.blendFunc(gl.ONE, gl.ONE_MINUS_SRC_ALPHA);
  const back = invert(rest.toNdc);
  const move = back ? multiply(toNdc, back) : null;
  const bare = () => {
    gl.clearColor(...premultiplied(spec.pasteboard));
    gl.clear(gl.COLOR_BUFFER_BIT);
    const artboard = spec.artboard;
    if (artboard) {
      const page = spec.pageView ?? spec.view;
      drawSmoothPaper(gpu, ndcMatrix(page, width, height, ratio), Math.abs(page.zoom) * ratio, artboard);
    }
  };
  const strips = move ? uncovered(move, width, height) : null;
  // A blit alone does not count as drawing on the canvas (it reached the screen see-through):
  // on the canvas a slide that bares nothing still clears it first.
  if (strips && strips.length === 0 && target.framebuffer === null) {
    gl.clearColor(0, 0, 0, 0);
    gl.clear(gl.COLOR_BUFFER_BIT);
  }
  if (strips) {
    gl.enable(gl.SCISSOR_TEST);
    for (const [x, y, w, h] of strips) {
      gl.scissor(x, y, w, h);
      bare();
    }
    gl.disable(gl.SCISSOR_TEST);
  } else bare();
  if (!move) return;
  const dx = (move.tx * width) / 2;
  const dy = (move.ty * height) / 2;
  if (strips && Number.isInteger(Math.round(dx * 1e6) / 1e6) && Number.isInteger(Math.round(dy * 1e6) / 1e6)) {
    // A slide by whole pixels copies them, the part that stays on the frame only.
    const sx = Math.round(dx);
    const sy = Math.round(dy);
    const x0 = Math.max(0, -sx);
    const y0 = Math.max(0, -sy);
    const x1 = Math.min(width, width - sx);
    const y1 = Math.min(height, height - sy);
    if (x1 > x0 && y1 > y0) {
      gl.bindFramebuffer(gl.READ_FRAMEBUFFER, rest.framebuffer);
      gl.bindFramebuffer(gl.DRAW_FRAMEBUFFER, target.framebuffer);
      gl.blitFramebuffer(x0, y0, x1, y1, x0 + sx, y0 + sy, x1 + sx, y1 + sy, gl.COLOR_BUFFER_BIT, gl.NEAREST);
      gl.bindFramebuffer(gl.READ_FRAMEBUFFER, null);
      bind();
    }
    return;
  }
  // The last frame covers its own pasteboard and paper: written over, not blended.
  gl.disable(gl.BLEND);
  bindTexture(gl, 0, rest.texture);
  gpu.moved.use().matrix('uMove', move).int('uSource', 0);
  gpu.screen.draw();
  gl.enable(gl.BLEND);
}

/**
 * For a move that only slides the frame, the strips along its edges the last frame no longer
 * covers (x, y, width, height in pixels); null for a zoom or a turn, which bare the whole frame.
 */
function uncovered(move: Matrix, width: number, height: number): [number, number, number, number][] | null {
  const slide = Math.abs(move.a - 1) < 1e-6 && Math.abs(move.d - 1) < 1e-6 && Math.abs(move.b) < 1e-6 && Math.abs(move.c) < 1e-6;
  if (!slide) return null;
  const dx = (move.tx * width) / 2;
  const dy = (move.ty * height) / 2;
  const strips: [number, number, number, number][] = [];
  const clamp = (v: number, most: number) => Math.max(0, Math.min(most, v));
  // Pixels whose centres the slid frame misses, and a pixel more where its edge cuts one.
  if (dx > 0) strips.push([0, 0, clamp(Math.ceil(dx), width), height]);
  if (dx < 0) strips.push([clamp(Math.floor(width + dx), width), 0, width - clamp(Math.floor(width + dx), width), height]);
  if (dy > 0) strips.push([0, 0, width, clamp(Math.ceil(dy), height)]);
  if (dy < 0) strips.push([0, clamp(Math.floor(height + dy), height), width, height - clamp(Math.floor(height + dy), height)]);
  return strips.filter(([, , w, h]) => w > 0 && h > 0);
}
