// Measures, in the real web view: frames per second of rendering and reading back a 1920 × 1080
// frame of 2,000 strokes with the frame renderer, against a bare WebGL2 clear and readPixels of
// the same size, alternating rounds in one run. Writes the figures as JSON to RENDER_BENCH_OUT.
import { writeFileSync } from 'node:fs';

import { expect, it } from 'vitest';

import { startKivo } from '../../e2e/harness';

const WIDTH = 1920;
const HEIGHT = 1080;
const STROKES = 2000;
const ROUNDS = 5;
const FRAMES = 10;

const BENCH_SCRIPT = `
  const [width, height, strokes, rounds, frames] = arguments;
  const done = arguments[arguments.length - 1];
  (async () => {
    const t = window.__kivoTest.render;
    await t.loadTextures();
    // Hand-drawn-looking strokes: wandering lines of 24 samples whose width follows pressure.
    let seed = 12345;
    const random = () => ((seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648);
    const makeElements = () => {
      const elements = [];
      for (let s = 0; s < strokes; s++) {
        const points = new Float32Array(24 * 4);
        let x = random() * width, y = random() * height, heading = random() * Math.PI * 2;
        const base = 2 + random() * 10;
        for (let i = 0; i < 24; i++) {
          heading += (random() - 0.5) * 0.6;
          x += Math.cos(heading) * 8;
          y += Math.sin(heading) * 8;
          points.set([x, y, base * (0.4 + 0.6 * Math.sin((i / 23) * Math.PI)), i * 8], i * 4);
        }
        const colour = '#' + [random(), random(), random()].map((v) => Math.floor(v * 255).toString(16).padStart(2, '0')).join('') + 'ff';
        elements.push({ element: { type: 'stroke', id: 's' + s, points, style: { color: colour, widthScale: 1 } }, matrix: { a: 1, b: 0, c: 0, d: 1, tx: 0, ty: 0 }, layerId: 'L', outline: false });
      }
      return elements;
    };
    const elements = makeElements();
    const spec = (beat) => ({
      view: { x: 0, y: 0, zoom: 1, turn: 0 }, pasteboard: [1, 1, 1, 1], artboard: { width, height, background: [1, 1, 1, 1] },
      onion: [], elements, images: {}, groups: [], pageView: null, clip: true, clipTo: null, beat, boiling: true,
    });

    const canvas = document.createElement('canvas');
    const renderer = new t.CanvasRenderer(canvas, () => {});
    renderer.resize(width, height, 1);
    const buffer = new Uint8Array(width * height * 4);
    const firstStart = performance.now();
    renderer.render(spec(0));
    renderer.pixels(buffer);
    const first = performance.now() - firstStart;
    const inked = buffer.reduce((n, v, i) => n + (i % 4 === 0 && v < 250 ? 1 : 0), 0);

    const bare = document.createElement('canvas');
    bare.width = width;
    bare.height = height;
    const gl = bare.getContext('webgl2', { alpha: true, antialias: false, depth: false, stencil: false });
    const bareBuffer = new Uint8Array(width * height * 4);
    gl.readPixels(0, 0, width, height, gl.RGBA, gl.UNSIGNED_BYTE, bareBuffer);

    const renderFps = [], bareFps = [];
    for (let r = 0; r < rounds; r++) {
      let start = performance.now();
      for (let f = 0; f < frames; f++) {
        renderer.render(spec(f));
        renderer.pixels(buffer);
      }
      renderFps.push(frames / ((performance.now() - start) / 1000));
      start = performance.now();
      for (let f = 0; f < frames; f++) {
        gl.clearColor(f / frames, 0, 0, 1);
        gl.clear(gl.COLOR_BUFFER_BIT);
        gl.readPixels(0, 0, width, height, gl.RGBA, gl.UNSIGNED_BYTE, bareBuffer);
      }
      bareFps.push(frames / ((performance.now() - start) / 1000));
    }
    const cached = renderer.cachedBytes;
    renderer.dispose();
    return { first, inked, renderFps, bareFps, cached };
  })().then(done, (e) => done({ error: String(e && e.stack || e) }));
`;

it('measures', async () => {
  const kivo = await startKivo();
  try {
    await kivo.driver.wait(async () => (await kivo.driver.executeScript('return !!window.__kivoTest?.render')) === true, 20_000);
    await kivo.driver.manage().setTimeouts({ script: 280_000 });
    const figures = (await kivo.driver.executeAsyncScript(BENCH_SCRIPT, WIDTH, HEIGHT, STROKES, ROUNDS, FRAMES)) as Record<string, unknown>;
    expect(figures.error).toBeUndefined();
    expect(figures.inked as number).toBeGreaterThan(10_000); // the strokes really were drawn
    writeFileSync(process.env.RENDER_BENCH_OUT ?? '/dev/stdout', JSON.stringify(figures));
  } finally {
    await kivo.quit();
  }
});
