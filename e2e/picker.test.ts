// The screen colour picker on the real program: the key I opens the picker over the frozen
// screen, its loupe shows at once where the pointer is and whole at the screen's edges, a click
// takes the colour of a window outside Kivo, Escape takes nothing, and tools that take no colour
// open no picker.
import { type ChildProcess, execFileSync, spawn } from 'node:child_process';
import { dirname, resolve } from 'node:path';

import { Key } from 'selenium-webdriver';
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';

import { type Kivo, KIVO, shownWindow, startKivo } from './harness';

const TOOL = resolve(dirname(KIVO), 'x11_test_tool');
// A red window of another program, somewhere over Kivo's main window.
const RED = { x: 1500, y: 700, width: 60, height: 40 };
const RED_POINT = { x: RED.x + 10, y: RED.y + 10 };

// Moves the X pointer itself, as a hand does; WebDriver's pointer actions never reach X.
function movePointer(x: number, y: number): void {
  execFileSync('xdotool', ['mousemove', String(x), String(y)]);
}

function screenPixel(x: number, y: number): string {
  return execFileSync(TOOL, ['pixel', String(x), String(y)], { encoding: 'utf8' }).trim();
}

// Red on the screen: the picker's whole-window layer (black at alpha 1 of 255) may darken what
// lies under it by one step.
function isRed(rrggbb: string): boolean {
  const [r, g, b] = [0, 2, 4].map((i) => parseInt(rrggbb.slice(i, i + 2), 16));
  return r! >= 0xfe && g! <= 1 && b! <= 1;
}

async function showWindow(rect: typeof RED, rgb: string): Promise<ChildProcess> {
  const child = spawn(TOOL, ['show', String(rect.x), String(rect.y), String(rect.width), String(rect.height), rgb], {
    stdio: ['pipe', 'pipe', 'inherit'],
  });
  await new Promise<void>((done, fail) => {
    child.stdout!.on('data', (chunk: Buffer) => chunk.toString().includes('shown') && done());
    child.once('exit', () => fail(new Error('the test window did not show')));
  });
  return child;
}

function closeWindow(child: ChildProcess): Promise<void> {
  return new Promise((done) => {
    child.once('exit', () => done());
    child.stdin!.end();
  });
}

describe('the screen colour picker', () => {
  let kivo: Kivo;
  let main: string;

  beforeAll(async () => {
    kivo = await startKivo();
    expect(await shownWindow(kivo.driver)).toBe('main');
    main = await kivo.driver.getWindowHandle();
  });
  afterAll(async () => kivo?.quit());

  beforeEach(async () => {
    await kivo.driver.switchTo().window(main);
    // Each pick starts from the main window holding the focus, as when the user presses I there.
    await kivo.invoke('plugin:window|set_focus', { label: 'main' });
    await kivo.driver.executeScript(
      `window.__kivoTest.main.update({ tool: 'brush', brushColour: '#123456ff' });`,
    );
  });

  const brushColour = () => kivo.driver.executeScript('return window.__kivoTest.main.editing.brushColour') as Promise<string>;
  const handles = () => kivo.driver.getAllWindowHandles();

  // Presses I in the main window and answers the picker's handle once its page is up and its
  // window covers the copied screen.
  async function openPicker(): Promise<string> {
    await kivo.driver.switchTo().window(main);
    await kivo.driver.actions().sendKeys('i').perform();
    await kivo.driver.wait(async () => (await handles()).length === 2, 10_000);
    const picker = (await handles()).find((h) => h !== main)!;
    await kivo.driver.switchTo().window(picker);
    expect(await shownWindow(kivo.driver)).toBe('picker');
    const covers = async () => {
      const size = await kivo.invoke('plugin:window|inner_size', { label: 'picker' });
      return size.ok && JSON.stringify(size.value) === JSON.stringify({ height: 1080, width: 1920 });
    };
    await kivo.driver.wait(covers, 10_000, 'the picker covers the screen');
    return picker;
  }

  async function waitClosed(): Promise<void> {
    await kivo.driver.wait(async () => (await handles()).length === 1, 10_000);
    await kivo.driver.switchTo().window(main);
  }

  // Whether a screen copy is held: without one every patch is empty.
  const copyHeld = async () =>
    JSON.stringify(await kivo.invoke('screen_patch', { x: 10, y: 10, radius: 0 })) !== JSON.stringify({ ok: true, value: [] });

  it('closes on Escape and leaves the colour as it was', async () => {
    await openPicker();
    // The picker may close on the key's press, before its release reaches it.
    await kivo.driver.actions().sendKeys(Key.ESCAPE).perform().catch((error: unknown) => {
      if (!(error instanceof Error && error.name === 'NoSuchWindowError')) throw error;
    });
    await waitClosed();
    expect(await brushColour()).toBe('#123456ff');
    expect(await copyHeld()).toBe(false);
  });

  it('opens over the frozen screen with I and takes the colour of a window outside Kivo', async () => {
    const red = await showWindow(RED, 'ff0000');
    expect(screenPixel(RED_POINT.x, RED_POINT.y)).toBe('ff0000');
    await openPicker();
    await kivo.driver.sleep(300);
    // The red window goes away; the picker above it still shows the copy made before, not black.
    await closeWindow(red);
    await kivo.driver.sleep(300);
    const shown = screenPixel(RED_POINT.x, RED_POINT.y);
    expect(isRed(shown), shown).toBe(true);

    await kivo.driver.actions().move({ x: RED_POINT.x, y: RED_POINT.y }).pause(100).click().perform();
    await waitClosed();
    await kivo.driver.wait(async () => (await brushColour()) === '#ff0000ff', 5_000).catch(() => undefined);
    expect(await brushColour()).toBe('#ff0000ff');
    expect(await copyHeld()).toBe(false);
  });

  async function escape(): Promise<void> {
    // The picker may close on the key's press, before its release reaches it.
    await kivo.driver.actions().sendKeys(Key.ESCAPE).perform().catch((error: unknown) => {
      if (!(error instanceof Error && error.name === 'NoSuchWindowError')) throw error;
    });
    await waitClosed();
  }

  const loupeShown = () => kivo.driver.executeScript('return document.querySelector(".loupe") !== null') as Promise<boolean>;

  it('shows the loupe at once where the pointer is, before the pointer moves', async () => {
    const blue = await showWindow({ x: 1400, y: 600, width: 300, height: 250 }, '0000ff');
    movePointer(1510, 710);
    try {
      await openPicker();
      await kivo.driver.wait(loupeShown, 5_000).catch(() => undefined);
      expect(await loupeShown()).toBe(true);
      // On the screen: the loupe's white border 42 pixels left of the pointer, over the blue
      // window, and its cells the blue of the pixels under the pointer.
      const white = /^(f[0-9a-f]){3}$/;
      await kivo.driver.wait(async () => white.test(screenPixel(1510 - 42, 710)), 5_000).catch(() => undefined);
      expect(screenPixel(1510 - 42, 710)).toMatch(white);
      expect(screenPixel(1510 + 20, 710)).toMatch(/^0[01]0[01]f[ef]$/);
      await escape();
    } finally {
      await closeWindow(blue);
    }
  });

  it.each([
    ['top left', 1, 1],
    ['top right', 1918, 1],
    ['bottom left', 1, 1078],
    ['bottom right', 1918, 1078],
  ])('keeps the loupe and its label whole at the %s corner of the screen', async (_corner, x, y) => {
    movePointer(x, y);
    await openPicker();
    await kivo.driver.wait(loupeShown, 5_000);
    const outside = (await kivo.driver.executeScript(
      `return ['.loupe', '.loupe .said'].filter((s) => {
         const r = document.querySelector(s).getBoundingClientRect();
         return r.left < 0 || r.top < 0 || r.right > window.innerWidth || r.bottom > window.innerHeight;
       });`,
    )) as string[];
    expect(outside).toEqual([]);
    await escape();
  });

  it('opens nothing for the eraser', async () => {
    await kivo.driver.executeScript(`window.__kivoTest.main.update({ tool: 'eraser' });`);
    await kivo.driver.actions().sendKeys('i').perform();
    await kivo.driver.sleep(1000);
    expect(await handles()).toEqual([main]);
    expect(await copyHeld()).toBe(false);
  });
});
