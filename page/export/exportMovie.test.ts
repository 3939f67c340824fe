import { describe, expect, it } from 'vitest';

import { DEFAULT_SETTINGS } from '../model/document';
import { doc as documentWith, layer, span, spans, stroke } from '../model/testing/builders';
import type { CameraKey, Document } from '../model/types';
import { cameraClip } from './cameraClip';
import { GPU_RESET } from './drawFrame';
import { exportMovie, type MovieOptions } from './exportMovie';
import { FakeExportHost, flush } from './testing';

const SMALL = { ...DEFAULT_SETTINGS, width: 4, height: 2, background: '#336699ff' };

function drawing(frames = 4, extra: Partial<Document> = {}): Document {
  return documentWith([layer('ink', 'line', spans([frames], [[stroke('s')]]))], { settings: SMALL, ...extra });
}

interface Run {
  host: FakeExportHost;
  progress: [number, number][];
  result: Promise<boolean>;
}

function start(d: Document, from: number, to: number, options: MovieOptions = {}, cancelWhen: (progress: number) => boolean = () => false): Run {
  const host = new FakeExportHost();
  const progress: [number, number][] = [];
  const result = exportMovie(d, from, to, '/out/walk.mp4', (done, of) => progress.push([done, of]), () => cancelWhen(progress.length), options, host);
  return { host, progress, result };
}

/** Answers every frame write as it comes until the export ends. */
async function answerFrames(run: Run): Promise<boolean> {
  let settled = false;
  const out = run.result.finally(() => (settled = true));
  while (!settled) {
    await flush();
    for (const c of run.host.named('export_frame')) c.answer(null);
  }
  return out;
}

describe('exportMovie', () => {
  it('sends the soundtrack, starts the job, hands over every frame and finishes', async () => {
    const run = start(drawing(), 1, 3);
    run.host.soundtrack = new Uint8Array([1, 2, 3]);
    expect(await answerFrames(run)).toBe(true);
    expect(run.host.names()).toEqual(['export_audio', 'start_export', 'export_frame', 'export_frame', 'export_frame', 'finish_export']);
    expect(run.host.named('start_export')[0]!.args).toEqual({
      path: '/out/walk.mp4',
      width: 4,
      height: 2,
      fpsNum: 24,
      fpsDen: 1,
      background: '#336699ff',
      audio: '/tmp/kivo-export-1.wav',
      kind: 'video',
      clear: false,
    });
    expect(run.host.named('export_frame').map((c) => c.firstByte)).toEqual([1, 2, 3]);
    expect(run.progress).toEqual([[1, 3], [2, 3], [3, 3]]);
    expect(run.host.disposed).toBe(1);
  });

  it.each<[string, MovieOptions, Uint8Array | null]>([
    ['a video without sound in the range', { kind: 'video' }, null],
    ['a GIF, even with sound', { kind: 'gif', clear: true }, new Uint8Array([9])],
  ])('asks for no soundtrack for %s', async (_, options, soundtrack) => {
    const run = start(drawing(2), 0, 1, options);
    run.host.soundtrack = soundtrack;
    await answerFrames(run);
    expect(run.host.names()).not.toContain('export_audio');
    expect(run.host.named('start_export')[0]!.args).toMatchObject({ audio: null, kind: options.kind, clear: options.clear === true });
  });

  it('keeps one frame in flight: the next frame draws, but waits to be sent until the last is answered', async () => {
    const run = start(drawing(), 0, 2);
    await flush();
    const frames = run.host.named('export_frame');
    expect(frames).toHaveLength(1);
    // Frame 1 is drawn into the other buffer while frame 0 is being written.
    expect(run.host.specs.map((s) => s.beat)).toEqual([0, 1]);
    expect(frames[0]!.firstByte).toBe(0);
    expect((frames[0]!.args as Uint8Array)[0]).toBe(0);
    frames[0]!.answer(null);
    await flush();
    expect(run.host.named('export_frame')).toHaveLength(2);
    run.host.named('export_frame')[1]!.answer(null);
    await flush();
    run.host.named('export_frame')[2]!.answer(null);
    expect(await run.result).toBe(true);
  });

  it('cancels before the next frame and ends with false', async () => {
    const run = start(drawing(), 0, 3, {}, (done) => done >= 2);
    expect(await answerFrames(run)).toBe(false);
    expect(run.host.names()).toEqual(['start_export', 'export_frame', 'export_frame', 'cancel_export']);
    expect(run.host.disposed).toBe(1);
  });

  it('passes on a failed frame write after the frame in flight and a cancel', async () => {
    const run = start(drawing(), 0, 3);
    await flush();
    run.host.named('export_frame')[0]!.fail('ffmpeg stopped without saying why');
    await expect(run.result).rejects.toBe('ffmpeg stopped without saying why');
    expect(run.host.names().at(-1)).toBe('cancel_export');
    expect(run.host.names()).not.toContain('finish_export');
    expect(run.host.disposed).toBe(1);
  });

  it('leaves no job when the start fails, and still releases the renderer', async () => {
    const run = start(drawing(), 0, 1);
    run.host.auto.set('start_export', () => {
      throw new Error('ffmpeg was not found next to Kivo (/x/ffmpeg)');
    });
    await expect(run.result).rejects.toBe('ffmpeg was not found next to Kivo (/x/ffmpeg)');
    expect(run.host.names()).toEqual(['start_export']);
    expect(run.host.disposed).toBe(1);
  });

  it('fails with the graphics reset text when the context was lost, cancelling the job', async () => {
    const run = start(drawing(), 0, 3);
    run.host.lostAt = 1;
    await flush();
    run.host.named('export_frame')[0]?.answer(null);
    await expect(run.result).rejects.toThrow(GPU_RESET);
    expect(run.host.names()).toEqual(['start_export', 'export_frame', 'cancel_export']);
  });
});

describe('a frame as the export draws it', () => {
  const camera: CameraKey = { x: 50, y: 20, zoom: 2, rotation: 90, ease: 0, easing: 'simple' };

  it('without a camera: the paper from the origin, clipped to it, guides left out', async () => {
    const d = documentWith(
      [layer('ink', 'line', [span(0, 1, [stroke('s')])]), layer('guide', 'guide', [span(0, 1, [stroke('g')])])],
      { settings: SMALL },
    );
    const run = start(d, 0, 0);
    await answerFrames(run);
    const spec = run.host.specs[0]!;
    expect(spec.view).toEqual({ zoom: 1, x: 0, y: 0, turn: 0 });
    expect(spec.pageView).toBeNull();
    expect(spec.clip).toBe(true);
    expect(spec.clipTo).toBeNull();
    expect(spec.boiling).toBe(true);
    expect(spec.onion).toEqual([]);
    expect(spec.pasteboard).toEqual([0.2, 0.4, 0.6, 1]);
    expect(spec.artboard).toEqual({ width: 4, height: 2, background: [0.2, 0.4, 0.6, 1] });
    expect(spec.elements.map((item) => item.element.id)).toEqual(['s']);
  });

  it('with clear, the paper and pasteboard are nothing at all', async () => {
    const run = start(drawing(1), 0, 0, { kind: 'gif', clear: true });
    await answerFrames(run);
    expect(run.host.specs[0]!.pasteboard).toEqual([0, 0, 0, 0]);
    expect(run.host.specs[0]!.artboard!.background).toEqual([0, 0, 0, 0]);
  });

  it('through a camera: the camera point in the middle, clipped to what the camera shows', async () => {
    const d = documentWith([layer('cam', 'camera', [span(0, 1, [], { camera })]), layer('ink', 'line', [span(0, 1, [stroke('s')])])], {
      settings: SMALL,
    });
    const run = start(d, 0, 0);
    await answerFrames(run);
    const spec = run.host.specs[0]!;
    expect(spec.clipTo).toEqual(cameraClip(camera, 4, 2));
    expect(spec.pageView).toEqual({ zoom: 1, x: 0, y: 0, turn: 0 });
    expect(spec.view.zoom).toBeCloseTo(2);
    expect(spec.view.turn).toBeCloseTo(-Math.PI / 2);
  });
});

describe('cameraClip', () => {
  it('centres on the camera point, shrinks the output by the zoom and turns in radians', () => {
    expect(cameraClip({ x: 10, y: -5, zoom: 4, rotation: 180 } as CameraKey, 1920, 1080)).toEqual({
      x: 10,
      y: -5,
      turn: Math.PI,
      width: 480,
      height: 270,
    });
  });
});
