import { describe, expect, it } from 'vitest';

import { applyCommand } from '../commands';
import { packDocument, unpackDocument } from '../files';
import { newSceneDocument } from '../model/document';
import { tiltToAngles } from './penSample';
import { MIN_WIDTH_SHARE, StrokeBuilder } from './strokeBuilder';

const sample = (x: number, y: number, pressure = 0.5, time = 0, extra: { azimuth?: number; altitude?: number } = {}) => ({
  x,
  y,
  pressure,
  time,
  ...extra,
});

describe('StrokeBuilder', () => {
  it('keeps every sample as x, y, width and time since the stroke began', () => {
    const builder = new StrokeBuilder({ size: 10, colour: '#112233ff', pen: false });
    builder.add(sample(1, 2, 0.5, 1000));
    builder.add(sample(3, 4, 0.5, 1008));
    builder.add(sample(5, 6, 0.5, 1016.5));
    const stroke = builder.finish('S1')!;
    expect(stroke.type).toBe('stroke');
    expect(stroke.id).toBe('S1');
    expect(stroke.style).toEqual({ color: '#112233ff', widthScale: 1 });
    expect(Array.from(stroke.points)).toEqual([1, 2, 10, 0, 3, 4, 10, 8, 5, 6, 10, 16.5]);
    expect(stroke.pen).toBeUndefined();
  });

  it('gives pens pressure-dependent widths and the pen data per sample', () => {
    const builder = new StrokeBuilder({ size: 20, colour: '#000000ff', pen: true });
    builder.add(sample(0, 0, 0, 0, { azimuth: 1, altitude: 0.5 }));
    builder.add(sample(1, 0, 1, 5, { azimuth: 2, altitude: 1.5 }));
    builder.add(sample(2, 0, 0.5, 9));
    const stroke = builder.finish('S2')!;
    const widths = [2, 6, 10].map((i) => stroke.points[i]!);
    expect(widths[0]).toBeCloseTo(20 * MIN_WIDTH_SHARE);
    expect(widths[1]).toBeCloseTo(20);
    expect(widths[2]).toBeCloseTo(20 * (MIN_WIDTH_SHARE + (1 - MIN_WIDTH_SHARE) * 0.5));
    expect(Array.from(stroke.pen!)).toEqual([0, 1, 0.5, 1, 2, 1.5, 0.5, 0, Math.fround(Math.PI / 2)]);
  });

  it('folds a sample at the very point of the last into it, keeping the harder press', () => {
    const builder = new StrokeBuilder({ size: 10, colour: '#000000ff', pen: true });
    expect(builder.add(sample(1, 1, 0.2, 0))).toBe(true);
    expect(builder.add(sample(1, 1, 0.9, 4))).toBe(false);
    expect(builder.add(sample(1, 1, 0.1, 6))).toBe(false);
    expect(builder.count).toBe(1);
    const stroke = builder.finish('S3')!;
    expect(stroke.points[2]).toBeCloseTo(10 * (MIN_WIDTH_SHARE + (1 - MIN_WIDTH_SHARE) * 0.9));
    expect(stroke.pen![0]).toBeCloseTo(0.9);
  });

  it('leaves out samples that are not numbers and never lets time run backwards', () => {
    const builder = new StrokeBuilder({ size: 4, colour: '#000000ff', pen: false });
    builder.add(sample(0, 0, 0.5, 100));
    expect(builder.add(sample(Number.NaN, 1, 0.5, 104))).toBe(false);
    builder.add(sample(1, 1, 0.5, 90));
    const stroke = builder.finish('S4')!;
    expect(Array.from(stroke.points)).toEqual([0, 0, 4, 0, 1, 1, 4, 0]);
  });

  it('makes no stroke without samples; one sample is a dot', () => {
    expect(new StrokeBuilder({ size: 4, colour: '#000000ff', pen: false }).finish('x')).toBeNull();
    const dot = new StrokeBuilder({ size: 4, colour: '#000000ff', pen: false });
    dot.add(sample(7, 8));
    expect(Array.from(dot.finish('d')!.points)).toEqual([7, 8, 4, 0]);
  });

  it('keeps all 1,000 samples of a fast stroke', () => {
    const builder = new StrokeBuilder({ size: 3, colour: '#000000ff', pen: false });
    for (let i = 0; i < 1000; i++) builder.add(sample(i * 7, Math.sin(i) * 50, 0.5, i));
    expect(builder.finish('f')!.points.length).toBe(4000);
  });
});

describe('tilt to pen angles', () => {
  it.each([
    [0, 0, 0, Math.PI / 2],
    [45, 0, 0, Math.PI / 4],
    [-45, 0, Math.PI, Math.PI / 4],
    [0, 30, Math.PI / 2, Math.PI / 3],
    [0, -30, (3 * Math.PI) / 2, Math.PI / 3],
    [90, 0, 0, 0],
  ])('tiltX %d, tiltY %d', (tiltX, tiltY, azimuth, altitude) => {
    const angles = tiltToAngles(tiltX, tiltY);
    expect(angles.azimuth).toBeCloseTo(azimuth);
    expect(angles.altitude).toBeCloseTo(altitude);
  });

  it('leans both ways at once', () => {
    const { azimuth, altitude } = tiltToAngles(45, 45);
    expect(azimuth).toBeCloseTo(Math.PI / 4);
    expect(altitude).toBeCloseTo(Math.atan(1 / Math.SQRT2));
  });

  it('makes strokes that a saved file keeps and opens again', () => {
    const builder = new StrokeBuilder({ size: 8, colour: '#336699ff', pen: true });
    builder.add(sample(10, 10, 0.3, 0, { azimuth: 0.5, altitude: 1 }));
    builder.add(sample(40, 25, 0.9, 12, { azimuth: 0.6, altitude: 1.1 }));
    const stroke = builder.finish('S9')!;
    const start = newSceneDocument();
    const scene = Object.values(start.library)[0]!;
    const layer = scene.timeline.layers[0]!;
    const doc = applyCommand({ ...start, library: {}, root: scene.timeline }, { type: 'addElement', layerId: layer.id, frame: 0, element: stroke });
    const opened = unpackDocument(packDocument(doc, '1.0.0')).doc;
    expect(opened.root.layers[0]!.spans[0]!.elements[0]).toEqual(stroke);
  });
});
