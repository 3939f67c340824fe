// Drawing in the main window with real pointer input: the brush, key frames on held frames,
// the eraser, a locked layer's refusal and choosing a placed symbol with the select tool.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { Key, Origin, type WebDriver } from 'selenium-webdriver';

import { type Kivo, shownWindow, startKivo } from './harness';
import { drag, onScreen } from './stage';

// Facts about the open timeline, read inside the page from the main window's test hook.
const FACTS = `
  const main = window.__kivoTest.main;
  const doc = main.scopeDoc();
  const lead = main.chosenLayers().at(-1);
  const layer = doc.root.layers.find((l) => l.id === lead);
  const spanAt = (f) => layer.spans.find((s) => s.start <= f && f < s.start + s.duration);
  const span = spanAt(main.editing.frame);
  return {
    frame: main.editing.frame,
    lead,
    locked: layer.locked,
    spans: layer.spans.map((s) => ({ start: s.start, duration: s.duration, types: s.elements.map((e) => e.type), ids: s.elements.map((e) => e.id) })),
    here: span ? { start: span.start, types: span.elements.map((e) => e.type) } : null,
    canUndo: main.canUndo(),
    canRedo: main.canRedo(),
    toast: main.toastText,
    tool: main.editing.tool,
    instance: main.editing.instance,
  };
`;

interface Facts {
  frame: number;
  lead: string;
  locked: boolean;
  spans: { start: number; duration: number; types: string[]; ids: string[] }[];
  here: { start: number; types: string[] } | null;
  canUndo: boolean;
  canRedo: boolean;
  toast: string | null;
  tool: string;
  instance: string | null;
}

const facts = (driver: WebDriver) => driver.executeScript(FACTS) as Promise<Facts>;

async function click(driver: WebDriver, css: string): Promise<void> {
  await driver.executeScript(`document.querySelector(arguments[0]).click()`, css);
}

async function settle(driver: WebDriver): Promise<void> {
  await driver.executeAsyncScript(`const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done()));`);
}

const wave: [number, number][] = [
  [300, 300],
  [400, 340],
  [500, 300],
  [600, 340],
  [700, 300],
];

describe('drawing on the Stage', () => {
  let kivo: Kivo;
  let driver: WebDriver;

  beforeAll(async () => {
    kivo = await startKivo();
    driver = kivo.driver;
    expect(await shownWindow(driver)).toBe('main');
    await driver.wait(async () => driver.executeScript('return !!(window.__kivoTest?.main && window.__kivoTest?.stage)'), 15_000);
    await settle(driver);
  });
  afterAll(async () => kivo?.quit());

  it('turns a brush drag into one stroke, one undo step that undo and redo take back and forth', async () => {
    const before = await facts(driver);
    expect(before.tool).toBe('brush');
    expect(before.here?.types).toEqual([]);
    await drag(driver, wave);
    const after = await facts(driver);
    expect(after.here?.types).toEqual(['stroke']);
    expect(after.canUndo).toBe(true);
    const samples = (await driver.executeScript(`
      const main = window.__kivoTest.main;
      const layer = main.scopeDoc().root.layers.find((l) => l.id === main.chosenLayers().at(-1));
      return layer.spans[0].elements[0].points.length / 4;`)) as number;
    expect(samples).toBeGreaterThanOrEqual(wave.length);

    await driver.executeScript('window.__kivoTest.main.undo()');
    expect((await facts(driver)).here?.types).toEqual([]);
    await driver.executeScript('window.__kivoTest.main.redo()');
    const redone = await facts(driver);
    expect(redone.here?.types).toEqual(['stroke']);
    expect(redone.spans[0]!.ids).toEqual(after.spans[0]!.ids);
  });

  it('drops the ink overlay once the committed stroke shows', async () => {
    await drag(driver, [
      [300, 600],
      [500, 620],
    ]);
    await settle(driver);
    await settle(driver);
    const [x, y] = (await onScreen(driver, [[400, 610]]))[0]!;
    const ink = (await driver.executeScript(
      `const rect = document.querySelector('.stage').getBoundingClientRect();
       return window.__kivoTest.stage.readInk(arguments[0] - rect.left, arguments[1] - rect.top);`,
      x,
      y,
    )) as number[];
    expect(ink[3]).toBe(0);
    // Nothing of the overlay stays shown over a still Stage.
    expect(await driver.executeScript('return window.__kivoTest.stage.inkTiles()')).toBe(0);
  });

  it("keeps every sample of a fast synthetic stroke, with a pen's pressure and tilt", async () => {
    const stroke = (await driver.executeScript(`
      const main = window.__kivoTest.main;
      const host = document.querySelector('.stage');
      const rect = host.getBoundingClientRect();
      const event = (type, i) => new PointerEvent(type, {
        bubbles: true, cancelable: true, pointerId: 11, pointerType: 'pen', isPrimary: true,
        button: type === 'pointermove' ? -1 : 0, buttons: type === 'pointerup' ? 0 : 1,
        pressure: type === 'pointerup' ? 0 : 0.25 + (i % 4) * 0.25, tiltX: 30, tiltY: 0,
        clientX: rect.left + 100 + i * 3, clientY: rect.top + 120 + (i % 2) * 3,
      });
      host.dispatchEvent(event('pointerdown', 0));
      for (let i = 1; i < 200; i++) host.dispatchEvent(event('pointermove', i));
      host.dispatchEvent(event('pointerup', 199));
      const layer = main.scopeDoc().root.layers.find((l) => l.id === main.chosenLayers().at(-1));
      const s = layer.spans[0].elements.at(-1);
      return { samples: s.points.length / 4, pen: Array.from(s.pen.slice(0, 6)), widths: [s.points[2], s.points[6]] };`)) as {
      samples: number;
      pen: number[];
      widths: number[];
    };
    expect(stroke.samples).toBe(200);
    // pressure, azimuth, altitude: a 30° tilt to the right leans the pen 60° from the paper.
    expect(stroke.pen[0]).toBeCloseTo(0.25);
    expect(stroke.pen[1]).toBeCloseTo(0);
    expect(stroke.pen[2]).toBeCloseTo(Math.PI / 3);
    expect(stroke.pen[3]).toBeCloseTo(0.5);
    expect(stroke.widths[1]!).toBeGreaterThan(stroke.widths[0]!);
    await driver.executeScript('window.__kivoTest.main.undo()');
  });

  it('fills the inside of a closed line with a shape under it', async () => {
    const ring: [number, number][] = [];
    for (let i = 0; i <= 24; i++) ring.push([1400 + Math.cos((i / 24) * 2 * Math.PI) * 150, 300 + Math.sin((i / 24) * 2 * Math.PI) * 150]);
    await drag(driver, ring);
    await driver.executeScript(`window.__kivoTest.main.update({ fillColour: '#00ff00ff' })`);
    await click(driver, '.tool-panel button[data-tool="fill"]');
    await drag(driver, [[1600, 300]]);
    expect((await facts(driver)).toast).toBe('Click inside a closed line to fill it.');
    await drag(driver, [[1400, 300]]);
    const filled = (await driver.executeScript(`
      const main = window.__kivoTest.main;
      const layer = main.scopeDoc().root.layers.find((l) => l.id === main.chosenLayers().at(-1));
      return layer.spans[0].elements.map((e) => e.type + ':' + e.style.color);`)) as string[];
    expect(filled.slice(0, 1)).toEqual(['shape:#00ff00ff']);
    expect(filled.filter((e) => e.startsWith('stroke')).length).toBe(filled.length - 1);
    await driver.executeScript('window.__kivoTest.main.undo(); window.__kivoTest.main.undo()');
    await click(driver, '.tool-panel button[data-tool="brush"]');
  });

  it('shows one named, coloured marker per peer and removes those no longer listed', async () => {
    const markers = () =>
      driver.executeScript(`return [...document.querySelectorAll('.stage-peer')].map((m) => [m.textContent, m.style.getPropertyValue('--peer-colour')])`);
    await driver.executeScript(`window.__kivoTest.main.stageRef.current.showOthers([
      { peer: 1, name: 'Ana', colour: '#e0457b', x: 100, y: 100 }, { peer: 2, name: 'Bo', colour: '#3f8efc', x: 300, y: 200 }])`);
    expect(await markers()).toEqual([
      ['Ana', '#e0457b'],
      ['Bo', '#3f8efc'],
    ]);
    await driver.executeScript(`window.__kivoTest.main.stageRef.current.showOthers([{ peer: 2, name: 'Bo', colour: '#3f8efc', x: 310, y: 200 }])`);
    expect(await markers()).toEqual([['Bo', '#3f8efc']]);
    await driver.executeScript(`window.__kivoTest.main.stageRef.current.showOthers([])`);
    expect(await markers()).toEqual([]);
  });

  it('zooms about the pointer with the wheel, pans with the middle button or space, and fits the page', async () => {
    type View = { x: number; y: number; zoom: number; turn: number };
    const view = () => driver.executeScript('return window.__kivoTest.stage.view()') as Promise<View>;
    const fitted = await view();
    const rect = (await driver.executeScript(`const r = document.querySelector('.stage').getBoundingClientRect(); return [r.left, r.top]`)) as number[];
    const [sx, sy] = [400, 300];
    await driver.executeScript(
      `document.querySelector('.stage').dispatchEvent(new WheelEvent('wheel', { bubbles: true, cancelable: true, deltaY: -120, clientX: arguments[0], clientY: arguments[1] }))`,
      rect[0]! + sx,
      rect[1]! + sy,
    );
    await settle(driver);
    const zoomed = await view();
    expect(zoomed.zoom).toBeGreaterThan(fitted.zoom);
    // The document point under the pointer stays under it.
    expect((sx - zoomed.x) / zoomed.zoom).toBeCloseTo((sx - fitted.x) / fitted.zoom, 3);
    expect((sy - zoomed.y) / zoomed.zoom).toBeCloseTo((sy - fitted.y) / fitted.zoom, 3);

    // WebKitWebDriver never releases a pressed middle button, so that drag is dispatched here.
    await driver.executeScript(`
      const host = document.querySelector('.stage');
      const event = (type, dx, dy) => new PointerEvent(type, { bubbles: true, cancelable: true, pointerId: 21, pointerType: 'mouse',
        isPrimary: true, button: type === 'pointermove' ? -1 : 1, buttons: type === 'pointerup' ? 0 : 4,
        clientX: arguments[0] + dx, clientY: arguments[1] + dy });
      host.dispatchEvent(event('pointerdown', 0, 0));
      host.dispatchEvent(event('pointermove', 30, 10));
      host.dispatchEvent(event('pointermove', 60, 25));
      host.dispatchEvent(event('pointerup', 60, 25));`, rect[0]! + 500, rect[1]! + 300);
    const panned = await view();
    expect(panned.x - zoomed.x).toBeCloseTo(60, 0);
    expect(panned.y - zoomed.y).toBeCloseTo(25, 0);

    const strokes = (await facts(driver)).here?.types.length;
    const at = { x: Math.round(rect[0]! + 500), y: Math.round(rect[1]! + 300) };
    // Key and pointer actions of one sequence run side by side, so the space bar is held apart.
    await driver.actions({ async: true }).keyDown(Key.SPACE).perform();
    await driver
      .actions({ async: true })
      .move({ origin: Origin.VIEWPORT, ...at })
      .press()
      .move({ origin: Origin.VIEWPORT, x: at.x - 40, y: at.y, duration: 50 })
      .release()
      .perform();
    await driver.actions({ async: true }).keyUp(Key.SPACE).perform();
    const spaced = await view();
    expect(spaced.x - panned.x).toBeCloseTo(-40, 0);
    expect((await facts(driver)).here?.types.length).toBe(strokes);

    await driver.executeScript('const main = window.__kivoTest.main; main.stageRef.current.fit(main.history.doc.settings)');
    expect(await view()).toEqual(fitted);
  });

  it('makes a key frame when drawing on a held frame of a new layer', async () => {
    // The buttons act on the layers the window last showed as chosen: let it show each change.
    await click(driver, '.timeline-corner button[title="Add a drawing layer"]');
    await settle(driver);
    const added = await facts(driver);
    expect(added.spans).toEqual([{ start: 0, duration: 1, types: [], ids: [] }]);
    await click(driver, '.timeline-controls button[title="Insert a frame on the chosen layers"]');
    await settle(driver);
    await click(driver, '.timeline-controls button[title="Insert a frame on the chosen layers"]');
    await settle(driver);
    await driver.executeScript('window.__kivoTest.main.setFrame(2)');
    expect((await facts(driver)).spans.map((s) => [s.start, s.duration])).toEqual([[0, 3]]);

    await drag(driver, wave);
    const drawn = await facts(driver);
    expect(drawn.lead).toBe(added.lead);
    expect(drawn.spans.map((s) => [s.start, s.duration, s.types])).toEqual([
      [0, 2, []],
      [2, 1, ['stroke']],
    ]);
    // Both the key frame and the stroke are one step.
    await driver.executeScript('window.__kivoTest.main.undo()');
    expect((await facts(driver)).spans.map((s) => [s.start, s.duration, s.types])).toEqual([[0, 3, []]]);
    await driver.executeScript('window.__kivoTest.main.redo()');
  });

  it('erases a stroke the eraser crosses and leaves the others', async () => {
    await drag(driver, [
      [300, 800],
      [700, 800],
    ]);
    expect((await facts(driver)).here?.types).toEqual(['stroke', 'stroke']);
    await click(driver, '.tool-panel button[data-tool="eraser"]');
    await drag(driver, [
      [500, 760],
      [500, 840],
    ]);
    const erased = await facts(driver);
    expect(erased.tool).toBe('eraser');
    expect(erased.here?.types).toEqual(['stroke']);
    await click(driver, '.tool-panel button[data-tool="brush"]');
  });

  it('adds a sound layer as the lead, and a click on a row makes that layer the lead', async () => {
    const record = () =>
      driver.executeScript(`const b = document.querySelector('.timeline-record'); return { text: b.textContent, title: b.title, disabled: b.disabled }`);
    expect(await record()).toEqual({ text: '● Record', title: 'Live record: choose an audio layer first', disabled: true });
    const drawingLead = (await facts(driver)).lead;
    await click(driver, '.timeline-corner button[title="Add a sound layer"]');
    const audio = (await driver.executeScript(`
      const main = window.__kivoTest.main;
      const lead = main.chosenLayers().at(-1);
      return main.scopeDoc().root.layers.find((l) => l.id === lead);`)) as { kind: string; name: string; id: string };
    expect(audio.kind).toBe('audio');
    expect(audio.name).toBe('Audio 1');
    await drag(driver, wave);
    expect((await facts(driver)).toast).toBe('"Audio 1" is a sound layer: choose a drawing layer to draw on.');
    await driver.executeScript(`document.querySelector('.timeline-row[data-layer="' + arguments[0] + '"] .timeline-layer').click()`, drawingLead);
    expect((await facts(driver)).lead).toBe(drawingLead);
  });

  it('sets the loop range on and its ends by typing frame numbers', async () => {
    const loop = () => driver.executeScript('return window.__kivoTest.main.editing.loop') as Promise<{ on: boolean; from: number; to: number }>;
    await driver.findElement({ css: '.timeline-loop input' }).click();
    expect((await loop()).on).toBe(true);
    const from = await driver.findElement({ css: 'input[aria-label="Loop from frame"]' });
    const to = await driver.findElement({ css: 'input[aria-label="Loop to frame"]' });
    const type = async (field: typeof from, text: string) => {
      await field.click();
      await field.sendKeys(Key.END, Key.BACK_SPACE, Key.BACK_SPACE, Key.BACK_SPACE, ...text, Key.TAB);
    };
    await type(to, '12');
    await type(from, '3');
    expect(await loop()).toEqual({ on: true, from: 2, to: 11 });
    // An end typed past the other takes it along once the field is left.
    await type(from, '15');
    expect(await loop()).toEqual({ on: true, from: 14, to: 14 });
    await driver.findElement({ css: '.timeline-loop input' }).click();
    expect((await loop()).on).toBe(false);
  });

  it('refuses to draw on a locked layer, with a toast', async () => {
    const lockButton = `.timeline-row.lead button[aria-label="Locked"]`;
    await click(driver, lockButton);
    const locked = await facts(driver);
    expect(locked.locked).toBe(true);
    await drag(driver, [
      [200, 200],
      [260, 260],
    ]);
    const refused = await facts(driver);
    expect(refused.spans).toEqual(locked.spans);
    expect(refused.toast).toMatch(/is locked: unlock it to draw on it\.$/);
    expect(await driver.executeScript(`return document.querySelector('.toast')?.textContent`)).toBe(refused.toast);
    await click(driver, lockButton);
  });

  it('chooses a placed symbol with select, shows its section, and moves it in one step', async () => {
    // A symbol with one line, placed on the lead layer at the current frame.
    await driver.executeScript(`
      const main = window.__kivoTest.main;
      const layerId = main.chosenLayers().at(-1);
      const line = { type: 'stroke', id: 'E2ELINE000000000000000000', points: new Float32Array([0, 0, 8, 0, 200, 150, 8, 10]), style: { color: '#ff0000ff', widthScale: 1 } };
      const symbol = { id: 'E2ESYMBOL0000000000000000', name: 'Mouth', timeline: { layers: [
        { id: 'E2ESYMLAYER00000000000000', name: 'Layer 1', kind: 'line', visible: true, locked: false, outline: false, tag: '#000000ff',
          spans: [{ start: 0, duration: 1, elements: [line] }] }] } };
      main.dispatch({ type: 'restore', puts: [{ kind: 'symbol', id: symbol.id, value: symbol }] });
      main.dispatch({ type: 'addElement', layerId, frame: main.editing.frame, element: {
        type: 'instance', id: 'E2EINSTANCE00000000000000', symbolId: symbol.id, transform: { a: 1, b: 0, c: 0, d: 1, tx: 1000, ty: 500 },
        loop: 'loop', firstFrame: 0 } });
    `);
    await click(driver, '.tool-panel button[data-tool="select"]');
    // Whether the section is there, not the element itself: one removed while the driver makes
    // a handle for it fails as a stale element.
    const sectionShown = async () => (await driver.executeScript(`return document.querySelector('.instance-section') !== null`)) as boolean;
    expect(await sectionShown()).toBe(false);
    await drag(driver, [
      [1100, 575],
      [1150, 600],
      [1200, 625],
    ]);
    const chosen = await facts(driver);
    expect(chosen.instance).toBe('E2EINSTANCE00000000000000');
    const lipSyncTitle = async () =>
      (await driver.executeScript(`
        const button = [...document.querySelectorAll('.instance-section button')].find((b) => b.textContent === 'Lip Sync');
        return button ? button.title : null;`)) as string | null;
    await driver.wait(async () => (await lipSyncTitle()) !== null, 2_000);
    expect(await lipSyncTitle()).toBe("Put this symbol's mouth frames on its layer in time with a voice");
    const transform = () =>
      driver.executeScript(`
        const main = window.__kivoTest.main;
        for (const layer of main.scopeDoc().root.layers) for (const span of layer.spans)
          for (const e of span.elements) if (e.id === 'E2EINSTANCE00000000000000') return e.transform;
        return null;`) as Promise<{ tx: number; ty: number }>;
    const moved = await transform();
    expect(moved.tx).toBeCloseTo(1100, -1);
    expect(moved.ty).toBeCloseTo(550, -1);
    await driver.executeScript('window.__kivoTest.main.undo()');
    expect(await transform()).toMatchObject({ tx: 1000, ty: 500 });

    // A click on empty paper clears the choice, and the section goes.
    await drag(driver, [[100, 900]]);
    expect((await facts(driver)).instance).toBeNull();
    // The window shows a change on its next display frame.
    await driver.wait(async () => !(await sectionShown()), 2_000);
    expect(await sectionShown()).toBe(false);
  });
});
