// What the Stage shows, read from the X server as the user sees it, in the painting mode the
// program picks by itself: a released stroke, a blank key, going back a frame and an opened
// drawing each reach the screen without a further change to push them there.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { WebDriver } from 'selenium-webdriver';

import { type Kivo, shownWindow, startKivo } from './harness';
import { grabWindow, nearRgb, programWindow, type Rgb, type ScreenPicture, screenUntil } from './screen';
import { drag, onScreen } from './stage';

const PAPER: Rgb = [255, 255, 255];
const INK: Rgb = [0, 0, 0];

const upper: [number, number][] = [
  [300, 250],
  [450, 280],
  [600, 250],
  [750, 280],
];
const lower: [number, number][] = upper.map(([x, y]) => [x, y + 250]);

describe('the Stage on screen', () => {
  const dir = mkdtempSync(join(tmpdir(), 'kivo-stage-screen-'));
  let kivo: Kivo;
  let driver: WebDriver;
  let window: string;

  // Waits until the page has shown a frame with no ink left over the Stage: from then on only
  // the rendered drawing can put a stroke on screen.
  const settled = async () => {
    await driver.wait(async () => (await driver.executeScript('return window.__kivoTest.stage.inkTiles()')) === 0, 5_000);
    await driver.executeAsyncScript(`const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done()));`);
  };

  // The screen's colours at the document points, once they show `expected` or the time is up.
  const shownAt = async (points: [number, number][], expected: Rgb): Promise<Rgb[]> => {
    const screen = await onScreen(driver, points);
    const colours = (picture: ScreenPicture) => screen.map(([x, y]) => picture.at(x, y));
    const picture = await screenUntil(window, (p) => colours(p).every((c) => nearRgb(c, expected, 40)));
    return colours(picture);
  };

  const expectShown = async (points: [number, number][], expected: Rgb, what: string) => {
    const seen = await shownAt(points, expected);
    expect(seen, what).toSatisfy((colours: Rgb[]) => colours.every((c) => nearRgb(c, expected, 40)));
  };

  const run = (script: string, ...args: unknown[]) =>
    driver.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
       (async () => { const main = window.__kivoTest.main; ${script} })().then(() => done(null), (e) => done(String(e)));`,
      ...args,
    );

  beforeAll(async () => {
    kivo = await startKivo();
    driver = kivo.driver;
    expect(await shownWindow(driver)).toBe('main');
    await driver.wait(async () => driver.executeScript('return !!(window.__kivoTest?.main && window.__kivoTest?.stage)'), 15_000);
    window = await programWindow(kivo.pid()!, / - Kivo$/);
    await driver.executeScript(`window.__kivoTest.main.setAutoSave(false); window.__kivoTest.main.update({ tool: 'brush', brushSize: 24 });`);
    await settled();
  });
  afterAll(async () => {
    await kivo?.quit();
    rmSync(dir, { recursive: true, force: true });
  });

  it('shows the paper of a new drawing', async () => {
    await expectShown(upper, PAPER, 'the paper before anything is drawn');
  });

  it('shows a released stroke once its ink is gone', async () => {
    await drag(driver, upper);
    await settled();
    await expectShown(upper, INK, 'the stroke after release');
  });

  it('shows the paper on a new blank key, and the frame’s own drawing on going back', async () => {
    await run(`main.setFrame(1); main.dispatch({ type: 'insertBlankKeyframe', layerId: main.chosenLayers().at(-1), frame: 1 });`);
    await settled();
    await expectShown(upper, PAPER, 'the blank key where frame 1 has its stroke');
    await drag(driver, lower);
    await settled();
    await expectShown(lower, INK, 'the stroke on the blank key');
    await run(`main.setFrame(0);`);
    await settled();
    await expectShown(upper, INK, 'frame 1’s stroke on going back');
    await expectShown(lower, PAPER, 'no stroke of frame 2 on frame 1');
  });

  it('shows undo and redo', async () => {
    await drag(driver, lower);
    await settled();
    await expectShown(lower, INK, 'the second stroke on frame 1');
    await run(`main.undo();`);
    await settled();
    await expectShown(lower, PAPER, 'the stroke taken back');
    await run(`main.redo();`);
    await settled();
    await expectShown(lower, INK, 'the stroke given back');
  });

  it('shows an opened drawing at once', async () => {
    const path = join(dir, 'two frames.kivo');
    expect(await run(`await main.files.writeDrawing(arguments[0]); await main.files.newDrawing();`, path)).toBeNull();
    await settled();
    await expectShown(upper, PAPER, 'the new drawing');
    expect(await run(`await main.files.openDrawingAt(arguments[0]);`, path)).toBeNull();
    await settled();
    await expectShown(upper, INK, 'the opened drawing’s first frame');
  });

  it('reads the whole window, whose page the host told how it paints', async () => {
    const picture = await grabWindow(window);
    const size = (await driver.executeScript('return [window.innerWidth, window.innerHeight]')) as [number, number];
    expect([picture.width, picture.height]).toEqual(size);
    expect(['processor', 'compositor']).toContain(await driver.executeScript('return window.kivoPainting'));
  });
});
