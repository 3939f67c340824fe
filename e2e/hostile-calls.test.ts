// Malformed calls posted straight to the program's scheme, as a faulty page or injected content
// could: after each the program must still be there and answer its version. Dialog calls open a
// dialog, which is dismissed once the version has been answered meanwhile.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { xdotool } from './dialogs';
import { type Kivo, startKivo } from './harness';

type Posted = { status: number; body: unknown };

// Posts `body` as it is (no JSON encoding of ours) and answers the status and the decoded answer.
const POST = `
  const [name, body, type, done] = arguments;
  fetch('/ipc/' + encodeURIComponent(name), { method: 'POST', headers: { 'Content-Type': type }, body })
    .then(async (r) => done({ status: r.status, body: JSON.parse(await r.text()) }))
    .catch((e) => done({ status: 0, body: 'fetch failed: ' + e }));
`;

// Starts a call without waiting for its answer, which comes back into window.__hostileReply.
const START = `
  const [name, body] = arguments;
  window.__hostileReply = undefined;
  fetch('/ipc/' + encodeURIComponent(name), { method: 'POST', headers: { 'Content-Type': 'application/json' }, body })
    .then(async (r) => { window.__hostileReply = { status: r.status, body: JSON.parse(await r.text()) }; });
`;

describe('hostile calls to the scheme', () => {
  let kivo: Kivo;
  const post = (name: string, body: string, type = 'application/json') =>
    kivo.driver.executeAsyncScript(POST, name, body, type) as Promise<Posted>;
  const stillAnswers = async () => {
    expect(await post('plugin:app|version', '{}')).toEqual({ status: 200, body: '1.0.0' });
  };

  // A pipe nobody writes: opening it for reading would wait for a writer.
  const dir = mkdtempSync(join(tmpdir(), 'kivo-hostile-'));
  const pipe = join(dir, 'walk.kivo');

  beforeAll(async () => {
    execFileSync('mkfifo', [pipe]);
    kivo = await startKivo();
  });
  afterAll(async () => {
    await kivo?.quit();
    rmSync(dir, { recursive: true, force: true });
  });

  it('answers malformed calls with their own error texts and keeps answering', async () => {
    const deep = (n: number) => '['.repeat(n) + ']'.repeat(n);
    const longName = 'n'.repeat(100_000);
    const cases: { name: string; body: string; type?: string; status: number; answer: unknown }[] = [
      { name: 'screen_patch', body: '{"x":4294967296,"y":0,"radius":0}', status: 400,
        answer: 'invalid args `x` for command `screen_patch`: invalid value: integer `4294967296`, expected i32' },
      { name: 'screen_patch', body: 'NaN', status: 400,
        answer: 'invalid args `x` for command `screen_patch`: command screen_patch missing required key x' },
      { name: 'screen_patch', body: '{"x":1e999,"y":0,"radius":0}', status: 400,
        answer: 'invalid args `x` for command `screen_patch`: command screen_patch missing required key x' },
      { name: 'open_file', body: '{"path":5}', status: 400,
        answer: 'invalid args `path` for command `open_file`: invalid type: integer `5`, expected a string' },
      { name: 'open_file', body: deep(100_000), status: 400,
        answer: 'invalid args `path` for command `open_file`: command open_file missing required key path' },
      // What is no file to read: endless, waiting for a writer, or terabytes told as nothing.
      { name: 'open_file', body: '{"path":"/dev/zero"}', status: 400, answer: 'Invalid argument (os error 22)' },
      { name: 'open_file', body: JSON.stringify({ path: pipe }), status: 400, answer: 'Invalid argument (os error 22)' },
      { name: 'open_file', body: '{"path":"/proc/self/pagemap"}', status: 400, answer: 'File too large (os error 27)' },
      { name: 'kivos_send', body: '{"to":-1,"body":"x"}', status: 400,
        answer: 'invalid args `to` for command `kivos_send`: invalid value: integer `-1`, expected u32' },
      { name: 'save_file', body: '{"path":"/tmp/x"}', status: 400, answer: 'save_file expects raw bytes' },
      { name: 'App_Ready', body: '{}', status: 400, answer: 'Command App_Ready not found' },
      { name: longName, body: '{}', status: 400, answer: `Command ${longName} not found` },
      { name: 'plugin:window|title', body: '{"label":"nowhere"}', status: 400, answer: 'window not found: nowhere' },
      { name: 'plugin:window|set_icon', body: '{}', status: 400, answer: 'plugin:window|set_icon is not allowed for window `main`' },
      { name: 'plugin:window|theme', body: '{}', status: 400, answer: 'plugin:window|theme is not available in Kivo' },
      { name: 'plugin:window|title', body: '\u0001\u0002', type: 'application/octet-stream', status: 200, answer: 'Untitled - Kivo' },
      { name: 'plugin:event|emit', body: `{"event":"kivo:hostile","payload":${deep(100_000)}}`, status: 200, answer: null },
      { name: 'plugin:event|emit', body: `{"event":"kivo:hostile","payload":${deep(500)}}`, status: 200, answer: null },
      // Sizes and positions past an int, and a side that would wrap to nothing on the way to X.
      { name: 'plugin:window|set_position', body: '{"x":1e10,"y":-2147483649}', status: 200, answer: null },
      { name: 'plugin:window|set_size', body: '{"width":65536,"height":1e300}', status: 200, answer: null },
      { name: 'plugin:window|set_size', body: '{"width":1280,"height":800}', status: 200, answer: null },
    ];
    for (const c of cases) {
      expect(await post(c.name, c.body, c.type), c.name.slice(0, 40) + ' ' + c.body.slice(0, 40)).toEqual({
        status: c.status, body: c.answer,
      });
      await stillAnswers();
    }
  });

  it('refuses a patch larger than the screen copy, and still patches', async () => {
    const grab = await post('screen_grab', '{}');
    expect(grab.status).toBe(200);
    const { width, height } = grab.body as { width: number; height: number };
    const refusal = (radius: number) =>
      `invalid args \`radius\` for command \`screen_patch\`: a patch of ${BigInt(2 * radius + 1) ** 2n} entries is ` +
      `larger than the screen copy of ${width * height} pixels`;
    for (const radius of [23_000, 23_169, 2_147_483_647]) {
      expect(await post('screen_patch', JSON.stringify({ x: 0, y: 0, radius }))).toEqual({ status: 400, body: refusal(radius) });
      await stillAnswers();
    }
    // Within the copy, but more than a patch may have: its text alone held the main thread.
    expect(await post('screen_patch', '{"x":0,"y":0,"radius":512}')).toEqual({
      status: 400,
      body: 'invalid args `radius` for command `screen_patch`: a patch of 1050625 entries is more than the 1048576 a patch may have',
    });
    await stillAnswers();
    const loupe = await post('screen_patch', '{"x":10,"y":10,"radius":4}');
    expect((loupe.body as unknown[]).length).toBe(81);
    expect(await post('screen_drop', '{}')).toEqual({ status: 200, body: null });
  });

  it('opens file dialogs whose filters are no objects', async () => {
    for (const [name, title, filters] of [
      ['plugin:dialog|save', 'Hostile save', [1]],
      ['plugin:dialog|open', 'Hostile open', [null]],
      ['plugin:dialog|open', 'Hostile mixed', [{ name: 7, extensions: [null, 'kivo', {}] }, 'kivo', []]],
    ] as const) {
      await kivo.driver.executeScript(START, name, JSON.stringify({ title, filters }));
      const id = xdotool('search', '--sync', '--onlyvisible', '--name', `^${title}$`).split('\n')[0]!;
      await stillAnswers();
      xdotool('windowfocus', '--sync', id);
      xdotool('key', 'Escape');
      const read = () => kivo.driver.executeScript('return window.__hostileReply ?? null');
      await kivo.driver.wait(async () => (await read()) !== null, 10_000);
      expect(await read()).toEqual({ status: 200, body: null });
    }
  });
});
