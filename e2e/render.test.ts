// The frame renderer in the real web view: small documents drawn on a canvas of the page and
// their pixels read back at chosen points (straight RGBA; points given from the top left).
import fc from 'fast-check';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { toWire } from '../page/bridge/wire';
import type { Edit } from '../page/render/incrementalProbe';
import { png } from '../tools/textures.mjs';
import { type Kivo, startKivo } from './harness';
import { programWindow, screenUntil } from './screen';

type Rgba = [number, number, number, number];
type Point = readonly [number, number];

const CLEAR: Rgba = [0, 0, 0, 0];
const IDENTITY_VIEW = { x: 0, y: 0, zoom: 1, turn: 0 };
const M = (tx = 0, ty = 0, s = 1) => ({ a: s, b: 0, c: 0, d: s, tx, ty });

let kivo: Kivo;
beforeAll(async () => {
  kivo = await startKivo();
  await kivo.driver.wait(async () => (await kivo.driver.executeScript('return !!window.__kivoTest?.render')) === true, 20_000);
});
afterAll(async () => kivo?.quit());

interface Probe {
  rgba: Rgba[];
  width: number;
  height: number;
  redraws: number;
}

const wireSpec = (spec: Record<string, unknown>) => toWire({ view: IDENTITY_VIEW, pasteboard: CLEAR, elements: [], ...spec });

async function probe(
  spec: Record<string, unknown>,
  points: readonly Point[],
  options: { width?: number; height?: number; ratio?: number; before?: Record<string, unknown>[] } = {},
): Promise<Probe> {
  const request = { width: options.width ?? 200, height: options.height ?? 100, ratio: options.ratio ?? 1, points, spec: wireSpec(spec), before: (options.before ?? []).map(wireSpec) };
  const answer = (await kivo.driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     window.__kivoTest.render.probe(arguments[0]).then(done, (e) => done({ error: String(e && e.message || e) }));`,
    request,
  )) as Probe | { error: string };
  if ('error' in answer) throw new Error(answer.error);
  return answer;
}

let nextId = 0;
const item = (element: Record<string, unknown>, extra: Record<string, unknown> = {}) => ({ element: { id: `e${nextId++}`, ...element }, matrix: M(), layerId: 'L', outline: false, ...extra });
const stroke = (samples: number[][], color: string, style: Record<string, unknown> = {}) =>
  item({ type: 'stroke', points: new Float32Array(samples.flatMap(([x, y, w], i) => [x!, y!, w!, i])), style: { color, widthScale: 1, ...style } });
const shape = (rings: number[][], color: string) => item({ type: 'shape', rings: rings.map((r) => new Float32Array(r)), style: { color } });
const square = (x: number, y: number, size: number) => [x, y, x + size, y, x + size, y + size, x, y + size];

function near(actual: readonly number[], expected: readonly number[], slack = 2): void {
  expect(actual).toHaveLength(4);
  actual.forEach((v, i) => expect(Math.abs(v - expected[i]!), `channel ${i} of [${actual.join(', ')}] against [${expected.join(', ')}]`).toBeLessThanOrEqual(slack));
}

// A small straight-RGBA PNG, built here so the test needs no picture files.
function rgbaPng(width: number, height: number, pixel: (x: number, y: number) => Rgba): Uint8Array {
  const samples = new Uint8Array(width * height * 4);
  for (let y = 0; y < height; y++) for (let x = 0; x < width; x++) samples.set(pixel(x, y), (y * width + x) * 4);
  return new Uint8Array(png(width, height, 4, samples));
}

describe('strokes', () => {
  it('draw their colour on the centre line and nothing outside their width', async () => {
    const { rgba } = await probe({ elements: [stroke([[20, 50, 10], [180, 50, 10]], '#ff0000ff')] }, [[100, 50], [100, 53], [100, 57], [100, 80], [10, 50], [17, 50]]);
    near(rgba[0]!, [255, 0, 0, 255]);
    near(rgba[1]!, [255, 0, 0, 255]);
    near(rgba[2]!, CLEAR);
    near(rgba[3]!, CLEAR);
    near(rgba[4]!, CLEAR);
    near(rgba[5]!, [255, 0, 0, 255]); // the round cap reaches back 5 units
  });

  it('smooth their edges: a pixel the edge halves is half covered', async () => {
    // centre line y = 50, radius 5.5: the edge runs through the middle of pixel row 55
    const { rgba } = await probe({ elements: [stroke([[20, 50, 11], [180, 50, 11]], '#000000ff')] }, [[100, 55], [100, 44]]);
    for (const p of rgba) {
      expect(p[3]).toBeGreaterThan(50);
      expect(p[3]).toBeLessThan(205);
    }
  });

  it('smooth their edges in full at every zoom: pixels just outside an edge keep their share', async () => {
    // A stroke 10.2 device pixels wide on y = 50: each edge lies 0.4 of a pixel past a row's
    // centre, which it covers a tenth. Zooms at both ends of a level of detail, and between.
    for (const zoom of [0.709, 1, 1.41, 1.42, 2.83]) {
      const line = stroke([[20 / zoom, 50 / zoom, 10.2 / zoom], [180 / zoom, 50 / zoom, 10.2 / zoom]], '#000000ff');
      const column = Array.from({ length: 21 }, (_, i) => [100, 40 + i] as const);
      const alpha = (await probe({ view: { x: 0, y: 0, zoom, turn: 0 }, elements: [line] }, column)).rgba.map((p) => p[3]!);
      expect(Math.abs(alpha[4]! - 25.5), `row 44 at zoom ${zoom}: ${alpha.join(' ')}`).toBeLessThanOrEqual(2);
      expect(Math.abs(alpha[15]! - 25.5), `row 55 at zoom ${zoom}: ${alpha.join(' ')}`).toBeLessThanOrEqual(2);
      expect(Math.abs(alpha.reduce((a, b) => a + b, 0) - 10.2 * 255), `the column's coverage at zoom ${zoom}`).toBeLessThanOrEqual(21);
    }
  });

  it('smooth their edges in full under a placement that squashes or shears them', async () => {
    // Squashed to 10.2 device pixels across, the edges a tenth into rows 44 and 55 as above.
    const placements = [
      { a: 2, b: 0, c: 0, d: 0.5, tx: 0, ty: 0 },
      { a: 2, b: 0, c: 0.8, d: 0.5, tx: 0, ty: 0 },
      { a: 4, b: 0, c: 0, d: 0.25, tx: 0, ty: 0 },
    ];
    for (const matrix of placements) {
      // From device x 40 to 160 along device y 50.
      const y = 50 / matrix.d;
      const x = (device: number) => (device - matrix.c * y - matrix.tx) / matrix.a;
      const line = { ...stroke([[x(40), y, 10.2 / matrix.d], [x(160), y, 10.2 / matrix.d]], '#000000ff'), matrix };
      const column = Array.from({ length: 21 }, (_, i) => [100, 40 + i] as const);
      const alpha = (await probe({ elements: [line] }, column)).rgba.map((p) => p[3]!);
      const shown = `${JSON.stringify(matrix)}: ${alpha.join(' ')}`;
      expect(Math.abs(alpha[4]! - 25.5), shown).toBeLessThanOrEqual(2);
      expect(Math.abs(alpha[15]! - 25.5), shown).toBeLessThanOrEqual(2);
      expect(Math.abs(alpha.reduce((a, b) => a + b, 0) - 10.2 * 255), shown).toBeLessThanOrEqual(21);
    }
  });

  it('follow each sample’s width and widthScale', async () => {
    const taper = stroke([[20, 50, 4], [180, 50, 30]], '#0000ffff');
    const { rgba } = await probe({ elements: [taper] }, [[30, 56], [170, 62]]);
    near(rgba[0]!, CLEAR);
    near(rgba[1]!, [0, 0, 255, 255]);
    const wide = stroke([[20, 50, 4], [180, 50, 4]], '#0000ffff', { widthScale: 10 });
    near((await probe({ elements: [wide] }, [[100, 68]])).rgba[0]!, [0, 0, 255, 255]);
  });

  it('keep their own alpha where they cross themselves, read back straight', async () => {
    const loop = stroke([[20, 20, 12], [180, 80, 12], [180, 20, 12], [20, 80, 12]], '#00ff0080');
    const { rgba } = await probe({ elements: [loop] }, [[100, 50], [180, 50], [60, 35]]);
    for (const p of rgba) near(p, [0, 255, 0, 128]);
  });

  it('boil by the beat when boiling is on, and stay put when it is off', async () => {
    const boiling = stroke(Array.from({ length: 40 }, (_, i) => [10 + i * 4.5, 50, 3]), '#000000ff', { boil: 6 });
    const column = Array.from({ length: 40 }, (_, i) => [100, 30 + i] as const);
    const at = async (beat: number, on: boolean) => (await probe({ elements: [boiling], beat, boiling: on }, column)).rgba.map((p) => p[3]).join();
    expect(await at(1, true)).not.toBe(await at(2, true));
    expect(await at(1, true)).toBe(await at(1, true));
    expect(await at(1, false)).toBe(await at(2, false));
  });

  it('are placed by their render item’s matrix (placed symbols)', async () => {
    const placed = { ...stroke([[0, 0, 10], [50, 0, 10]], '#ff0000ff'), matrix: { a: 2, b: 0, c: 0, d: 2, tx: 50, ty: 50 } };
    // (0..50, 0) scaled by 2 and moved to (50, 50): x 50..150, radius 10
    const { rgba } = await probe({ elements: [placed] }, [[100, 50], [100, 58], [100, 62], [20, 50], [158, 50]]);
    near(rgba[0]!, [255, 0, 0, 255]);
    near(rgba[1]!, [255, 0, 0, 255]);
    near(rgba[2]!, CLEAR);
    near(rgba[3]!, CLEAR);
    near(rgba[4]!, [255, 0, 0, 255]);
  });

  it('draw one device pixel wide in outline mode', async () => {
    const thick = { ...stroke([[20, 50, 30], [180, 50, 30]], '#ff0000ff'), outline: true };
    const { rgba } = await probe({ elements: [thick] }, [[100, 50], [100, 58]]);
    expect(rgba[0]![3]).toBeGreaterThan(0);
    near(rgba[1]!, CLEAR);
  });
});

describe('shapes', () => {
  it('fill even-odd, leaving their hole empty', async () => {
    const holed = shape([square(20, 10, 80), square(40, 30, 40)], '#ff8000ff');
    const { rgba } = await probe({ elements: [holed] }, [[30, 50], [60, 50], [110, 50]]);
    near(rgba[0]!, [255, 128, 0, 255]);
    near(rgba[1]!, CLEAR);
    near(rgba[2]!, CLEAR);
  });

  it('show only their rings in outline mode', async () => {
    const outlined = { ...shape([square(20, 20, 60)], '#0000ffff'), outline: true };
    const { rgba } = await probe({ elements: [outlined] }, [[50, 50], [20, 50], [50, 80]]);
    near(rgba[0]!, CLEAR);
    expect(rgba[1]![3]).toBeGreaterThan(60);
    expect(rgba[2]![3]).toBeGreaterThan(60);
  });

  it('fill one after another without one’s stencil leaking into the next', async () => {
    const a = shape([square(10, 10, 50), square(20, 20, 30)], '#ff0000ff');
    const b = shape([square(100, 10, 50)], '#0000ffff');
    const { rgba } = await probe({ elements: [a, b] }, [[35, 35], [125, 35], [15, 35]]);
    near(rgba[0]!, CLEAR);
    near(rgba[1]!, [0, 0, 255, 255]);
    near(rgba[2]!, [255, 0, 0, 255]);
  });
});

describe('the paper, the view and clips', () => {
  it('keep alpha 0 wherever nothing is drawn on a transparent pasteboard and paper', async () => {
    const spec = { artboard: { width: 200, height: 100, background: CLEAR }, elements: [stroke([[100, 10, 6], [100, 90, 6]], '#123456ff')] };
    const { rgba } = await probe(spec, [[5, 5], [195, 95], [100, 50]]);
    near(rgba[0]!, CLEAR, 0);
    near(rgba[1]!, CLEAR, 0);
    near(rgba[2]!, [0x12, 0x34, 0x56, 255]);
  });

  it('draw the paper over the pasteboard through pageView, the drawing through view', async () => {
    const spec = {
      pasteboard: [0, 0, 1, 1],
      artboard: { width: 50, height: 50, background: [1, 1, 1, 1] },
      pageView: { x: 100, y: 0, zoom: 1, turn: 0 },
      view: { x: 0, y: 0, zoom: 2, turn: 0 },
      elements: [stroke([[10, 10, 4], [20, 10, 4]], '#ff0000ff')],
    };
    const { rgba } = await probe(spec, [[125, 25], [25, 25], [30, 20], [5, 60]]);
    near(rgba[0]!, [255, 255, 255, 255]);
    near(rgba[1]!, [0, 0, 255, 255]);
    near(rgba[2]!, [255, 0, 0, 255]); // (15, 10) at zoom 2
    near(rgba[3]!, [0, 0, 255, 255]);
  });

  it('turn the paper with its view', async () => {
    // 60 × 60 paper turned 45° about the origin, moved to (100, 0): a diamond from y 0 to ≈ 85
    const spec = { pasteboard: [0, 0, 0, 1], artboard: { width: 60, height: 60, background: [1, 1, 1, 1] }, pageView: { x: 100, y: 0, zoom: 1, turn: Math.PI / 4 } };
    const { rgba } = await probe(spec, [[100, 40], [100, 80], [130, 10], [100, 90]]);
    near(rgba[0]!, [255, 255, 255, 255]);
    near(rgba[1]!, [255, 255, 255, 255]);
    near(rgba[2]!, [0, 0, 0, 255]);
    near(rgba[3]!, [0, 0, 0, 255]);
  });

  it('clip to the paper with clip on, and to a turned clipTo rectangle', async () => {
    const across = stroke([[0, 50, 20], [200, 50, 20]], '#ff0000ff');
    const paper = { artboard: { width: 100, height: 100, background: CLEAR }, elements: [across] };
    const unclipped = await probe(paper, [[50, 50], [150, 50]]);
    near(unclipped.rgba[1]!, [255, 0, 0, 255]);
    const clipped = await probe({ ...paper, clip: true }, [[50, 50], [150, 50]]);
    near(clipped.rgba[0]!, [255, 0, 0, 255]);
    near(clipped.rgba[1]!, CLEAR);
    // a 40 × 200 box turned a quarter around (150, 50) spans x 50..250, y 30..70
    const turned = await probe({ ...paper, clip: true, clipTo: { x: 150, y: 50, turn: Math.PI / 2, width: 40, height: 200 } }, [[20, 50], [60, 50], [150, 50]]);
    near(turned.rgba[0]!, CLEAR);
    near(turned.rgba[1]!, [255, 0, 0, 255]);
    near(turned.rgba[2]!, [255, 0, 0, 255]);
  });

  it('sizes the canvas by the device-pixel ratio and draws at that density', async () => {
    const { width, height, rgba } = await probe({ elements: [stroke([[10, 10, 4], [60, 10, 4]], '#ff0000ff')] }, [[70, 20], [70, 26]], { width: 100, height: 40, ratio: 2 });
    expect([width, height]).toEqual([200, 80]);
    near(rgba[0]!, [255, 0, 0, 255]);
    near(rgba[1]!, CLEAR);
  });
});

describe('effect groups', () => {
  const red = () => stroke([[20, 50, 20], [180, 50, 20]], '#ff0000ff');

  it('tint their elements', async () => {
    const full = await probe({ elements: [red()], groups: [{ from: 0, to: 1, effects: [{ kind: 'tint', color: '#00ff00ff', amount: 1 }] }] }, [[100, 50], [100, 90]]);
    near(full.rgba[0]!, [0, 255, 0, 255]);
    near(full.rgba[1]!, CLEAR);
    const half = await probe({ elements: [red()], groups: [{ from: 0, to: 1, effects: [{ kind: 'tint', color: '#0000ffff', amount: 0.5 }] }] }, [[100, 50]]);
    near(half.rgba[0]!, [128, 0, 128, 255], 3);
  });

  it('fade by opacity, nested groups multiplying', async () => {
    const groups = [
      { from: 0, to: 2, effects: [{ kind: 'opacity', amount: 0.5 }] },
      { from: 1, to: 2, effects: [{ kind: 'opacity', amount: 0.5 }] },
    ];
    const elements = [stroke([[20, 30, 10], [180, 30, 10]], '#ff0000ff'), stroke([[20, 70, 10], [180, 70, 10]], '#ff0000ff')];
    const { rgba } = await probe({ elements, groups }, [[100, 30], [100, 70]]);
    near(rgba[0]!, [255, 0, 0, 128], 3);
    near(rgba[1]!, [255, 0, 0, 64], 3);
  });

  it('blur spreads the drawing past its edge; glow colours around it', async () => {
    const plain = await probe({ elements: [red()] }, [[100, 66], [100, 50]]);
    near(plain.rgba[0]!, CLEAR);
    const blurred = await probe({ elements: [red()], groups: [{ from: 0, to: 1, effects: [{ kind: 'blur', x: 8, y: 8 }] }] }, [[100, 66], [100, 50]]);
    expect(blurred.rgba[0]![3]).toBeGreaterThan(5);
    expect(blurred.rgba[1]![3]).toBeGreaterThan(200);
    const glow = { kind: 'glow', color: '#00ff00ff', x: 8, y: 8, strength: 2, inner: false, knockout: false };
    const glowing = await probe({ elements: [red()], groups: [{ from: 0, to: 1, effects: [glow] }] }, [[100, 64], [100, 50]]);
    expect(glowing.rgba[0]![1]).toBeGreaterThan(100);
    expect(glowing.rgba[0]![0]).toBeLessThan(20);
    near(glowing.rgba[1]!, [255, 0, 0, 255]);
    const knocked = await probe({ elements: [red()], groups: [{ from: 0, to: 1, effects: [{ ...glow, knockout: true }] }] }, [[100, 50]]);
    expect(knocked.rgba[0]![3]).toBeLessThan(10);
  });

  it('stay within their reach and never pick up an earlier frame’s leftovers', async () => {
    // The first frame fills every surface the groups use; the second blurs one small stroke.
    const everywhere = shape([square(0, 0, 200)], '#00ff00ff');
    const earlier = { elements: [everywhere, everywhere], groups: [{ from: 0, to: 2, effects: [{ kind: 'blur', x: 4, y: 4 }, { kind: 'tint', color: '#0000ffff', amount: 1 }] }, { from: 1, to: 2, effects: [{ kind: 'glow', color: '#ffffffff', x: 4, y: 4, strength: 1, inner: false, knockout: false }] }] };
    const dot = stroke([[100, 50, 6], [101, 50, 6]], '#ff0000ff');
    const later = { elements: [dot], groups: [{ from: 0, to: 1, effects: [{ kind: 'blur', x: 6, y: 6 }] }] };
    // points just inside what the group may touch (its box grown by the blur's reach), far beyond the blur itself
    const { rgba } = await probe(later, [[100, 50], [100, 34], [100, 66], [84, 50], [117, 50], [5, 5]], { before: [earlier] });
    expect(rgba[0]![3]).toBeGreaterThan(20);
    expect(rgba[0]![0]).toBeGreaterThan(200);
    for (const p of rgba.slice(1)) near(p, CLEAR, 3);
  });

  it('grain speckles the drawing, differently per beat when moving', async () => {
    const points = Array.from({ length: 60 }, (_, i) => [30 + i * 2, 50] as const);
    const grainy = (beat: number) => probe({ elements: [red()], beat, groups: [{ from: 0, to: 1, effects: [{ kind: 'grain', amount: 0.8, scale: 2, moving: true }] }] }, points);
    const a = (await grainy(1)).rgba.map((p) => p[3]);
    expect(new Set(a).size).toBeGreaterThan(5);
    expect((await grainy(2)).rgba.map((p) => p[3]).join()).not.toBe(a.join());
    const still = (beat: number) => probe({ elements: [red()], beat, groups: [{ from: 0, to: 1, effects: [{ kind: 'grain', amount: 0.8, scale: 2, moving: false }] }] }, points);
    expect((await still(1)).rgba.join()).toBe((await still(2)).rgba.join());
  });

  it('glow inside the drawing with inner on, leaving the outside clear', async () => {
    const inner = { kind: 'glow', color: '#00ff00ff', x: 6, y: 6, strength: 2, inner: true, knockout: false };
    const { rgba } = await probe({ elements: [red()], groups: [{ from: 0, to: 1, effects: [inner] }] }, [[100, 58], [100, 66]]);
    expect(rgba[0]![1]).toBeGreaterThan(60); // green near the inside of the edge
    expect(rgba[0]![3]).toBeGreaterThan(200);
    near(rgba[1]!, CLEAR);
  });

  it('clip to other items’ coverage, inside or outside, and by colour', async () => {
    const mask = shape([square(50, 0, 50)], '#000000ff');
    const elements = [mask, red()];
    const inside = await probe({ elements, groups: [{ from: 1, to: 2, effects: [], clip: { from: 0, to: 1 } }] }, [[30, 50], [75, 45]]);
    near(inside.rgba[0]!, CLEAR);
    near(inside.rgba[1]!, [255, 0, 0, 255]);
    const outside = await probe({ elements, groups: [{ from: 1, to: 2, effects: [], clip: { from: 0, to: 1, outside: true } }] }, [[30, 50], [75, 45]]);
    near(outside.rgba[0]!, [255, 0, 0, 255]);
    near(outside.rgba[1]!, [0, 0, 0, 255]); // the mask shape itself, drawn beneath
    const otherColour = await probe({ elements, groups: [{ from: 1, to: 2, effects: [], clip: { from: 0, to: 1, colours: ['#ffffffff'] } }] }, [[75, 45]]);
    near(otherColour.rgba[0]!, [0, 0, 0, 255]);
  });

  it('apply a stroke’s own style effects once, through the group the render list gives them', async () => {
    const effects = [{ kind: 'opacity', amount: 0.5 }];
    const faded = stroke([[20, 50, 20], [180, 50, 20]], '#ff0000ff', { effects });
    near((await probe({ elements: [faded], groups: [{ from: 0, to: 1, effects }] }, [[100, 50]])).rgba[0]!, [255, 0, 0, 128], 3);
  });
});

describe('onion skins', () => {
  it('draw beneath the frame in their own colour, faded', async () => {
    const onion = [{ elements: [stroke([[20, 30, 10], [180, 30, 10]], '#000000ff')], color: '#0000ffff', opacity: 0.5 }];
    const { rgba } = await probe({ onion, elements: [stroke([[100, 10, 10], [100, 90, 10]], '#ff0000ff')] }, [[50, 30], [100, 30]]);
    near(rgba[0]!, [0, 0, 255, 128], 3);
    near(rgba[1]!, [255, 0, 0, 255]);
  });
});

describe('pictures and raster tiles', () => {
  const picturePng = rgbaPng(4, 4, (x, y) => (x < 2 ? [255, 0, 0, 255] : y < 2 ? [0, 0, 255, 255] : [0, 255, 0, 128]));

  it('draw a prepared picture on its transform', async () => {
    const images = { p1: { id: 'p1', name: 'quad', format: 'png', width: 4, height: 4, data: picturePng } };
    const element = item({ type: 'image', imageId: 'p1', width: 40, height: 40, transform: M(100, 10) });
    const { rgba } = await probe({ images, elements: [element] }, [[105, 30], [135, 15], [135, 45], [95, 30]]);
    near(rgba[0]!, [255, 0, 0, 255]);
    near(rgba[1]!, [0, 0, 255, 255]);
    near(rgba[2]!, [0, 255, 0, 128], 3);
    near(rgba[3]!, CLEAR);
  });

  it('smooth a picture’s edges: a pixel the edge halves is half covered', async () => {
    const red = { p1: { id: 'p1', name: 'red', format: 'png', width: 2, height: 2, data: rgbaPng(2, 2, () => [255, 0, 0, 255]) } };
    // x from 100.5: the left edge runs through the middle of pixel column 100
    const element = item({ type: 'image', imageId: 'p1', width: 40, height: 40, transform: M(100.5, 10) });
    const { rgba } = await probe({ images: red, elements: [element] }, [[100, 30], [101, 30], [99, 30]]);
    near(rgba[0]!, [255, 0, 0, 128], 3);
    near(rgba[1]!, [255, 0, 0, 255]);
    near(rgba[2]!, CLEAR);
  });

  it('skip a picture that cannot be decoded without failing the frame', async () => {
    const images = { bad: { id: 'bad', name: 'x', format: 'png', width: 4, height: 4, data: new Uint8Array([1, 2, 3]) } };
    const elements = [item({ type: 'image', imageId: 'bad', width: 40, height: 40, transform: M() }), stroke([[100, 50, 10], [150, 50, 10]], '#ff0000ff')];
    const { rgba } = await probe({ images, elements }, [[20, 20], [120, 50]]);
    near(rgba[0]!, CLEAR);
    near(rgba[1]!, [255, 0, 0, 255]);
  });

  it('draw a tile on its 256-pixel grid cell in the first frame that meets it', async () => {
    const tilePng = rgbaPng(256, 256, (x) => (x < 128 ? [0, 128, 255, 255] : [255, 255, 0, 64]));
    const tile = item({ type: 'tile', x: -1, y: 0, data: tilePng, transform: M(300, 0) });
    // cell −1 spans x −256..0, moved by 300: 44..300, its right half from 172
    const { rgba, redraws } = await probe({ elements: [tile] }, [[50, 50], [40, 50], [180, 50]]);
    expect(redraws).toBe(0);
    near(rgba[0]!, [0, 128, 255, 255]);
    near(rgba[1]!, CLEAR);
    near(rgba[2]!, [255, 255, 0, 64]);
  });
});

describe('brush strokes', () => {
  const def = {
    name: 'test', hardness: 0.5, roundness: 1, angle: 0, followStroke: 0, spacing: 0.1, flow: 0.8, flowMin: 0.8, opacity: 1,
    scatter: 0, sizeJitter: 0, angleJitter: 0, followTilt: false, buildUp: false,
  };
  const brushed = (d: Record<string, unknown>) => stroke([[20, 50, 30], [180, 50, 30]], '#000000ff', { brush: { seed: 3, def: { ...def, ...d } } });
  const row = Array.from({ length: 80 }, (_, i) => [20 + i * 2, 44] as const);
  const alphas = async (d: Record<string, unknown>) => (await probe({ elements: [brushed(d)] }, row)).rgba.map((p) => p[3]!);
  const mean = (a: number[]) => a.reduce((s, v) => s + v, 0) / a.length;

  it('lay dabs down with their flow and opacity, softer at lower hardness', async () => {
    const { rgba } = await probe({ elements: [brushed({})] }, [[100, 50], [100, 80]]);
    expect(rgba[0]![3]).toBeGreaterThan(150);
    expect(rgba[0]![3]).toBeLessThanOrEqual(210); // flow 0.8 without build-up
    near(rgba[1]!, CLEAR);
    const half = await probe({ elements: [brushed({ opacity: 0.5 })] }, [[100, 50]]);
    expect(Math.abs(half.rgba[0]![3] - rgba[0]![3] / 2)).toBeLessThan(6);
    expect(mean(await alphas({ hardness: 0 }))).toBeLessThan(mean(await alphas({ hardness: 0.95 })));
  });

  it('build up where dabs overlap only with build-up on', async () => {
    expect(mean(await alphas({ buildUp: true, flow: 0.2, flowMin: 0.2 }))).toBeGreaterThan(mean(await alphas({ flow: 0.2, flowMin: 0.2 })) + 20);
  });

  it('take their tip texture, the paper grain and wet edges into the picture', async () => {
    const round = await alphas({});
    const tipped = await alphas({ tip: 'chalk' });
    expect(tipped.join()).not.toBe(round.join());
    const grained = await alphas({ grain: { mode: 'multiply', depth: 1, scale: 1, paper: 'canvas' } });
    expect(new Set(grained).size).toBeGreaterThan(new Set(round).size);
    const heights = await alphas({ grain: { mode: 'height', depth: 0.8, scale: 1, paper: 'sketch' } });
    expect(heights.join()).not.toBe(grained.join());
    const edge = [[100, 36]] as const;
    const dry = (await probe({ elements: [brushed({ hardness: 0.9 })] }, edge)).rgba[0]![3];
    const wet = (await probe({ elements: [brushed({ hardness: 0.9, wetEdges: 1 })] }, edge)).rgba[0]![3];
    expect(wet).not.toBe(dry);
  });

  it('paint in the stroke’s colour only where the dabs fall, with tip and grain', async () => {
    const coloured = stroke([[20, 50, 30], [180, 50, 30]], '#c03010ff', { brush: { seed: 3, def: { ...def, tip: 'chalk', grain: { mode: 'multiply', depth: 0.5, scale: 1, paper: 'canvas' } } } });
    const { rgba } = await probe({ elements: [coloured] }, [[100, 50], [60, 48], [100, 70], [100, 30]]);
    for (const p of rgba.slice(0, 2)) {
      expect(p[3]).toBeGreaterThan(20);
      near(p.slice(0, 3).concat(0), [0xc0, 0x30, 0x10, 0], 4);
    }
    near(rgba[2]!, CLEAR);
    near(rgba[3]!, CLEAR);
  });

  it('jitter their dabs by the seed', async () => {
    const jitter = { scatter: 0.6, sizeJitter: 0.6 };
    const a = await probe({ elements: [brushed(jitter)] }, row);
    const b = await probe({ elements: [{ ...brushed(jitter), element: { ...brushed(jitter).element, style: { color: '#000000ff', widthScale: 1, brush: { seed: 4, def: { ...def, ...jitter } } } } }] }, row);
    expect(a.rgba.join()).not.toBe(b.rgba.join());
  });
});

describe('the renderer itself', () => {
  const run = (script: string, ...args: unknown[]) =>
    kivo.driver.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
       (async () => { const { CanvasRenderer } = window.__kivoTest.render; ${script} })().then(done, (e) => done('threw: ' + (e && e.message || e)));`,
      ...args,
    );

  it('fails with "WebGL2 is not available" on a canvas without WebGL2', async () => {
    const answer = await run(`
      const canvas = document.createElement('canvas');
      canvas.getContext('2d');
      try { new CanvasRenderer(canvas, () => {}); return 'made'; } catch (e) { return e.message; }`);
    expect(answer).toBe('WebGL2 is not available');
  });

  it('puts every frame on screen, one with nothing but the paper too, before and after a stroke', async () => {
    // The canvas sits on a magenta page corner: anything see-through on screen shows magenta.
    await kivo.driver.executeScript(`
      const { CanvasRenderer, fromWire } = window.__kivoTest.render;
      const canvas = document.createElement('canvas');
      canvas.style.cssText = 'position: fixed; left: 0; top: 0; width: 200px; height: 100px; z-index: 10000; background: #ff00ff';
      document.body.append(canvas);
      const renderer = new CanvasRenderer(canvas, () => {});
      renderer.resize(200, 100, 1);
      window.__onScreen = { canvas, renderer, specs: arguments[0].map(fromWire) };`,
      // The paper lies on whole pixels, so it goes down without a single draw call.
      [[], [stroke([[20, 40, 20], [140, 40, 20]], '#203040ff')]].map((elements) =>
        wireSpec({ view: { x: 20, y: 10, zoom: 1, turn: 0 }, pasteboard: [0, 0, 1, 1], artboard: { width: 160, height: 80, background: [1, 1, 1, 1] }, elements }),
      ),
    );
    const window = await programWindow(kivo.pid()!, / - Kivo$/);
    // What the X server shows at the canvas's centre and corner once the frame is on screen
    // (or the time is up).
    const shown = async (which: number, centre: Rgba): Promise<Rgba[]> => {
      await kivo.driver.executeAsyncScript(
        `const done = arguments[arguments.length - 1];
         window.__onScreen.renderer.render(window.__onScreen.specs[arguments[0]]);
         requestAnimationFrame(() => requestAnimationFrame(() => done()));`,
        which,
      );
      const points = [[100, 50], [5, 5]] as const;
      const at = (picture: Awaited<ReturnType<typeof screenUntil>>) => points.map(([x, y]) => [...picture.at(x, y), 255] as Rgba);
      const close = (a: Rgba, b: Rgba) => a.every((v, i) => Math.abs(v - b[i]!) <= 2);
      return at(await screenUntil(window, (picture) => close(at(picture)[0]!, centre) && close(at(picture)[1]!, [0, 0, 255, 255])));
    };
    try {
      const paper = await shown(0, [255, 255, 255, 255]);
      const drawn = await shown(1, [0x20, 0x30, 0x40, 255]);
      const paperAgain = await shown(0, [255, 255, 255, 255]);
      near(paper[0]!, [255, 255, 255, 255]);
      near(drawn[0]!, [0x20, 0x30, 0x40, 255]);
      near(paperAgain[0]!, [255, 255, 255, 255]);
      for (const frame of [paper, drawn, paperAgain]) near(frame[1]!, [0, 0, 255, 255]);
    } finally {
      await kivo.driver.executeScript('window.__onScreen.renderer.dispose(); window.__onScreen.canvas.remove(); delete window.__onScreen;');
    }
  });

  it('reads into the given buffer when its size fits, else into a new one', async () => {
    const answer = await run(`
      const r = new CanvasRenderer(document.createElement('canvas'), () => {});
      r.resize(8, 4, 1);
      r.render({ view: { x: 0, y: 0, zoom: 1, turn: 0 }, pasteboard: [1, 0, 0, 1], elements: [] });
      const fits = new Uint8Array(8 * 4 * 4);
      const same = r.pixels(fits) === fits;
      const other = r.pixels(new Uint8Array(3));
      r.dispose();
      return { same, otherLength: other.length, first: Array.from(fits.slice(0, 4)) };`);
    expect(answer).toEqual({ same: true, otherLength: 128, first: [255, 0, 0, 255] });
  });

  it('draws and reads nothing while the context is lost, and asks for a redraw when it is back', async () => {
    const answer = await run(`
      const canvas = document.createElement('canvas');
      let redraws = 0;
      const r = new CanvasRenderer(canvas, () => redraws++);
      r.resize(4, 4, 1);
      const spec = { view: { x: 0, y: 0, zoom: 1, turn: 0 }, pasteboard: [0, 1, 0, 1], elements: [] };
      const lose = canvas.getContext('webgl2').getExtension('WEBGL_lose_context');
      lose.loseContext();
      await new Promise((ok) => setTimeout(ok, 50));
      r.render(spec);
      const whileLost = r.pixels();
      lose.restoreContext();
      for (let i = 0; i < 100 && redraws === 0; i++) await new Promise((ok) => setTimeout(ok, 20));
      r.render(spec);
      const after = r.pixels();
      r.dispose();
      return { whileLost, redraws, after: after && Array.from(after.slice(0, 4)) };`);
    expect(answer).toEqual({ whileLost: null, redraws: 1, after: [0, 255, 0, 255] });
  });

  it('drops its pictures’ textures with a lost context and uploads them again once it is back', async () => {
    const picture = { id: 'p1', name: 'red', format: 'png', width: 2, height: 2, data: rgbaPng(2, 2, () => [255, 0, 0, 255]) };
    const spec = wireSpec({ images: { p1: picture }, elements: [item({ type: 'image', imageId: 'p1', width: 4, height: 4, transform: M() })] });
    const answer = await run(`
      const { fromWire } = window.__kivoTest.render;
      const spec = fromWire(arguments[0]);
      const canvas = document.createElement('canvas');
      let redraws = 0;
      const r = new CanvasRenderer(canvas, () => redraws++);
      r.resize(4, 4, 1);
      await r.prepare(Object.values(spec.images));
      r.render(spec);
      const before = { bytes: r.cachedBytes.textures, pixel: Array.from(r.pixels().slice(0, 4)) };
      const lose = canvas.getContext('webgl2').getExtension('WEBGL_lose_context');
      lose.loseContext();
      await new Promise((ok) => setTimeout(ok, 50));
      const lost = r.cachedBytes.textures;
      lose.restoreContext();
      for (let i = 0; i < 100 && redraws === 0; i++) await new Promise((ok) => setTimeout(ok, 20));
      r.render(spec);
      const after = Array.from(r.pixels().slice(0, 4));
      r.dispose();
      return { before, lost, after };`, spec);
    expect(answer).toEqual({ before: { bytes: expect.any(Number), pixel: [255, 0, 0, 255] }, lost: 0, after: [255, 0, 0, 255] });
    expect((answer as { before: { bytes: number } }).before.bytes).toBeGreaterThan(0);
  });

  it('keeps its geometry cache within budget and frees it on dispose', async () => {
    const answer = await run(`
      const r = new CanvasRenderer(document.createElement('canvas'), () => {});
      r.resize(64, 64, 1);
      const elements = [];
      for (let i = 0; i < 50; i++) {
        elements.push({ element: { type: 'stroke', id: 's' + i, points: new Float32Array([0, i, 2, 0, 60, i, 2, 1]), style: { color: '#000000ff', widthScale: 1 } }, matrix: { a: 1, b: 0, c: 0, d: 1, tx: 0, ty: 0 }, layerId: 'L', outline: false });
      }
      r.render({ view: { x: 0, y: 0, zoom: 1, turn: 0 }, pasteboard: [0, 0, 0, 0], elements });
      const used = r.cachedBytes.geometry;
      r.dispose();
      r.render({ view: { x: 0, y: 0, zoom: 1, turn: 0 }, pasteboard: [0, 0, 0, 0], elements });
      return { used: used > 0, after: r.cachedBytes.geometry, pixels: r.pixels() };`);
    expect(answer).toEqual({ used: true, after: 0, pixels: null });
  });
});

describe('frames drawn from kept layers', () => {
  const colour = fc.tuple(fc.integer({ min: 0, max: 255 }), fc.integer({ min: 0, max: 255 }), fc.integer({ min: 0, max: 255 }), fc.constantFrom(255, 160, 90)).map((c) => `#${c.map((v) => v.toString(16).padStart(2, '0')).join('')}`);
  const layer = fc.integer({ min: 0, max: 2 });
  const sample = fc.tuple(fc.integer({ min: -20, max: 180 }), fc.integer({ min: -20, max: 140 }), fc.integer({ min: 1, max: 14 }));
  const added = fc.record({ add: layer, samples: fc.array(sample, { minLength: 1, maxLength: 5 }), colour });
  const inserted = fc.record({ insert: layer, under: fc.integer({ min: 1, max: 3 }), samples: fc.array(sample, { minLength: 1, maxLength: 5 }), colour });
  const removed = fc.record({ remove: layer, at: fc.nat(20) });
  const recoloured = fc.record({ recolour: layer, at: fc.nat(20), colour });
  const edit = fc.oneof(
    { weight: 5, arbitrary: added },
    { weight: 3, arbitrary: inserted },
    removed,
    recoloured,
    // Edits that arrive between two display frames: changes apart from each other in one frame.
    { weight: 2, arbitrary: fc.record({ together: fc.array(fc.oneof(added, inserted, removed, recoloured), { minLength: 2, maxLength: 4 }) }) },
    fc.record({ shift: layer, dx: fc.integer({ min: -15, max: 15 }), dy: fc.integer({ min: -15, max: 15 }) }),
    fc.record({ opacity: layer, amount: fc.option(fc.double({ min: 0.2, max: 1, noNaN: true })) }),
    fc.record({ swap: layer, with: layer }),
    fc.record({ pan: fc.integer({ min: -30, max: 30 }), dy: fc.integer({ min: -30, max: 30 }) }),
    fc.record({ onion: fc.option(layer) }),
  );

  // A region redrawn beneath a translucent stroke that crosses the region's lower edge, then a
  // wider stroke on top resolving the samples just below it.
  const crossingRedraw: Edit[] = [
    { add: 2, samples: [[0, 0, 1]], colour: '#000000ff' },
    { add: 2, samples: [[0, 3, 3]], colour: '#0000005a' },
    { remove: 2, at: 0 },
    { add: 2, samples: [[0, 0, 3]], colour: '#000000ff' },
  ];

  // A guest's frame: another's stroke put beneath its own waiting one, far from it, and its next
  // one on top, in one frame; then one of them taken away with a see-through one crossing it.
  const apartInOneFrame: Edit[] = [
    { add: 0, samples: [[10, 10, 6], [60, 20, 6]], colour: '#20a020ff' },
    { add: 0, samples: [[140, 100, 5], [100, 90, 5]], colour: '#a02020ff' },
    { together: [{ insert: 0, under: 1, samples: [[20, 15, 8], [40, 100, 8]], colour: '#2020a0a0' }, { add: 0, samples: [[150, 20, 4]], colour: '#000000ff' }] },
    { together: [{ remove: 0, at: 1 }, { insert: 0, under: 2, samples: [[30, 30, 9], [130, 95, 3]], colour: '#0000005a' }] },
  ];

  it('match a redraw of everything, within one level, over any run of edits; read back where they changed, exactly', async () => {
    await fc.assert(
      fc.asyncProperty(fc.array(edit, { minLength: 1, maxLength: 14 }), fc.boolean(), async (edits, seeThrough) => {
        const answer = (await kivo.driver.executeScript('return window.__kivoTest.render.incrementalProbe(arguments[0])', { width: 160, height: 120, layers: 3, edits, seeThrough })) as { worst: number; at: number; partial: number; partialAt: number };
        expect(answer, JSON.stringify(edits)).toEqual(expect.objectContaining({ worst: expect.any(Number), partial: expect.any(Number) }));
        expect(answer.worst, `after edit ${answer.at} of ${JSON.stringify(edits)}`).toBeLessThanOrEqual(1);
        expect(answer.partial, `read back after edit ${answer.partialAt} of ${JSON.stringify(edits)}, see-through ${seeThrough}`).toBe(0);
      }),
      // Shrinking through the browser can outlast the test's time on a slow machine: the first
      // failing run is reported as found (its seed and path replay it with shrinking).
      { numRuns: 40, examples: [[crossingRedraw, false], [apartInOneFrame, true]], endOnFailure: true },
    );
  });

  it('match a redraw of everything through a turned and zoomed view', async () => {
    // Where a change reaches is found through the view: turned, a box's corners swap extremes.
    await fc.assert(
      fc.asyncProperty(fc.array(edit, { minLength: 1, maxLength: 10 }), fc.constantFrom(0.6, 2.2, -1.9), async (edits, turn) => {
        const answer = (await kivo.driver.executeScript('return window.__kivoTest.render.incrementalProbe(arguments[0])', { width: 160, height: 120, layers: 3, edits, zoom: 1.3, turn })) as { worst: number; at: number; partial: number; partialAt: number };
        expect(answer, JSON.stringify(edits)).toEqual(expect.objectContaining({ worst: expect.any(Number), partial: expect.any(Number) }));
        expect(answer.worst, `turned ${turn}, after edit ${answer.at} of ${JSON.stringify(edits)}`).toBeLessThanOrEqual(1);
        expect(answer.partial, `read back, turned ${turn}, after edit ${answer.partialAt} of ${JSON.stringify(edits)}`).toBe(0);
      }),
      { numRuns: 20, endOnFailure: true },
    );
  });

  it('carry the last frame while the view moves, and redraw in full once it rests', async () => {
    const answer = (await kivo.driver.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
       const { CanvasRenderer, fromWire } = window.__kivoTest.render;
       const r = new CanvasRenderer(document.createElement('canvas'), () => {});
       r.resize(200, 100, 1);
       const spec = fromWire(arguments[0]);
       const at = (pixels, x, y) => Array.from(pixels.subarray(((99 - y) * 200 + x) * 4, ((99 - y) * 200 + x) * 4 + 4));
       r.render(spec);
       const before = [at(r.pixels(), 50, 50), at(r.pixels(), 150, 50)];
       // A stroke off the canvas to the left comes into view only with the full frame.
       // By whole pixels (copied), then by a part of one (drawn through the move).
       const answers = [60, 60.5].map((by) => {
         r.render(spec);
         const moved = { ...spec, view: { ...spec.view, x: spec.view.x + by } };
         r.render(moved, { moving: true });
         const moving = r.pixels();
         r.render(moved);
         const rest = r.pixels();
         return { moving: [at(moving, 110, 50), at(moving, 70, 50), at(moving, 10, 50)], rest: [at(rest, 110, 50), at(rest, 10, 50)] };
       });
       r.dispose();
       done({ before, answers });`,
      wireSpec({
        view: { x: -100, y: 0, zoom: 1, turn: 0 },
        pasteboard: [0, 0, 1, 1],
        artboard: { width: 400, height: 100, background: [1, 1, 1, 1] },
        elements: [stroke([[140, 50, 10], [160, 50, 10]], '#ff0000ff'), stroke([[40, 50, 10], [60, 50, 10]], '#00ff00ff')],
      }),
    )) as { before: Rgba[]; answers: { moving: Rgba[]; rest: Rgba[] }[] };
    near(answer.before[0]!, [255, 0, 0, 255]);
    near(answer.before[1]!, [255, 255, 255, 255]);
    expect(answer.answers).toHaveLength(2);
    for (const { moving, rest } of answer.answers) {
      near(moving[0]!, [255, 0, 0, 255]); // carried along with the view
      near(moving[1]!, [255, 255, 255, 255]); // the paper where the stroke was
      near(moving[2]!, [255, 255, 255, 255]); // beyond the last frame: the paper, nothing stale
      near(rest[0]!, [255, 0, 0, 255]);
      near(rest[1]!, [0, 255, 0, 255]);
    }
  });

  it('read back only the box a frame redrew, one layer alone or several, and nothing when nothing changed', async () => {
    const answer = (await kivo.driver.executeScript(
      `const { CanvasRenderer, fromWire } = window.__kivoTest.render;
       const r = new CanvasRenderer(document.createElement('canvas'), () => {});
       r.resize(200, 100, 1);
       const buffer = new Uint8Array(200 * 100 * 4);
       const [alone, added, other] = arguments[0].map(fromWire);
       const read = (spec) => { r.render(spec, { show: false }); return r.changedPixels(buffer); };
       const frames = [read(alone), read(alone), read({ ...alone, elements: [...alone.elements, added] })];
       const two = { ...alone, elements: [...alone.elements, added, other] };
       // The same stroke again, on top of the other layer.
       frames.push(read(two), read({ ...two, elements: [...two.elements, { ...added, layerId: 'M', element: { ...added.element, id: 'again' } }] }));
       const fresh = r.changedPixels(new Uint8Array(buffer.length));
       const whole = Array.from(r.pixels()).every((v, i) => v === buffer[i]);
       r.dispose();
       return { frames, fresh, whole };`,
      [
        wireSpec({ pasteboard: [1, 1, 1, 1], elements: [stroke([[10, 10, 4], [50, 10, 4]], '#000000ff')] }),
        toWire(stroke([[150, 80, 4], [160, 80, 4]], '#ff0000ff')),
        toWire({ ...stroke([[10, 50, 4], [50, 50, 4]], '#0000ffff'), layerId: 'M' }),
      ],
    )) as { frames: ([number, number, number, number] | null)[]; fresh: [number, number, number, number] | null; whole: boolean };
    const [first, same, added, layered, again] = answer.frames;
    expect(first).toEqual([0, 0, 200, 100]); // nothing read before: all of it
    expect(same).toBeNull();
    // The stroke added at (150..160, 80 from the top): a box around it, rows from the bottom.
    const around = (box: [number, number, number, number] | null | undefined) => {
      expect(box).not.toBeNull();
      const [x, y, w, h] = box!;
      expect(x).toBeLessThanOrEqual(146);
      expect(x + w).toBeGreaterThanOrEqual(164);
      expect(y).toBeLessThanOrEqual(16);
      expect(y + h).toBeGreaterThanOrEqual(24);
      expect(w * h).toBeLessThan(200 * 100 / 4);
    };
    around(added);
    expect(layered).toEqual([0, 0, 200, 100]); // a second layer: the frame is put together anew
    around(again);
    expect(answer.fresh).toEqual([0, 0, 200, 100]); // another buffer knows nothing yet
    expect(answer.whole).toBe(true);
  });

  // In the page: a renderer `r` of that size, whose draw calls `draws` counts.
  const countedRenderer = (width: number, height: number) => `
    const canvas = document.createElement('canvas');
    const r = new CanvasRenderer(canvas, () => {});
    r.resize(${width}, ${height}, 1);
    const gl = canvas.getContext('webgl2');
    let draws = 0;
    for (const name of ['drawArrays', 'drawElements']) {
      const draw = gl[name].bind(gl);
      gl[name] = (...args) => { draws++; return draw(...args); };
    }`;

  it('draw a layer held over frames once, and only the layer that changed', async () => {
    const answer = (await kivo.driver.executeScript(
      `const { CanvasRenderer, fromWire } = window.__kivoTest.render;
       ${countedRenderer(64, 32)}
       const spec = fromWire(arguments[0]);
       const count = (s, options) => { draws = 0; r.render(s, options); return draws; };
       const held = { keep: () => true, show: false };
       const first = count(spec, held);
       const again = count({ ...spec, elements: [...spec.elements] }, held);
       const recoloured = { ...spec.elements[1], element: { ...spec.elements[1].element, style: { color: '#ff0000ff', widthScale: 1 } } };
       const oneChanged = count({ ...spec, elements: [spec.elements[0], recoloured] }, held);
       const straight = count({ ...spec, elements: [spec.elements[0], recoloured] }, { keep: () => false, show: false });
       const skin = (element) => ({ ...spec, elements: [spec.elements[0], recoloured], onion: [{ elements: [element], color: '#0000ffff', opacity: 0.5 }] });
       const skinned = count(skin(spec.elements[1]), held);
       const skinAgain = count(skin(spec.elements[1]), held);
       const skinChanged = count(skin(recoloured), held);
       r.dispose();
       return { first, again, oneChanged, straight, skinned, skinAgain, skinChanged };`,
      wireSpec({ elements: [stroke([[10, 10, 4], [50, 10, 4]], '#000000ff'), { ...stroke([[10, 20, 4], [50, 20, 4]], '#000000ff'), layerId: 'M' }] }),
    )) as { first: number; again: number; oneChanged: number; straight: number; skinned: number; skinAgain: number; skinChanged: number };
    // Each layer is a stroke draw and a pass onto the frame.
    expect(answer.first).toBe(4);
    expect(answer.again).toBe(0); // the same records: the frame is the last one
    expect(answer.oneChanged).toBe(3); // the changed layer drawn, both passed onto where it lies
    expect(answer.straight).toBe(2); // without keeping, the strokes straight onto the frame
    expect(answer.skinned).toBe(4); // the skin drawn, then it and both layers passed onto the frame
    expect(answer.skinAgain).toBe(0); // an onion skin of the same records is kept like a layer
    expect(answer.skinChanged).toBe(4); // only the skin drawn anew, everything passed where it lies
  });

  // The largest difference of a channel between a frame and a fresh renderer's frame of the same spec.
  const AGAINST_FRESH = `
    const fresh = (s, width, height) => {
      const other = new CanvasRenderer(document.createElement('canvas'), () => {});
      other.resize(width, height, 1);
      other.render(s);
      const pixels = other.pixels();
      other.dispose();
      return pixels;
    };
    const worstAgainstFresh = (r, s) => {
      const a = r.pixels();
      const b = fresh(s, r.width, r.height);
      let worst = 0;
      for (let i = 0; i < a.length; i++) worst = Math.max(worst, Math.abs(a[i] - b[i]));
      return worst;
    };`;

  it('redraw a layer only where items went in beneath its top ones, or came out', async () => {
    // Each stroke has a placement of its own, so each is a draw of its own: the count says which were drawn.
    const at = (tx: number, colour: string) => ({ ...stroke([[5, 30, 6], [20, 30, 6]], colour), matrix: M(tx) });
    const [a, b, c, x, pending, over] = [at(0, '#000000ff'), at(30, '#202020ff'), at(60, '#404040ff'), at(90, '#ff0000ff'), at(150, '#0000ffa0'), at(146, '#00ff00ff')];
    const confirmed = { ...pending, element: { ...pending.element } }; // the same stroke, a new record
    // Indices into one decoded list, so items kept from frame to frame are the same records.
    const all = [a, b, c, x, pending, over, confirmed];
    const lists = [[a, b, c, pending], [a, b, c, x, pending], [a, b, c, x, over, pending], [a, b, c, x, over, confirmed], [a, b, c, over, confirmed]].map((list) => list.map((i) => all.indexOf(i)));
    const answer = (await kivo.driver.executeScript(
      `const { CanvasRenderer, fromWire } = window.__kivoTest.render;
       ${AGAINST_FRESH}
       ${countedRenderer(200, 60)}
       const spec = fromWire(arguments[0]);
       const frames = arguments[1].map((list) => {
         const s = { ...spec, elements: list.map((i) => spec.elements[i]) };
         draws = 0;
         r.render(s);
         return { draws, worst: worstAgainstFresh(r, s) };
       });
       r.dispose();
       return frames;`,
      wireSpec({ elements: all }),
      lists,
    )) as { draws: number; worst: number }[];
    // Draws of strokes (the see-through one, pending or confirmed, takes two: its depths, then
    // its colour); the frame's only layer is drawn over the paper, so nothing more goes on.
    expect(answer.map((f) => f.draws)).toEqual([
      5, // the layer drawn whole
      1, // a stroke beneath the top one, apart from it: only that stroke
      3, // beneath the top one and over it: both
      3, // the top one's record replaced: it and the one it lies over
      0, // a stroke taken out from where nothing else lies
    ]);
    expect(answer.map((f) => f.worst)).toEqual([0, 0, 0, 0, 0]);
  });

  it('redraw a region beneath translucent fills and strokes that cross its edges, leaving what lies outside it', async () => {
    // A small stroke taken out from over a translucent square and stroke that reach past its
    // region on every side, then a thin stroke whose own region takes in the pixels just beside
    // the first one's: those are put onto the layer again, as the redraw left them.
    const square = shape([[30, 10, 60, 10, 60, 40, 30, 40]], '#0000ff80');
    const across = stroke([[25, 21, 5], [55, 21, 5]], '#00ff0060');
    const small = stroke([[44, 18, 2]], '#000000ff');
    const thin = stroke([[36, 12, 1], [36, 36, 1]], '#000000ff');
    const all = [square, across, small, thin];
    const lists = [[square, across, small], [square, across], [square, across, thin]].map((list) => list.map((i) => all.indexOf(i)));
    const worst = (await kivo.driver.executeScript(
      `const { CanvasRenderer, fromWire } = window.__kivoTest.render;
       ${AGAINST_FRESH}
       const r = new CanvasRenderer(document.createElement('canvas'), () => {});
       r.resize(100, 60, 1);
       const spec = fromWire(arguments[0]);
       const worst = arguments[1].map((list) => {
         const s = { ...spec, elements: list.map((i) => spec.elements[i]) };
         r.render(s);
         return worstAgainstFresh(r, s);
       });
       r.dispose();
       return worst;`,
      wireSpec({ artboard: { width: 100, height: 60, background: [1, 1, 1, 1] }, elements: all }),
      lists,
    )) as number[];
    expect(worst).toEqual([0, 0, 0]);
  });

  it('keep the layers a frame uses while it is drawn, though they take more than the budget', async () => {
    const answer = (await kivo.driver.executeScript(
      `const { CanvasRenderer, fromWire } = window.__kivoTest.render;
       ${AGAINST_FRESH}
       const [width, height] = [64, 32];
       const layer = width * height * 4;
       const budget = 1.5 * layer;
       const r = new CanvasRenderer(document.createElement('canvas'), () => {}, budget);
       r.resize(width, height, 1);
       const answers = arguments[0].map((wire) => {
         const s = fromWire(wire);
         r.render(s);
         return { worst: worstAgainstFresh(r, s), within: r.cachedBytes.layers <= budget + width * height * (4 + 8 * 4) };
       });
       r.dispose();
       return answers;`,
      [0, 1].map((shift) =>
        wireSpec({ elements: ['A', 'B', 'C', 'D'].map((layerId, i) => ({ ...stroke([[8 + 12 * i + shift, 4, 6], [8 + 12 * i + shift, 28, 6]], ['#ff0000ff', '#00ff00ff', '#0000ffff', '#000000ff'][i]!), layerId })) }),
      ),
    )) as { worst: number; within: boolean }[];
    // Four layers' textures where the budget holds one and a half: the frame draws every one,
    // and afterwards the cache is trimmed back to the budget.
    expect(answer).toEqual([{ worst: 0, within: true }, { worst: 0, within: true }]);
  });

  it('keep the layers in their own cache, emptied when the context is lost', async () => {
    const answer = (await kivo.driver.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
       const { CanvasRenderer, fromWire } = window.__kivoTest.render;
       const canvas = document.createElement('canvas');
       const r = new CanvasRenderer(canvas, () => {});
       r.resize(64, 32, 1);
       r.render(fromWire(arguments[0]));
       const kept = r.cachedBytes.layers;
       canvas.getContext('webgl2').getExtension('WEBGL_lose_context').loseContext();
       setTimeout(() => {
         const lost = r.cachedBytes.layers;
         r.dispose();
         done({ kept, lost });
       }, 50);`,
      wireSpec({ elements: [stroke([[10, 10, 4], [50, 10, 4]], '#000000ff'), { ...stroke([[10, 20, 4], [50, 20, 4]], '#000000ff'), layerId: 'M' }] }),
    )) as { kept: number; lost: number };
    expect(answer.kept).toBeGreaterThanOrEqual(2 * 64 * 32 * 4); // a texture for each layer
    expect(answer.lost).toBe(0);
  });
});
