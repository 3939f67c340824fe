// The playback window on the real program, in the painting mode it picks by itself: what it
// shows of the drawing, read from the X server, for frames with and without anything drawn on
// them and while it plays.
import type { WebDriver } from 'selenium-webdriver';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { type Kivo, shownWindow, startKivo } from './harness';
import { grabWindow, nearRgb, programWindow, raiseWindow, type Rgb, type ScreenPicture, screenUntil } from './screen';

const PAPER: Rgb = [0xff, 0xff, 0xff];
const INK: Rgb = [0x20, 0x30, 0x40];

type Box = { left: number; top: number; width: number; height: number };

// The canvas's box in the playback window, in its page's coordinates.
async function canvasBox(driver: WebDriver): Promise<Box> {
  return (await driver.executeScript(
    'const r = document.querySelector(".player-canvas").getBoundingClientRect(); return { left: r.left, top: r.top, width: r.width, height: r.height };',
  )) as Box;
}

// The colour on screen at a point of the picture given as a fraction of its width and height.
const pictureAt = (picture: ScreenPicture, box: Box, [fx, fy]: readonly [number, number]): Rgb =>
  picture.at(box.left + Math.min(box.width - 1, Math.floor(fx * box.width)), box.top + Math.min(box.height - 1, Math.floor(fy * box.height)));

const near = (actual: Rgb, expected: Rgb) => nearRgb(actual, expected, 3);

// A thick stroke across the page's middle row, on the chosen layer at `frame`.
async function strokeAt(driver: WebDriver, frame: number): Promise<void> {
  await driver.executeScript(
    `const main = window.__kivoTest.main;
     const { width, height } = main.doc().settings;
     const y = height / 2;
     main.dispatch({ type: 'addElement', layerId: main.chosenLayers().at(-1), frame: arguments[0], element: {
       type: 'stroke', id: 'stroke-' + arguments[0],
       points: new Float32Array([width * 0.1, y, 80, 0, width * 0.9, y, 80, 16]),
       style: { color: '#203040ff', widthScale: 1 } } });`,
    frame,
  );
}

describe('the playback window', () => {
  let kivo: Kivo;
  let main: string;
  let player: string;

  const inPlayer = async <T>(read: () => Promise<T>): Promise<T> => {
    await kivo.driver.switchTo().window(player);
    try {
      return await read();
    } finally {
      await kivo.driver.switchTo().window(main);
    }
  };

  let playerWindow: string;
  let box: Box;

  // Waits until the playback window is on `frame` and its picture's colour on screen at `point`
  // is `colour`.
  const expectShown = async (frame: number, point: readonly [number, number], colour: Rgb) => {
    const onFrame = () => inPlayer(async () => Number(await kivo.driver.executeScript('return document.querySelector("[data-window=player]").dataset.frame')) === frame);
    await kivo.driver.wait(onFrame, 10_000);
    const picture = await screenUntil(playerWindow, (p) => near(pictureAt(p, box, point), colour));
    expect(pictureAt(picture, box, point), `frame ${frame + 1} at ${point.join(', ')}`).toSatisfy((rgb: Rgb) => near(rgb, colour));
  };

  beforeAll(async () => {
    kivo = await startKivo();
    expect(await shownWindow(kivo.driver)).toBe('main');
    main = await kivo.driver.getWindowHandle();
    await kivo.driver.executeScript('window.__kivoTest.main.setWindowMode(true);');
    await kivo.driver.wait(async () => (await kivo.driver.getAllWindowHandles()).length === 2, 10_000);
    player = (await kivo.driver.getAllWindowHandles()).find((h) => h !== main)!;
    await kivo.driver.switchTo().window(player);
    expect(await shownWindow(kivo.driver)).toBe('player');
    await kivo.driver.wait(async () => (await kivo.driver.executeScript('return !!window.__kivoTest?.player?.doc')) === true, 10_000);
    box = await canvasBox(kivo.driver);
    await kivo.driver.switchTo().window(main);
    playerWindow = await programWindow(kivo.pid()!, /^Kivo Player$/);
    await raiseWindow(playerWindow);
  });
  afterAll(async () => kivo?.quit());

  it('shows the paper on a frame with nothing drawn', async () => {
    await expectShown(0, [0.5, 0.5], PAPER);
  });

  it('shows the paper on a blank key between drawn frames, and the drawing around it', async () => {
    const layerId = (await kivo.driver.executeScript('return window.__kivoTest.main.chosenLayers().at(-1)')) as string;
    await strokeAt(kivo.driver, 0);
    await kivo.driver.executeScript(
      `const main = window.__kivoTest.main;
       main.dispatch({ type: 'insertBlankKeyframe', layerId: arguments[0], frame: 1 });
       main.dispatch({ type: 'insertBlankKeyframe', layerId: arguments[0], frame: 2 });`,
      layerId,
    );
    await strokeAt(kivo.driver, 2);
    for (const [frame, colour] of [
      [0, INK],
      [1, PAPER],
      [2, INK],
      [1, PAPER],
    ] as const) {
      await kivo.driver.executeScript('window.__kivoTest.main.setFrame(arguments[0]);', frame);
      await expectShown(frame, [0.5, 0.5], colour);
      // Away from the stroke the paper shows on every frame.
      await expectShown(frame, [0.5, 0.3], PAPER);
    }
  });

  it('plays the frames, the blank key among them, with the paper on every one it shows', async () => {
    await kivo.driver.executeScript('window.__kivoTest.main.setFrame(0); window.__kivoTest.main.setPlaying(true);');
    const middle: Rgb[] = [];
    const above: Rgb[] = [];
    try {
      // Grabs while it plays until both kinds of frame have shown, for at most ten seconds.
      const end = Date.now() + 10_000;
      while (Date.now() < end && !(middle.some((c) => near(c, INK)) && middle.some((c) => near(c, PAPER)))) {
        const picture = await grabWindow(playerWindow);
        middle.push(pictureAt(picture, box, [0.5, 0.5]));
        above.push(pictureAt(picture, box, [0.5, 0.3]));
      }
    } finally {
      await kivo.driver.executeScript('window.__kivoTest.main.setPlaying(false);');
    }
    // Frames 1 and 3 have the stroke across the middle, frame 2 (the blank key) has not.
    expect(middle.some((c) => near(c, INK)), `a drawn frame while playing, among ${JSON.stringify(middle)}`).toBe(true);
    expect(middle.some((c) => near(c, PAPER)), `the blank key while playing, among ${JSON.stringify(middle)}`).toBe(true);
    expect(above.filter((c) => !near(c, PAPER))).toEqual([]);
  });
});
