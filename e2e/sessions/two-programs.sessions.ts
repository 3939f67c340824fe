// Two real programs in one private network: one hosts, the other joins with the copied code,
// both draw, a stale proposal and a raw peer's garbage are refused, undo crosses peers, and the
// session ends by leaving and by the host going away.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { Key, type WebDriver } from 'selenium-webdriver';

import type { Kivo } from '../harness';
import { nearRgb, programWindow, raiseWindow, type Rgb, screenUntil } from '../screen';
import { drag, onScreen } from '../stage';
import { click, clipboardText, openPopup, RawPeer, sessionFacts, startPeer, typeInto, until } from './peers';

const STALE = 'someone else moved the frames on that layer at the same moment';
const OUT_OF_STEP = "An edit from the host could not be made here, so the host's drawing is being fetched again.";

const stroke = (y: number): [number, number][] => [
  [300, y],
  [400, y + 30],
  [500, y],
  [600, y + 30],
];

async function strokes(driver: WebDriver): Promise<string[]> {
  return (await sessionFacts(driver)).strokes;
}

/** Draws on the Stage and answers the new stroke's id. */
async function drawOn(driver: WebDriver, y: number): Promise<string> {
  const before = new Set(await strokes(driver));
  await drag(driver, stroke(y));
  const after = await strokes(driver);
  const added = after.filter((id) => !before.has(id));
  expect(added).toHaveLength(1);
  return added[0]!;
}

async function waitForStroke(driver: WebDriver, id: string, present = true): Promise<void> {
  await driver.wait(async () => (await strokes(driver)).includes(id) === present, 15_000);
}

async function join(guest: WebDriver, code: string): Promise<void> {
  await openPopup(guest);
  await typeInto(guest, '.kivos-field input', 'Gus');
  await typeInto(guest, '.kivos-join input', code);
  await click(guest, '.kivos-join button', 'Join');
  await guest.wait(async () => (await sessionFacts(guest)).people.length === 2, 15_000);
  await guest.actions().sendKeys(Key.ESCAPE).perform();
  await guest.wait(async () => !(await guest.executeScript('return !!document.querySelector(".kivos-pop")')), 5_000);
}

describe('a session between two programs', () => {
  let hostKivo: Kivo;
  let guestKivo: Kivo;
  let host: WebDriver;
  let guest: WebDriver;
  let code = '';

  beforeAll(async () => {
    [hostKivo, guestKivo] = await Promise.all([startPeer(), startPeer()]);
    host = hostKivo.driver;
    guest = guestKivo.driver;
  });
  afterAll(async () => {
    await Promise.all([hostKivo?.quit(), guestKivo?.quit()]);
  });

  it('hosts and shows a join code on this network that copies to the clipboard', async () => {
    await openPopup(host);
    await typeInto(host, '.kivos-field input', 'Hana');
    await click(host, '.kivos-pop button', 'Host a session');
    // The router search takes seconds: the pop-up says so meanwhile.
    expect(await until(host, 'return document.querySelector(".kivos-looking")?.textContent')).toBe('Looking for a router to let people in from the internet…');
    await until(host, 'return [...document.querySelectorAll(".kivos-code .muted")].some((e) => e.textContent === "On this network")', 20_000);
    const note = (await host.executeScript('return document.querySelector(".kivos-forward")?.textContent ?? ""')) as string;
    expect(note).toMatch(/^Not reachable from the internet: .+ To let people in from outside, forward TCP port 470\d\d on your router to 127\.0\.0\.1,/);
    await click(host, '.kivos-code button', 'Copy');
    await until(host, 'return document.querySelector(".kivos-code button").textContent === "Copied"');
    code = clipboardText();
    expect(code).toMatch(/^127\.0\.0\.1:470(1[7-9]|2[0-4])\/\S{16}$/);
    expect(code).toBe(await host.executeScript('return document.querySelector(".kivos-code-text").textContent'));
    expect((await sessionFacts(host)).label).toBe('Kivos · 1');
    await host.actions().sendKeys(Key.ESCAPE).perform();
  });

  it('joins with the copied code and both see the two people', async () => {
    await join(guest, code);
    expect((await sessionFacts(guest)).people).toEqual(['Hana', 'Gus']);
    await host.wait(async () => (await sessionFacts(host)).label === 'Kivos · 2', 10_000);
    expect(await strokes(guest)).toEqual(await strokes(host));
  });

  it("shows the host's drawing on the guest's screen, on its paper, as soon as it joins", async () => {
    await openPopup(guest);
    await click(guest, '.kivos-pop button', 'Leave');
    await host.wait(async () => (await sessionFacts(host)).label === 'Kivos · 1', 10_000);
    await host.executeScript(`window.__kivoTest.main.update({ brushSize: 24 });`);
    const path = stroke(200);
    try {
      await drawOn(host, 200);
    } finally {
      await host.executeScript(`window.__kivoTest.main.update({ brushSize: 4 });`);
    }
    // The guest's window in front, as a user watching it would have it.
    const window = await programWindow(guestKivo.pid()!, / - Kivo$/);
    await raiseWindow(window);
    await join(guest, code);
    expect(await strokes(guest)).toEqual(await strokes(host));
    const points = await onScreen(guest, path);
    // Above the stroke there is only paper.
    const [paper] = await onScreen(guest, [[450, 100]]);
    const inked = (c: Rgb) => nearRgb(c, [0, 0, 0], 40);
    const blank = (c: Rgb) => nearRgb(c, [255, 255, 255], 3);
    const picture = await screenUntil(window, (p) => points.every(([x, y]) => inked(p.at(x, y))) && blank(p.at(...paper!)));
    expect(points.map(([x, y]) => picture.at(x, y)), 'the host’s stroke').toSatisfy((all: Rgb[]) => all.every(inked));
    expect(picture.at(...paper!), 'the paper above it').toSatisfy(blank);
  });

  it("carries a guest's stroke to the host and the host's back", async () => {
    const mine = await drawOn(guest, 300);
    await waitForStroke(host, mine);
    const theirs = await drawOn(host, 400);
    await waitForStroke(guest, theirs);
    expect((await strokes(guest)).sort()).toEqual((await strokes(host)).sort());
  });

  it('refuses a proposal made before the host moved the frames of its layer', async () => {
    const layer = (await host.executeScript(`
      const main = window.__kivoTest.main;
      const layer = main.chosenLayers().at(-1);
      main.dispatch({ type: 'insertFrame', layerId: layer, frame: 0 });
      return layer;`)) as string;
    await guest.executeScript(`
      const s = window.__kivoTest.main.session;
      window.__heard = [];
      const hear = s.guestHears.bind(s);
      s.guestHears = (message) => { window.__heard.push(message); hear(message); };`);
    // A proposal that had heard nothing: as if sent just before the move reached this guest.
    const body = JSON.stringify({
      kind: 'propose',
      id: 9000,
      heard: 0,
      command: { type: 'replaceElements', layerId: layer, frame: 0, elements: [] },
    });
    const sent = await guestKivo.invoke('kivos_send', { to: null, body });
    expect(sent.ok).toBe(true);
    const refusal = await until<{ why: string }>(guest, 'return window.__heard.find((m) => m.kind === "refused" && m.id === 9000) ?? null');
    expect(refusal.why).toBe(STALE);
    expect((await strokes(host)).length).toBeGreaterThan(0);
  });

  it("undoes a guest's own stroke on the host too", async () => {
    const mine = await drawOn(guest, 500);
    await waitForStroke(host, mine);
    await guest.actions().keyDown(Key.CONTROL).sendKeys('z').keyUp(Key.CONTROL).perform();
    await waitForStroke(host, mine, false);
    await waitForStroke(guest, mine, false);
  });

  it("fetches the host's drawing again when the guest cannot make a host's edit, with a toast", async () => {
    // The host's drawing gains a layer the guest never hears of, then a stroke on it.
    const id = (await host.executeScript(`
      const main = window.__kivoTest.main;
      main.history.dispatch({ type: 'addLayer', layer: { id: 'unheard-layer', name: 'Unheard', kind: 'line' } });
      const id = 'unheard-stroke';
      main.dispatch({ type: 'addElement', layerId: 'unheard-layer', frame: 0, element: { type: 'stroke', id, points: new Float32Array([1, 1, 2, 0, 9, 9, 2, 8]), style: { color: '#000000ff', widthScale: 1 } } });
      return id;`)) as string;
    await until(guest, 'return window.__kivoTest.main.toastText === arguments[0]', 15_000, OUT_OF_STEP);
    await waitForStroke(guest, id);
    const layers = 'return window.__kivoTest.main.doc().root.layers.map((l) => l.id)';
    expect(await guest.executeScript(layers)).toEqual(await host.executeScript(layers));
    expect((await strokes(guest)).sort()).toEqual((await strokes(host)).sort());
    expect((await sessionFacts(host)).people).toEqual(['Hana', 'Gus']);
    // And the session goes on from the host's drawing.
    const mine = await drawOn(guest, 350);
    await waitForStroke(host, mine);
  });

  it("changes nothing for a raw peer's malformed messages, and the session goes on", async () => {
    const { port, key, layer } = (await host.executeScript(`
      const main = window.__kivoTest.main;
      window.__before = main.doc();
      const hosting = main.session.session.hosting;
      return { port: hosting.port, key: hosting.key, layer: main.chosenLayers().at(-1) };`)) as { port: number; key: string; layer: string };
    const raw = new RawPeer();
    expect(await raw.connect(port, key)).toMatch(/^WELCOME \d+$/);
    raw.send('this is not JSON');
    raw.send(JSON.stringify({ kind: 'propose', id: 'one', heard: 0, command: { type: 'fitScenes' } }));
    raw.send(
      JSON.stringify({
        kind: 'propose',
        id: 1,
        heard: 99,
        command: { type: 'addElement', layerId: layer, frame: 0, element: { type: 'stroke', id: 'evil', points: [1, 2, 3, 4], style: { color: '#000000ff', widthScale: 1 } } },
      }),
    );
    raw.send(JSON.stringify({ kind: 'propose', id: 2, heard: 99, command: { type: 'explode', layerId: layer } }));
    // The host's own presences and people lists may come between the answers.
    const answers: { kind: string; id: unknown; why?: string }[] = [];
    while (answers.length < 2) {
      const message = JSON.parse(await raw.next());
      if (message.kind !== 'presence' && message.kind !== 'people') answers.push(message);
    }
    expect(answers.map((a) => [a.kind, a.id])).toEqual([
      ['refused', 1],
      ['refused', 2],
    ]);
    expect(answers[1]!.why).toBe("Kivo doesn't know the command explode");
    expect(await host.executeScript('return window.__kivoTest.main.doc() === window.__before')).toBe(true);
    raw.close();
    const after = await drawOn(guest, 600);
    await waitForStroke(host, after);
    expect((await sessionFacts(host)).people).toEqual(['Hana', 'Gus']);
  });

  it('tells the host when the guest leaves', async () => {
    await openPopup(guest);
    await click(guest, '.kivos-pop button', 'Leave');
    expect((await sessionFacts(guest)).role).toBeNull();
    await host.wait(async () => (await sessionFacts(host)).toast === 'Gus left.', 10_000);
    expect((await sessionFacts(host)).people).toEqual(['Hana']);
  });

  it('joins once however often Enter is pressed in the code field', async () => {
    await guest.executeScript(`
      const s = window.__kivoTest.main.session;
      window.__joins = 0;
      const join = s.joinWithCode.bind(s);
      s.joinWithCode = (code) => { window.__joins++; return join(code); };`);
    await openPopup(guest);
    await typeInto(guest, '.kivos-join input', code);
    const field = await guest.findElement({ css: '.kivos-join input' });
    await field.sendKeys(Key.ENTER, Key.ENTER, Key.ENTER);
    await guest.wait(async () => (await sessionFacts(guest)).people.length === 2, 15_000);
    expect(await guest.executeScript('return window.__joins')).toBe(1);
    await guest.actions().sendKeys(Key.ESCAPE).perform();
  });

  it("leaves, saying why, when the host's drawing would not open on the guest", async () => {
    const body = JSON.stringify({ kind: 'drawing', at: 0, doc: { schema: 1, settings: 'none', root: { layers: 'none' } } });
    expect((await hostKivo.invoke('kivos_send', { to: null, body })).ok).toBe(true);
    const toast = await until<string>(guest, 'return window.__kivoTest.main.session.session === null && window.__kivoTest.main.toastText');
    expect(toast).toMatch(/^Left the Kivos session: the host's drawing cannot be opened here\. This \.kivo file is damaged \(.+\)\.$/);
    await host.wait(async () => (await sessionFacts(host)).people.length === 1, 10_000);
  });

  it('ends the session for the guest when the host goes away', async () => {
    await join(guest, code);
    await hostKivo.quit();
    await guest.wait(async () => (await sessionFacts(guest)).toast === 'Kivos ended: the host went away.', 15_000);
    expect((await sessionFacts(guest)).role).toBeNull();
  });
});
