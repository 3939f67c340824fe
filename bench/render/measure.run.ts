// Measures, in the real web view, at 1920 × 1080 for 200, 2,000 and 20,000 strokes on one layer:
// a full redraw (the view moved a pixel, so no layer is reused) against the web view's Canvas 2D
// drawing the same polylines with the same colours (each at its mean width: one path a stroke,
// which favours Canvas 2D); a stroke added on top, and one put beneath the top stroke (as a
// guest in a shared session sees what the host confirms), against a renderer drawing it alone;
// a frame while the view pans against the full redraw; and the first frame with its geometry.
// Every frame ends with a one-pixel read so the time includes the drawing itself. Rounds
// alternate the ways; the figures are per frame, written as JSON to RENDER_BENCH_OUT.
import { writeFileSync } from 'node:fs';

import { expect, it } from 'vitest';

import { startKivo } from '../../e2e/harness';

const WIDTH = 1920;
const HEIGHT = 1080;
const COUNTS = [200, 2000, 20000];
const ROUNDS = 5;

const BENCH_SCRIPT = `
  const [width, height, counts, rounds] = arguments;
  const done = arguments[arguments.length - 1];
  (async () => {
    const t = window.__kivoTest.render;
    await t.loadTextures();
    // Hand-drawn-looking strokes: wandering lines of 24 samples whose width follows pressure.
    let seed = 12345;
    const random = () => ((seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648);
    const makeItem = (id) => {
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
      return { element: { type: 'stroke', id, points, style: { color: colour, widthScale: 1 } }, matrix: { a: 1, b: 0, c: 0, d: 1, tx: 0, ty: 0 }, layerId: 'L', outline: false };
    };
    const spec = (elements, x) => ({
      view: { x, y: 0, zoom: 1, turn: 0 }, pasteboard: [1, 1, 1, 1], artboard: { width, height, background: [1, 1, 1, 1] },
      onion: [], elements, images: {}, groups: [], pageView: null, clip: true, clipTo: null,
    });
    const median = (v) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];
    const one = new Uint8Array(4);
    const timed = (frames, draw, sync) => {
      const start = performance.now();
      for (let f = 0; f < frames; f++) { draw(f); sync(); }
      return (performance.now() - start) / frames;
    };

    const measure = (strokes) => {
      let elements = Array.from({ length: strokes }, (_, s) => makeItem('s' + s));
      let added = 0;
      const canvas = document.createElement('canvas');
      const renderer = new t.CanvasRenderer(canvas, () => {});
      renderer.resize(width, height, 1);
      const gl = canvas.getContext('webgl2');
      const sync = () => gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, one);
      const aloneCanvas = document.createElement('canvas');
      const alone = new t.CanvasRenderer(aloneCanvas, () => {});
      alone.resize(width, height, 1);
      const aloneGl = aloneCanvas.getContext('webgl2');
      const aloneSync = () => aloneGl.readPixels(0, 0, 1, 1, aloneGl.RGBA, aloneGl.UNSIGNED_BYTE, one);
      const plain = document.createElement('canvas');
      plain.width = width;
      plain.height = height;
      const ctx = plain.getContext('2d');
      const polylines = elements.map(({ element }) => {
        const p = element.points;
        let sum = 0;
        for (let i = 2; i < p.length; i += 4) sum += p[i];
        return { points: p, width: sum / (p.length / 4), colour: element.style.color };
      });
      const canvas2d = () => {
        ctx.fillStyle = '#ffffff';
        ctx.fillRect(0, 0, width, height);
        ctx.lineCap = 'round';
        ctx.lineJoin = 'round';
        for (const line of polylines) {
          const p = line.points;
          ctx.beginPath();
          ctx.moveTo(p[0], p[1]);
          for (let i = 4; i < p.length; i += 4) ctx.lineTo(p[i], p[i + 1]);
          ctx.lineWidth = line.width;
          ctx.strokeStyle = line.colour;
          ctx.stroke();
        }
      };
      const canvasSync = () => ctx.getImageData(0, 0, 1, 1);

      const buffer = new Uint8Array(width * height * 4);
      const firstStart = performance.now();
      renderer.render(spec(elements, 0));
      renderer.pixels(buffer);
      const first = performance.now() - firstStart;
      const inked = buffer.reduce((n, v, i) => n + (i % 4 === 0 && v < 250 ? 1 : 0), 0);

      const heavy = strokes > 5000 ? 1 : 3;
      const full = [], plain2d = [], add = [], beneath = [], single = [], pan = [];
      let x = 0;
      for (let r = 0; r < rounds; r++) {
        // Each full redraw sees the view a pixel on from the last: nothing kept applies.
        full.push(timed(heavy, () => renderer.render(spec(elements, ++x)), sync));
        plain2d.push(timed(heavy, canvas2d, canvasSync));
        const extras = Array.from({ length: 5 }, () => makeItem('added' + added++));
        add.push(timed(5, (f) => { elements = [...elements, extras[f]]; renderer.render(spec(elements, x)); }, sync));
        const under = Array.from({ length: 5 }, () => makeItem('added' + added++));
        beneath.push(timed(5, (f) => { elements = [...elements.slice(0, -1), under[f], elements.at(-1)]; renderer.render(spec(elements, x)); }, sync));
        single.push(timed(5, (f) => alone.render(spec([extras[f]], x)), aloneSync));
        pan.push(timed(5, (f) => renderer.render(spec(elements, x + 7 * (f + 1)), { moving: true }), sync));
      }
      const cached = renderer.cachedBytes;
      renderer.dispose();
      alone.dispose();
      return { strokes, first, inked, full: median(full), canvas2d: median(plain2d), added: median(add), beneath: median(beneath), alone: median(single), pan: median(pan), cached, rounds: { full, plain2d, add, beneath, single, pan } };
    };
    const results = [];
    for (const strokes of counts) results.push(measure(strokes));
    return { results };
  })().then(done, (e) => done({ error: String(e && e.stack || e) }));
`;

it('measures', async () => {
  const kivo = await startKivo();
  try {
    await kivo.driver.wait(async () => (await kivo.driver.executeScript('return !!window.__kivoTest?.render')) === true, 20_000);
    await kivo.driver.manage().setTimeouts({ script: 900_000 });
    const figures = (await kivo.driver.executeAsyncScript(BENCH_SCRIPT, WIDTH, HEIGHT, COUNTS, ROUNDS)) as { error?: string; results: { inked: number }[] };
    expect(figures.error).toBeUndefined();
    for (const r of figures.results) expect(r.inked).toBeGreaterThan(1_000); // the strokes really were drawn
    writeFileSync(process.env.RENDER_BENCH_OUT ?? '/dev/stdout', JSON.stringify(figures));
  } finally {
    await kivo.quit();
  }
});
