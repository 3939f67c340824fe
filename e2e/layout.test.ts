// The main window at its restored size, 1280 x 800, with a long drawing: the top bar keeps every
// button inside the window, the page never scrolls sideways, the timeline scrolls inside its own
// box, the paper sits in the middle of the Stage and the pop-ups stay inside the window.
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { By, type WebDriver } from 'selenium-webdriver';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { packDocument } from '../page/files';
import { newId, newSceneDocument } from '../page/model';
import type { Document, Symbol } from '../page/model/types';
import { type Kivo, shownWindow, startKivo } from './harness';

const FRAMES = 200;

// One scene whose layer holds a key on each of its 200 frames.
function longDrawing(): Document {
  const doc = newSceneDocument();
  const [sceneId, scene] = Object.entries(doc.library)[0] as [string, Symbol];
  const layer = scene.timeline.layers[0]!;
  const spans = Array.from({ length: FRAMES }, (_, start) => ({ start, duration: 1, elements: [] }));
  const root = doc.root.layers[0]!;
  return {
    ...doc,
    library: { [sceneId]: { ...scene, timeline: { layers: [{ ...layer, spans }, { ...layer, id: newId(), name: 'Layer 2', spans }] } } },
    root: { layers: [{ ...root, spans: [{ ...root.spans[0]!, duration: FRAMES }] }] },
  };
}

interface Box {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

async function box(driver: WebDriver, selector: string): Promise<Box> {
  return (await driver.executeScript(
    `const r = document.querySelector(arguments[0]).getBoundingClientRect();
     return { left: r.left, top: r.top, right: r.right, bottom: r.bottom };`,
    selector,
  )) as Box;
}

async function viewport(driver: WebDriver): Promise<{ width: number; height: number }> {
  return (await driver.executeScript('return { width: window.innerWidth, height: window.innerHeight }')) as {
    width: number;
    height: number;
  };
}

function inside(b: Box, view: { width: number; height: number }) {
  return b.left >= 0 && b.top >= 0 && b.right <= view.width && b.bottom <= view.height;
}

describe('the main window at 1280 x 800 with 200 frames', () => {
  const dir = mkdtempSync(join(tmpdir(), 'kivo-layout-'));
  let kivo: Kivo;
  beforeAll(async () => {
    // A long name too: the top bar shortens it rather than pushing its buttons out.
    const path = join(dir, `${'A long walk across the valley, '.repeat(6)}take 3.kivo`);
    writeFileSync(path, packDocument(longDrawing(), '1.0.0'));
    kivo = await startKivo({ args: [path] });
    await shownWindow(kivo.driver);
    // The window opens maximized (without a window manager it may stay at its own size);
    // restored it takes its configured size.
    const maximized = await kivo.invoke('plugin:window|is_maximized', { label: 'main' });
    if (maximized.ok && maximized.value === true) await kivo.invoke('plugin:window|toggle_maximize', { label: 'main' });
    await kivo.driver.wait(async () => (await viewport(kivo.driver)).width === 1280, 10_000);
    await kivo.driver.wait(
      async () => (await kivo.driver.executeScript('return window.__kivoTest?.main?.fileState.path ?? null')) === path,
      20_000,
    );
  });
  afterAll(async () => {
    await kivo?.quit();
    rmSync(dir, { recursive: true, force: true });
  });

  it('restores to 1280 x 800', async () => {
    expect(await viewport(kivo.driver)).toEqual({ width: 1280, height: 800 });
    expect(await kivo.invoke('plugin:window|inner_size', { label: 'main' })).toEqual({ ok: true, value: { width: 1280, height: 800 } });
  });

  it('keeps every top-bar button and the frame readout inside the window', async () => {
    const view = await viewport(kivo.driver);
    const shown = (await kivo.driver.executeScript(
      `return [...document.querySelectorAll('.top-bar button, .timeline-frame-number')].map((e) => {
         const r = e.getBoundingClientRect();
         return { text: e.textContent.trim(), left: r.left, top: r.top, right: r.right, bottom: r.bottom };
       });`,
    )) as (Box & { text: string })[];
    for (const name of ['New', 'Open', 'Save', 'Save As', 'Auto save', 'Export', 'Kivos', 'Undo', 'Redo'])
      expect(shown.map((b) => b.text)).toContain(name);
    expect(shown.filter((b) => !inside(b, view)).map((b) => b.text)).toEqual([]);
    // Each on one line: the long name gives way, not the buttons.
    const buttons = shown.filter((b) => !b.text.startsWith('Frame'));
    expect(new Set(buttons.map((b) => Math.round(b.bottom - b.top))).size).toBe(1);
  });

  it('never scrolls the page sideways: the timeline scrolls inside its own box', async () => {
    const widths = (await kivo.driver.executeScript(
      `const body = document.querySelector('.timeline-body');
       return { page: document.documentElement.scrollWidth, root: document.querySelector('#root').scrollWidth,
                app: document.querySelector('.app').scrollWidth, timeline: body.clientWidth, rows: body.scrollWidth };`,
    )) as Record<string, number>;
    expect(widths.page).toBeLessThanOrEqual(1280);
    expect(widths.root).toBeLessThanOrEqual(1280);
    expect(widths.app).toBeLessThanOrEqual(1280);
    expect(widths.timeline).toBeLessThanOrEqual(1280);
    // 200 frames are wider than the window: they are there, behind the box's own scroll.
    expect(widths.rows).toBeGreaterThan(widths.timeline!);
  });

  it('keeps the Stage beside the tool panel and inside the window', async () => {
    const view = await viewport(kivo.driver);
    const stage = await box(kivo.driver, '.work-area > .stage');
    const panel = await box(kivo.driver, '.work-area > :first-child');
    expect(inside(stage, view)).toBe(true);
    expect(inside(panel, view)).toBe(true);
    expect(stage.left).toBeGreaterThanOrEqual(panel.right - 1);
    expect(stage.right).toBeCloseTo(view.width, 0);
  });

  it('shows the paper in the middle of the Stage', async () => {
    const stage = await box(kivo.driver, '.work-area > .stage');
    const middle = (await kivo.driver.executeScript(
      `const { width, height } = window.__kivoTest.main.doc().settings;
       return window.__kivoTest.stage.toScreen(width / 2, height / 2);`,
    )) as [number, number];
    expect(middle[0]).toBeCloseTo((stage.right - stage.left) / 2, 0);
    expect(middle[1]).toBeCloseTo((stage.bottom - stage.top) / 2, 0);
  });

  it('shows the Sessions pop-up inside the window', async () => {
    await kivo.driver.findElement(By.css('.kivos-at > button')).click();
    await kivo.driver.wait(async () => (await kivo.driver.findElements(By.css('.kivos-pop'))).length > 0, 5_000);
    expect(inside(await box(kivo.driver, '.kivos-pop'), await viewport(kivo.driver))).toBe(true);
    await kivo.driver.findElement(By.css('.kivos-at > button')).click();
  });

  it('keeps the export dialog inside the window', async () => {
    await kivo.driver.findElement(By.xpath("//header//button[normalize-space()='Export']")).click();
    await kivo.driver.wait(async () => (await kivo.driver.findElements(By.css('.export-dialog'))).length > 0, 5_000);
    expect(inside(await box(kivo.driver, '.export-dialog'), await viewport(kivo.driver))).toBe(true);
    await kivo.driver.findElement(By.xpath("//div[@role='dialog']//button[normalize-space()='Cancel']")).click();
  });
});
