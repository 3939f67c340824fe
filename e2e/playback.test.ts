// The playback window on the real program: what it shows of the drawing, read from a screen
// shot of its picture, for frames with and without anything drawn on them.
import type { WebDriver } from 'selenium-webdriver';
import { By } from 'selenium-webdriver';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { decodePngSync } from '../page/render/pngDecode';
import { GPU_COMPOSITING, type Kivo, shownWindow, startKivo } from './harness';

type Rgb = [number, number, number];

const PAPER: Rgb = [0xff, 0xff, 0xff];
const INK: Rgb = [0x20, 0x30, 0x40];

// The playback window's picture as the user sees it: the canvas element's screen shot, with the
// colour at a point given as a fraction of its width and height.
async function pictureAt(driver: WebDriver, points: readonly (readonly [number, number])[]): Promise<Rgb[]> {
  const shot = await driver.findElement(By.css('.player-canvas')).takeScreenshot();
  const picture = decodePngSync(new Uint8Array(Buffer.from(shot, 'base64')));
  if (!picture) throw new Error('the screen shot is not a plain PNG');
  return points.map(([fx, fy]) => {
    const x = Math.min(picture.width - 1, Math.floor(fx * picture.width));
    const y = Math.min(picture.height - 1, Math.floor(fy * picture.height));
    const at = (y * picture.width + x) * 4;
    return [picture.rgba[at]!, picture.rgba[at + 1]!, picture.rgba[at + 2]!];
  });
}

const near = (actual: Rgb, expected: Rgb, slack = 3) => actual.every((v, i) => Math.abs(v - expected[i]!) <= slack);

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

  // Waits until the playback window shows `frame` and its picture's colour at `point` is `colour`.
  const expectShown = async (frame: number, point: readonly [number, number], colour: Rgb) => {
    let seen: Rgb | null = null;
    const shows = () =>
      inPlayer(async () => {
        const shown = Number(await kivo.driver.executeScript('return document.querySelector("[data-window=player]").dataset.frame'));
        if (shown !== frame) return false;
        const [at] = await pictureAt(kivo.driver, [point]);
        seen = at!;
        return near(at!, colour);
      });
    await kivo.driver.wait(shows, 10_000).catch(() => undefined);
    expect(seen, `frame ${frame + 1} never showed`).not.toBeNull();
    expect(seen, `frame ${frame + 1} at ${point.join(', ')}`).toSatisfy((rgb: Rgb) => near(rgb, colour));
  };

  beforeAll(async () => {
    // Screen shots need the GPU compositor (see the harness's note on it).
    kivo = await startKivo({ env: GPU_COMPOSITING });
    expect(await shownWindow(kivo.driver)).toBe('main');
    main = await kivo.driver.getWindowHandle();
    await kivo.driver.executeScript('window.__kivoTest.main.setWindowMode(true);');
    await kivo.driver.wait(async () => (await kivo.driver.getAllWindowHandles()).length === 2, 10_000);
    player = (await kivo.driver.getAllWindowHandles()).find((h) => h !== main)!;
    await kivo.driver.switchTo().window(player);
    expect(await shownWindow(kivo.driver)).toBe('player');
    await kivo.driver.wait(async () => (await kivo.driver.executeScript('return !!window.__kivoTest?.player?.doc')) === true, 10_000);
    await kivo.driver.switchTo().window(main);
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

  it('plays through the blank key without a frame that lets the window show through', async () => {
    await kivo.driver.executeScript('window.__kivoTest.main.setFrame(0); window.__kivoTest.main.setPlaying(true);');
    const seen: { frame: number; colour: Rgb }[] = [];
    try {
      await inPlayer(async () => {
        for (let i = 0; i < 24; i++) {
          const [colour] = await pictureAt(kivo.driver, [[0.5, 0.3]]);
          seen.push({ frame: (await kivo.driver.executeScript('return window.__kivoTest.player.frame')) as number, colour: colour! });
        }
      });
    } finally {
      await kivo.driver.executeScript('window.__kivoTest.main.setPlaying(false);');
    }
    expect(new Set(seen.map((s) => s.frame)).size).toBeGreaterThan(1);
    expect(seen.filter((s) => !near(s.colour, PAPER))).toEqual([]);
  });
});
