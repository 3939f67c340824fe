// Lends the renderer to end-to-end tests (only under WebDriver), with a probe that renders one
// wire-coded spec on a fresh canvas and answers the straight RGBA of chosen device pixels, and
// one that compares frames drawn from kept layers with frames drawn anew over a run of edits.
import { exposeForTests } from '../bridge/testHooks';
import { fromWire } from '../bridge/wire';
import { IDENTITY_VIEW, viewThrough } from '../geometry/view';
import type { Picture } from '../model/types';
import { CanvasRenderer } from './CanvasRenderer';
import { parseColour } from './colour';
import { incrementalProbe } from './incrementalProbe';
import type { RenderSpec } from './renderSpec';
import { loadTextures } from './textures';

interface ProbeRequest {
  width: number;
  height: number;
  ratio?: number;
  /** Wire-coded `RenderSpec`. */
  spec: unknown;
  /** Device pixels, from the top-left corner. */
  points: readonly (readonly [number, number])[];
  /** Wire-coded specs the same renderer draws first, so leftovers of earlier frames are in play. */
  before?: readonly unknown[];
}

async function probe(request: ProbeRequest): Promise<{ rgba: number[][]; width: number; height: number; redraws: number }> {
  await loadTextures().catch(() => undefined);
  const canvas = document.createElement('canvas');
  let redraws = 0;
  const renderer = new CanvasRenderer(canvas, () => redraws++);
  try {
    renderer.resize(request.width, request.height, request.ratio ?? 1);
    for (const earlier of request.before ?? []) renderer.render(fromWire(earlier) as RenderSpec);
    const spec = fromWire(request.spec) as RenderSpec;
    await renderer.prepare(Object.values(spec.images ?? {}) as Picture[]);
    renderer.render(spec);
    const pixels = renderer.pixels();
    if (!pixels) throw new Error('no pixels: the graphics context is lost');
    const { width, height } = renderer;
    const rgba = request.points.map(([x, y]) => {
      const row = height - 1 - Math.round(y);
      const at = (row * width + Math.round(x)) * 4;
      return Array.from(pixels.subarray(at, at + 4));
    });
    return { rgba, width, height, redraws };
  } finally {
    renderer.dispose();
  }
}

exposeForTests('render', { CanvasRenderer, parseColour, viewThrough, IDENTITY_VIEW, fromWire, loadTextures, probe, incrementalProbe });
