// A frame made while the view moves: the last full frame carried to the new view over the
// pasteboard and the paper, so a pan or zoom step costs two quads instead of a redraw. What
// the last frame did not show stays bare until the full frame that follows the gesture.
import { invert, type Matrix, multiply } from '../model/matrix';
import { bindTexture } from './compositor';
import { ndcMatrix, premultiplied } from './frameMaths';
import type { Gpu } from './gpu';
import type { RenderSpec } from './renderSpec';
import { drawSmoothPaper } from './smoothPaper';
import type { PlainTarget } from './targets';

export interface RestFrame {
  /** Premultiplied, of the target's size. */
  readonly texture: WebGLTexture;
  /** Document → clip space of the view it was drawn through. */
  readonly toNdc: Matrix;
}

export function drawMovedFrame(gpu: Gpu, target: PlainTarget, spec: RenderSpec, ratio: number, rest: RestFrame): void {
  const gl = gpu.gl;
  const { width, height } = target;
  const toNdc = ndcMatrix(spec.view, width, height, ratio);
  target.bind();
  gl.disable(gl.SCISSOR_TEST);
  gl.disable(gl.DEPTH_TEST);
  gl.disable(gl.STENCIL_TEST);
  gl.colorMask(true, true, true, true);
  gl.enable(gl.BLEND);
  gl.blendEquation(gl.FUNC_ADD);
  gl.blendFunc(gl.ONE, gl.ONE_MINUS_SRC_ALPHA);
  gl.clearColor(...premultiplied(spec.pasteboard));
  gl.clear(gl.COLOR_BUFFER_BIT);
  const artboard = spec.artboard;
  if (artboard) {
    const page = spec.pageView ?? spec.view;
    drawSmoothPaper(gpu, ndcMatrix(page, width, height, ratio), Math.abs(page.zoom) * ratio, artboard);
  }
  const back = invert(rest.toNdc);
  if (!back) return;
  // The last frame covers its own pasteboard and paper: written over, not blended.
  gl.disable(gl.BLEND);
  bindTexture(gl, 0, rest.texture);
  gpu.moved.use().matrix('uMove', multiply(toNdc, back)).int('uSource', 0);
  gpu.screen.draw();
  gl.enable(gl.BLEND);
}
