import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';

import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { type Kivo, ROOT, runPlain, shownWindow, startKivo } from './harness';

describe('the launch hook', () => {
  const dir = mkdtempSync(join(tmpdir(), 'kivo-launch-'));
  afterAll(() => rmSync(dir, { recursive: true, force: true }));

  it('writes exactly "ready" and exits with 0', async () => {
    const log = join(dir, 'launch.log');
    expect(await runPlain({ KIVO_LAUNCH_LOG: log })).toBe(0);
    expect(readFileSync(log, 'latin1')).toBe('ready');
  });

  it.each([
    ['empty', ''],
    ['in a missing folder', join(dir, 'missing', 'launch.log')],
  ])('set %s: exits with 0 and writes nothing', async (_what, value) => {
    expect(await runPlain({ KIVO_LAUNCH_LOG: value })).toBe(0);
    if (value) expect(existsSync(value)).toBe(false);
  });
});

describe('the page in the main window', () => {
  let kivo: Kivo;
  beforeAll(async () => {
    kivo = await startKivo();
  });
  afterAll(async () => kivo?.quit());

  it('shows the main window component titled Kivo', async () => {
    expect(await kivo.driver.getTitle()).toBe('Kivo');
    expect(await shownWindow(kivo.driver)).toBe('main');
  });

  it('serves the page files byte for byte', async () => {
    const built = readFileSync(resolve(ROOT, 'page-dist', 'index.html'));
    const served = (await kivo.driver.executeAsyncScript(`
      const done = arguments[0];
      fetch('/index.html').then((r) => r.arrayBuffer()).then((b) => done(Array.from(new Uint8Array(b))));
    `)) as number[];
    expect(Buffer.from(served).equals(built)).toBe(true);
    const missing = await kivo.driver.executeAsyncScript(`
      const done = arguments[0];
      fetch('/assets/none.js').then((r) => done(r.status));
    `);
    expect(missing).toBe(404);
  });

  it('answers the application version and refuses operations outside the grant', async () => {
    expect(await kivo.invoke('plugin:app|version')).toEqual({ ok: true, value: '1.0.0' });
    const refused = await kivo.invoke('plugin:window|set_fullscreen', { value: true });
    expect(refused).toEqual({ ok: false, error: 'plugin:window|set_fullscreen is not allowed for window `main`' });
    // Granted, but nothing in the page uses it.
    expect(await kivo.invoke('plugin:menu|new')).toEqual({ ok: false, error: 'plugin:menu|new is not available in Kivo' });
  });

  it('tells unknown command names from the table\'s, which match exactly', async () => {
    expect(await kivo.invoke('App_Ready')).toEqual({ ok: false, error: 'Command App_Ready not found' });
    expect(await kivo.invoke('screen_drop')).toEqual({ ok: true, value: null });
  });

  it('answers app_ready with null and keeps running without the launch log', async () => {
    expect(await kivo.invoke('app_ready')).toEqual({ ok: true, value: null });
    expect(await kivo.driver.getTitle()).toBe('Kivo');
  });

  // Each event reaches the page's dispatcher with its name and payload as sent, whatever text they hold.
  it.each([
    ['test:ping', { n: 7 }],
    ['test:text', { quote: '"\'`\\', lines: 'a\nb\u2028c\u2029d', script: '</script>${x}', wide: 'ß😀', nul: '\u0000' }],
    ['test:keys', JSON.parse('{"__proto__": {"polluted": true}, "constructor": 1}')],
    ['test:ümlaut', [1.5, -2, 2 ** 53, null, [], {}]],
    ['test:bare', 'just a string'],
  ])('delivers the event %s to the windows that listen, payload intact', async (event, payload) => {
    const got = await kivo.driver.executeAsyncScript(`
      const [event, payload, done] = arguments;
      const post = (name, args) => fetch('/ipc/' + encodeURIComponent(name), {
        method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(args) });
      const previous = window.__kivoEvent;
      window.__kivoEvent = (name, body) => {
        window.__kivoEvent = previous;
        done({ name, body: JSON.stringify(body), ownKeys: body && typeof body === 'object' ? Object.keys(body).sort() : null, polluted: ({}).polluted ?? null });
      };
      post('plugin:event|listen', { event })
        .then(() => post('plugin:event|emit', { event, payload: JSON.parse(payload) }));
    `, event, JSON.stringify(payload));
    const { body, ...rest } = got as { body: string };
    // Key order is the native side's own, so values are compared, and the keys as sets.
    expect(JSON.parse(body)).toEqual(payload);
    expect(rest).toEqual({
      name: event,
      ownKeys: typeof payload === 'object' && payload !== null ? Object.keys(payload).sort() : null,
      polluted: null,
    });
  });

  it.each([
    ['index.html?player', 'player'],
    ['index.html?player=0', 'player'],
    ['index.html?picker&x=0&y=0', 'picker'],
    ['index.html?picker&player', 'picker'],
    ['index.html?Player', 'main'],
  ])('the address %s shows the %s window', async (address, kind) => {
    await kivo.driver.get(`kivo://localhost/${address}`);
    expect(await shownWindow(kivo.driver)).toBe(kind);
    const seeThrough = await kivo.driver.executeScript('return document.documentElement.classList.contains("see-through")');
    expect(seeThrough).toBe(kind === 'picker');
  });

  it('opens no window for page script', async () => {
    const before = (await kivo.driver.getAllWindowHandles()).length;
    const opened = await kivo.driver.executeScript('return window.open("index.html?player", "_blank") === null');
    await new Promise((r) => setTimeout(r, 300));
    expect(opened).toBe(true);
    expect((await kivo.driver.getAllWindowHandles()).length).toBe(before);
  });

  it('refuses to leave its own origin', async () => {
    await kivo.driver.get('kivo://localhost/index.html');
    await kivo.driver.executeScript('window.location.href = "https://example.invalid/"');
    await new Promise((r) => setTimeout(r, 500));
    expect(await kivo.driver.getCurrentUrl()).toBe('kivo://localhost/index.html');
  });
});

describe('windows and the end of the program', () => {
  it('keeps running while a window is left and ends when the last one closes', async () => {
    const kivo = await startKivo();
    try {
      const pid = kivo.pid();
      expect(pid).not.toBeNull();
      expect(await kivo.invoke('plugin:webview|create_webview_window', { label: 'player', url: 'index.html?player' })).toEqual({
        ok: true,
        value: null,
      });
      expect(await kivo.invoke('plugin:webview|create_webview_window', { label: 'player' })).toEqual({
        ok: false,
        error: 'a window labelled player already exists',
      });
      expect(await kivo.invoke('plugin:window|get_all_windows')).toEqual({ ok: true, value: ['main', 'player'] });

      const mainHandle = await kivo.driver.getWindowHandle();
      // The page that asks goes away with its window, so nothing waits for the answer.
      const destroy = (label: string) =>
        kivo.driver
          .executeScript(
            `fetch('/ipc/plugin%3Awindow%7Cdestroy', { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ label: arguments[0] }) }); return null;`,
            label,
          )
          .catch(() => undefined);
      await destroy('main');
      for (let i = 0; i < 100 && (await kivo.driver.getAllWindowHandles()).includes(mainHandle); i++) await new Promise((r) => setTimeout(r, 50));
      const others = (await kivo.driver.getAllWindowHandles()).filter((h) => h !== mainHandle);
      expect(others).toHaveLength(1);
      await kivo.driver.switchTo().window(others[0]!);
      expect(await shownWindow(kivo.driver)).toBe('player');
      expect(await kivo.invoke('plugin:window|get_all_windows')).toEqual({ ok: true, value: ['player'] });
      expect(kivo.pid()).toBe(pid);

      await destroy('player');
      for (let i = 0; i < 100 && kivo.pid() !== null; i++) await new Promise((r) => setTimeout(r, 50));
      expect(kivo.pid()).toBeNull();
    } finally {
      await kivo.quit();
    }
  });
});

describe('closing a window', () => {
  it('asks a page that listens, and forgets the listeners of a page that has gone', async () => {
    const kivo = await startKivo();
    try {
      const post = `const [name, args] = arguments; fetch('/ipc/' + encodeURIComponent(name), {
        method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(args) }); return null;`;
      await kivo.driver.executeAsyncScript(`
        const done = arguments[0];
        window.__kivoEvent = (event) => { window.asked = (window.asked || 0) + 1; };
        fetch('/ipc/plugin%3Aevent%7Clisten', { method: 'POST', headers: { 'Content-Type': 'application/json' },
          body: JSON.stringify({ event: 'window:close-requested' }) }).then(() => done());
      `);
      await kivo.driver.executeScript(post, 'plugin:window|close', {});
      await kivo.driver.wait(async () => (await kivo.driver.executeScript('return window.asked')) === 1, 5_000);
      expect(await kivo.invoke('plugin:window|get_all_windows')).toEqual({ ok: true, value: ['main'] });

      // A page without script of its own has not asked to be told, so the window closes at once.
      await kivo.driver.get('kivo://localhost/no-such-page.html');
      const pid = kivo.pid();
      // The window may go before the driver has the script's answer.
      await kivo.driver.executeScript(post, 'plugin:window|close', {}).catch(() => undefined);
      for (let i = 0; i < 100 && kivo.pid() !== null; i++) await new Promise((r) => setTimeout(r, 50));
      expect(pid).not.toBeNull();
      expect(kivo.pid()).toBeNull();
    } finally {
      await kivo.quit();
    }
  });
});

describe('the capability', () => {
  it('grants nothing to a window of any other label, while program commands stay open to it', async () => {
    const kivo = await startKivo();
    try {
      expect((await kivo.invoke('plugin:webview|create_webview_window', { label: 'other' })).ok).toBe(true);
      const mainHandle = await kivo.driver.getWindowHandle();
      let handles: string[] = [];
      for (let i = 0; i < 100 && handles.length < 2; i++) handles = await kivo.driver.getAllWindowHandles();
      await kivo.driver.switchTo().window(handles.find((h) => h !== mainHandle)!);
      await kivo.driver.wait(async () => (await kivo.driver.executeScript('return document.readyState')) === 'complete', 10_000);
      expect(await kivo.invoke('plugin:app|version')).toEqual({ ok: false, error: 'plugin:app|version is not allowed for window `other`' });
      expect(await kivo.invoke('app_ready')).toEqual({ ok: true, value: null });
    } finally {
      await kivo.quit();
    }
  });
});

describe('the web view profile', () => {
  it('keeps local storage from one run to the next', async () => {
    const value = `kept-${Date.now()}`;
    let kivo = await startKivo();
    try {
      await kivo.driver.executeScript('localStorage.setItem("kivo.profileTest", arguments[0])', value);
    } finally {
      await kivo.quit();
    }
    kivo = await startKivo();
    try {
      expect(await kivo.driver.executeScript('return localStorage.getItem("kivo.profileTest")')).toBe(value);
    } finally {
      await kivo.quit();
    }
  });
});
