// The paper drawn onto a surface without samples, its edges smoothed by how far each pixel
// lies inside it.
import type { Matrix } from '../model/matrix';
import { premultiplied } from './frameMaths';
import type { Gpu } from './gpu';
import type { Artboard } from './renderSpec';

/** `toNdc` takes document units to clip space at `scale` device pixels a unit; blending on. */
export function drawSmoothPaper(gpu: Gpu, toNdc: Matrix, scale: number, artboard: Artboard): void {
  if (!(scale > 0) || !Number.isFinite(scale)) return;
  gpu.paper
    .use()
    .matrix('uView', toNdc)
    .vec2('uSize', artboard.width, artboard.height)
    .float('uPad', 1 / scale)
    .float('uScale', scale)
    .vec4('uColor', premultiplied(artboard.background));
  gpu.unit.draw();
}
