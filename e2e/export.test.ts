// Export on the real program: drawings opened as the file given at start, exported as MP4, GIF,
// one PNG and a PNG sequence through the page's real renderer and the native job, and the
// export dialog driven through the system's file chooser.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { basename, join } from 'node:path';

import type { WebDriver } from 'selenium-webdriver';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { packDocument } from '../page/files';
import { DEFAULT_SETTINGS } from '../page/model/document';
import { doc as documentWith, layer, span, stroke } from '../page/model/testing/builders';
import type { CameraKey, Document } from '../page/model/types';
import { toneWav } from '../page/sound/testing/fakeAudio';
import { answer, answerFileChooser, shownDialogs, waitForDialog } from './dialogs';
import { type Kivo, shownWindow, startKivo } from './harness';

const WIDTH = 64;
const HEIGHT = 36;
const PAPER: Rgb = [51, 102, 204]; // #3366cc
type Rgb = [number, number, number];

// A black line 6 units wide across the upper part of the paper, held for 24 frames, with a
// second of sound beside it; a camera layer when one is given.
function drawing(camera?: CameraKey): Document {
  const line = stroke('line', [0, 6, 6, 0, 64, 6, 6, 1]);
  const layers = [
    layer('ink', 'line', [span(0, 24, [line])]),
    layer('voice', 'audio', [span(0, 24, [], { sound: { id: 'tone', offset: 0 } })]),
  ];
  if (camera) layers.unshift(layer('cam', 'camera', [span(0, 24, [], { camera })]));
  return documentWith(layers, {
    settings: { ...DEFAULT_SETTINGS, width: WIDTH, height: HEIGHT, background: '#3366ccff' },
    sounds: { tone: { id: 'tone', name: 'tone', format: 'wav', data: toneWav(1) } },
  });
}

// The RGBA pixels of one frame of a picture or video, decoded by ffmpeg, rows from the top.
function decoded(path: string, frame = 0): Uint8Array {
  return new Uint8Array(
    execFileSync('ffmpeg', ['-v', 'error', '-i', path, '-vf', `select=eq(n\\,${frame})`, '-frames:v', '1', '-f', 'rawvideo', '-pix_fmt', 'rgba', '-'], {
      maxBuffer: 1 << 24,
    }),
  );
}

function pixel(rgba: Uint8Array, x: number, y: number): number[] {
  const i = (y * WIDTH + x) * 4;
  return Array.from(rgba.subarray(i, i + 4));
}

function expectColour(actual: number[], rgb: Rgb, alpha = 255, tolerance = 10): void {
  rgb.forEach((c, i) => expect(Math.abs(actual[i]! - c), `channel ${i} of ${actual.join(',')}`).toBeLessThanOrEqual(tolerance));
  expect(actual[3]).toBe(alpha);
}

function probe(path: string): { streams: Record<string, string | number>[]; format: { duration: string } } {
  const text = execFileSync('ffprobe', ['-v', 'error', '-count_frames', '-show_streams', '-show_format', '-of', 'json', path], { encoding: 'utf8' });
  return JSON.parse(text) as { streams: Record<string, string | number>[]; format: { duration: string } };
}

type Outcome = { ok: true; value: unknown } | { ok: false; error: string };

// Runs one of the page's export functions on the open document.
async function pageExport(driver: WebDriver, call: string, ...args: unknown[]): Promise<Outcome> {
  return (await driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     const args = Array.from(arguments).slice(0, -1);
     const t = window.__kivoTest;
     let progress = 0;
     const onProgress = (n) => { progress = n; };
     const cancelAfter = args.pop();
     const cancelled = () => cancelAfter !== null && progress >= cancelAfter;
     const doc = t.main.doc();
     const run = {
       movie: () => t.export.exportMovie(doc, args[0], args[1], args[2], onProgress, cancelled, args[3]),
       image: () => t.export.exportImage(doc, args[0], args[1], args[2]),
       frames: () => t.export.exportFrames(doc, args[0], args[1], args[2], args[3], args[4], onProgress, cancelled),
     }[${JSON.stringify(call)}];
     run().then((value) => done({ ok: true, value: value ?? null }), (e) => done({ ok: false, error: String(e) }));`,
    ...args,
  )) as Outcome;
}

async function openedKivo(dir: string, name: string, d: Document): Promise<Kivo> {
  const path = join(dir, name);
  writeFileSync(path, packDocument(d, '1.0.0'));
  const kivo = await startKivo({ args: [path] });
  expect(await shownWindow(kivo.driver)).toBe('main');
  await kivo.driver.wait(async () => kivo.driver.executeScript(`return window.__kivoTest?.main?.doc().settings.width === ${WIDTH}`), 20_000);
  await kivo.driver.manage().setTimeouts({ script: 120_000 });
  return kivo;
}

// Export, the kind's button, Show in Folder off (there is no file manager here), Export...
async function askDestination(driver: WebDriver, kind: string): Promise<void> {
  await driver.executeScript('[...document.querySelectorAll(".top-bar button")].find((b) => b.textContent === "Export").click()');
  await driver.wait(async () => driver.executeScript('return !!document.querySelector(".export-dialog")'), 5000);
  await driver.executeScript(`[...document.querySelectorAll(".export-dialog .segments button")].find((b) => b.textContent === ${JSON.stringify(kind)}).click()`);
  await driver.executeScript(
    '[...document.querySelectorAll(".export-dialog label")].find((l) => l.textContent.includes("Show in Folder")).querySelector("input").click()',
  );
  await driver.executeScript('[...document.querySelectorAll(".export-dialog button")].find((b) => b.textContent === "Export...").click()');
}

async function toast(driver: WebDriver, text: string): Promise<void> {
  await driver.wait(async () => (await driver.executeScript('return document.querySelector(".toast")?.textContent ?? null')) === text, 60_000);
}

describe('export from the page', () => {
  const dir = mkdtempSync(join(tmpdir(), 'kivo-export-'));
  let kivo: Kivo;

  beforeAll(async () => {
    kivo = await openedKivo(dir, 'walk.kivo', drawing());
  });
  afterAll(async () => {
    await kivo?.quit();
    rmSync(dir, { recursive: true, force: true });
  });

  it('writes an MP4 of H.264 in yuv420p with AAC sound at 48 kHz, 24 frames in one second', async () => {
    const path = join(dir, 'walk.mp4');
    expect(await pageExport(kivo.driver, 'movie', 0, 23, path, { kind: 'video' }, null)).toEqual({ ok: true, value: true });
    const { streams, format } = probe(path);
    const video = streams.find((s) => s.codec_type === 'video')!;
    const audio = streams.find((s) => s.codec_type === 'audio')!;
    expect(video).toMatchObject({ codec_name: 'h264', pix_fmt: 'yuv420p', width: WIDTH, height: HEIGHT, nb_read_frames: '24' });
    expect(audio).toMatchObject({ codec_name: 'aac', sample_rate: '48000' });
    expect(Number(format.duration)).toBeGreaterThan(0.95);
    expect(Number(format.duration)).toBeLessThan(1.1);
    const first = decoded(path);
    expectColour(pixel(first, 32, 6), [0, 0, 0], 255, 40);
    expectColour(pixel(first, 32, 30), PAPER, 255, 40);
  });

  it.each([
    ['on the paper colour', false],
    ['transparent where nothing is drawn', true],
  ])('writes a GIF %s', async (_, clear) => {
    const path = join(dir, `walk-${clear}.gif`);
    expect(await pageExport(kivo.driver, 'movie', 0, 23, path, { kind: 'gif', clear }, null)).toEqual({ ok: true, value: true });
    const { streams } = probe(path);
    expect(streams).toHaveLength(1); // never a soundtrack
    expect(streams[0]).toMatchObject({ codec_name: 'gif', nb_read_frames: '24' });
    const rgba = decoded(path);
    expectColour(pixel(rgba, 32, 6), [0, 0, 0]);
    if (clear) expect(pixel(rgba, 32, 30)[3]).toBe(0);
    else expectColour(pixel(rgba, 32, 30), PAPER);
  });

  it('writes one frame as a PNG with its rows the right way up', async () => {
    const path = join(dir, 'frame.png');
    expect(await pageExport(kivo.driver, 'image', 3, path, false, null)).toEqual({ ok: true, value: null });
    const rgba = decoded(path);
    expectColour(pixel(rgba, 32, 6), [0, 0, 0], 255, 2);
    expectColour(pixel(rgba, 32, 30), PAPER, 255, 2);
    expectColour(pixel(rgba, 32, HEIGHT - 1 - 6), PAPER, 255, 2);
  });

  it('writes a sequence of numbered PNGs, transparent where nothing is drawn', async () => {
    const folder = join(dir, 'frames');
    mkdirSync(folder);
    expect(await pageExport(kivo.driver, 'frames', 0, 11, folder, 'walk_', true, null)).toEqual({ ok: true, value: true });
    const names = readdirSync(folder).sort();
    expect(names).toEqual(Array.from({ length: 12 }, (_, i) => `walk_${String(i + 1).padStart(4, '0')}.png`));
    const rgba = decoded(join(folder, 'walk_0007.png'));
    expectColour(pixel(rgba, 32, 6), [0, 0, 0], 255, 2);
    expect(pixel(rgba, 32, 30)).toEqual([0, 0, 0, 0]);
  });

  it('cancelled part way, leaves no MP4 but keeps the pictures written so far', async () => {
    const path = join(dir, 'cancelled.mp4');
    expect(await pageExport(kivo.driver, 'movie', 0, 23, path, { kind: 'video' }, 5)).toEqual({ ok: true, value: false });
    expect(existsSync(path)).toBe(false);
    const folder = join(dir, 'cancelled');
    mkdirSync(folder);
    expect(await pageExport(kivo.driver, 'frames', 0, 23, folder, 'walk_', false, 3)).toEqual({ ok: true, value: false });
    expect(readdirSync(folder).sort()).toEqual(['walk_0001.png', 'walk_0002.png', 'walk_0003.png']);
  });

  it('through the dialog: the system save dialog, then the toast naming what was written', async () => {
    const driver = kivo.driver;
    await askDestination(driver, 'Video');
    const path = join(dir, 'dialog.mp4');
    await answerFileChooser('Save', path);
    await toast(driver, 'Exported dialog.mp4');
    expect(await driver.executeScript('return !!document.querySelector(".export-dialog")')).toBe(false);
    expect(probe(path).streams.map((s) => s.codec_name).sort()).toEqual(['aac', 'h264']);
  });

  it.each(['walk.png', 'frame%d.png'])('writes an MP4 at a name of a picture format, %s', async (name) => {
    const path = join(dir, name);
    expect(await pageExport(kivo.driver, 'movie', 0, 23, path, { kind: 'video' }, null)).toEqual({ ok: true, value: true });
    expect(readFileSync(path).subarray(4, 8).toString('latin1')).toBe('ftyp');
  });

  it('replacing a stale export leaves the new export its sound', async () => {
    const stale = join(dir, 'stale.mp4');
    const wav = await kivo.invoke('export_audio', { raw: Array.from(toneWav(1)) });
    expect(wav.ok).toBe(true);
    const started = await kivo.invoke('start_export', {
      ...{ path: stale, width: WIDTH, height: HEIGHT, fpsNum: 24, fpsDen: 1, background: '#3366ccff' },
      ...{ audio: (wav as { value: string }).value, kind: 'video', clear: false },
    });
    expect(started).toEqual({ ok: true, value: null });
    const path = join(dir, 'after-stale.mp4');
    expect(await pageExport(kivo.driver, 'movie', 0, 23, path, { kind: 'video' }, null)).toEqual({ ok: true, value: true });
    expect(probe(path).streams.map((s) => s.codec_name).sort()).toEqual(['aac', 'h264']);
    expect(existsSync(stale)).toBe(false);
    expect(existsSync((wav as { value: string }).value)).toBe(false);
  });

  it('through the dialog: a name typed without an extension gets the kind\'s', async () => {
    const driver = kivo.driver;
    await askDestination(driver, 'GIF');
    await answerFileChooser('Save', join(dir, 'loop'));
    await toast(driver, 'Exported loop.gif');
    expect(existsSync(join(dir, 'loop'))).toBe(false);
    expect(probe(join(dir, 'loop.gif')).streams.map((s) => s.codec_name)).toEqual(['gif']);
  });

  it('through the dialog: the question before replacing names the file that will be written', async () => {
    const driver = kivo.driver;
    const kept = join(dir, 'kept.png');
    writeFileSync(kept, 'an older picture');
    const question = 'A file named “kept.png” already exists.  Do you want to replace it?';
    await askDestination(driver, 'Image');
    await answerFileChooser('Save', join(dir, 'kept'));
    const shown = await waitForDialog(question);
    expect(shown, 'the question before replacing').toBeDefined();
    expect(shown?.texts).toContain(`The file already exists in “${basename(dir)}”.  Replacing it will overwrite its contents.`);
    expect(shown?.buttons).toEqual(expect.arrayContaining(['Cancel', 'Replace']));
    // Cancel: nothing is written, and the save dialog stays for another name.
    await answer('Escape');
    await expect.poll(() => shownDialogs().some((d) => d.texts.includes(question)), { timeout: 10_000 }).toBe(false);
    expect(shownDialogs().some((d) => d.title === 'Save')).toBe(true);
    expect(readFileSync(kept, 'utf8')).toBe('an older picture');
    // The name typed with its extension is asked about too; Replace writes the picture.
    await answerFileChooser('Save', kept);
    expect(await waitForDialog(question)).toBeDefined();
    await answer('alt+r');
    await toast(driver, 'Exported kept.png');
    expect(readFileSync(kept).subarray(1, 4).toString('latin1')).toBe('PNG');
  });

  it('through the dialog: a destination that cannot be written shows why and keeps the dialog', async () => {
    const driver = kivo.driver;
    await askDestination(driver, 'Image');
    // /proc takes no new files, not even from root.
    await answerFileChooser('Save', '/proc/kivo-walk.png');
    let text: string | undefined;
    const until = Date.now() + 30_000;
    while (!text && Date.now() < until) {
      text = shownDialogs()
        .flatMap((d) => d.texts)
        .find((t) => t.startsWith('It could not be written.\n\n'));
      if (!text) await new Promise((r) => setTimeout(r, 250));
    }
    expect(text).toMatch(/^It could not be written\.\n\n.+\(os error \d+\)$/);
    await answer('Return');
    expect(await driver.executeScript('return document.querySelector(".export-dialog .segments .on")?.textContent')).toBe('Image');
    expect(await driver.executeScript('return !!document.querySelector(".export-dialog progress")')).toBe(false);
  });
});

describe('export through a camera', () => {
  const dir = mkdtempSync(join(tmpdir(), 'kivo-export-camera-'));
  let kivo: Kivo;
  // Centred on (16, 6), twice as close, turned a quarter: the line stands upright, 12 pixels wide.
  const camera = { x: 16, y: 6, zoom: 2, rotation: 90, ease: 0, easing: 'simple' } as CameraKey;

  beforeAll(async () => {
    kivo = await openedKivo(dir, 'camera.kivo', drawing(camera));
  });
  afterAll(async () => {
    await kivo?.quit();
    rmSync(dir, { recursive: true, force: true });
  });

  it('crops, zooms and turns the picture, with the paper filling it', async () => {
    const path = join(dir, 'camera.png');
    expect(await pageExport(kivo.driver, 'image', 0, path, false, null)).toEqual({ ok: true, value: null });
    const rgba = decoded(path);
    for (const y of [2, 18, 33]) expectColour(pixel(rgba, 32, y), [0, 0, 0], 255, 2); // upright through the middle
    expectColour(pixel(rgba, 37, 18), [0, 0, 0], 255, 2); // 12 wide: twice the line's width
    expectColour(pixel(rgba, 4, 18), PAPER, 255, 2); // beside it, where the unturned line would be
    expectColour(pixel(rgba, 60, 2), PAPER, 255, 2); // the paper fills the picture
  });
});
