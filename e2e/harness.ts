// Drives the real Kivo executable through WebKitWebDriver. Each test file starts the program
// (under the X server and sound server that scripts/with-services.sh provides) and ends it.
import { execFileSync, spawn, type ChildProcess } from 'node:child_process';
import { createServer } from 'node:net';
import { resolve } from 'node:path';

import { Builder, type WebDriver } from 'selenium-webdriver';

export const ROOT = resolve(import.meta.dirname, '..');
export const KIVO = process.env.KIVO_BINARY ?? resolve(ROOT, 'build', 'kivo');

async function freePort(): Promise<number> {
  return new Promise((done, fail) => {
    const server = createServer();
    server.once('error', fail);
    server.listen(0, '127.0.0.1', () => {
      const address = server.address();
      const port = typeof address === 'object' && address ? address.port : 0;
      server.close(() => done(port));
    });
  });
}

async function waitForDriver(port: number): Promise<void> {
  for (let i = 0; i < 200; i++) {
    try {
      const response = await fetch(`http://127.0.0.1:${port}/status`);
      if (response.ok) return;
    } catch {
      // not listening yet
    }
    await new Promise((r) => setTimeout(r, 50));
  }
  throw new Error('WebKitWebDriver did not start');
}

export interface Kivo {
  driver: WebDriver;
  // Calls a native command (or framework operation) from the page, as the page's bridge does.
  // Raw bodies are given as arrays of byte values. Answers {ok, value} or {ok: false, error}.
  invoke(name: string, args?: Record<string, unknown> | { raw: number[] }): Promise<InvokeOutcome>;
  // The program's process id (the driver's child).
  pid(): number | null;
  // What the program and the driver have printed to stderr so far (started with captureOutput;
  // the output is still relayed as it comes).
  output(): string;
  quit(): Promise<void>;
}

// Waits until the page has mounted its window component and answers which one it is.
export async function shownWindow(driver: WebDriver, timeoutMs = 15_000): Promise<string> {
  const query = 'return document.querySelector("#root [data-window]")?.dataset.window ?? null';
  await driver.wait(async () => (await driver.executeScript(query)) !== null, timeoutMs);
  return (await driver.executeScript(query)) as string;
}

export type InvokeOutcome = { ok: true; value: unknown; bytes?: number[] } | { ok: false; error: string };

// The page's command protocol, run inside the page.
const INVOKE_SCRIPT = `
  const [name, args, done] = arguments;
  const raw = args && Array.isArray(args.raw);
  fetch('/ipc/' + encodeURIComponent(name), {
    method: 'POST',
    headers: { 'Content-Type': raw ? 'application/octet-stream' : 'application/json' },
    body: raw ? new Uint8Array(args.raw) : JSON.stringify(args ?? {}),
  }).then(async (response) => {
    if (!response.ok) return done({ ok: false, error: JSON.parse(await response.text()) });
    if (response.headers.get('Content-Type') === 'application/octet-stream') {
      const bytes = Array.from(new Uint8Array(await response.arrayBuffer()));
      return done({ ok: true, value: null, bytes });
    }
    done({ ok: true, value: JSON.parse(await response.text()) });
  }).catch((e) => done({ ok: false, error: 'fetch failed: ' + e }));
`;

export async function startKivo(
  options: { args?: string[]; env?: Record<string, string>; binary?: string; captureOutput?: boolean } = {},
): Promise<Kivo> {
  const port = await freePort();
  const driverProcess: ChildProcess = spawn('WebKitWebDriver', [`--port=${port}`], {
    env: { ...process.env, ...options.env },
    stdio: ['ignore', 'ignore', options.captureOutput ? 'pipe' : 'inherit'],
  });
  let output = '';
  driverProcess.stderr?.setEncoding('utf8');
  driverProcess.stderr?.on('data', (chunk: string) => {
    output += chunk;
    process.stderr.write(chunk);
  });
  try {
    await waitForDriver(port);
    const driver = await new Builder()
      .usingServer(`http://127.0.0.1:${port}`)
      .withCapabilities({
        browserName: 'kivo',
        'webkitgtk:browserOptions': { binary: options.binary ?? KIVO, args: options.args ?? [] },
      })
      .build();
    await driver.wait(async () => (await driver.executeScript('return document.readyState')) === 'complete', 20_000);
    return {
      driver,
      invoke: (name, args) => driver.executeAsyncScript(INVOKE_SCRIPT, name, args ?? {}) as Promise<InvokeOutcome>,
      pid: () => {
        try {
          const out = execFileSync('pgrep', ['-P', String(driverProcess.pid), '-x', 'kivo']).toString().trim();
          return out ? Number(out.split('\n')[0]) : null;
        } catch {
          return null;
        }
      },
      output: () => output,
      quit: async () => {
        await driver.quit().catch(() => undefined);
        driverProcess.kill();
      },
    };
  } catch (error) {
    driverProcess.kill();
    throw error;
  }
}

// Runs the executable without the driver and answers its exit code (null when killed).
export function runPlain(env: Record<string, string | undefined>, args: string[] = [], timeoutMs = 30_000): Promise<number | null> {
  return new Promise((done) => {
    const merged: Record<string, string | undefined> = { ...process.env, ...env };
    delete merged.WEBKIT_INSPECTOR_SERVER;
    for (const [k, v] of Object.entries(env)) if (v === undefined) delete merged[k];
    const child = spawn(KIVO, args, { env: merged as NodeJS.ProcessEnv, stdio: ['ignore', 'ignore', 'inherit'] });
    const timer = setTimeout(() => child.kill('SIGKILL'), timeoutMs);
    child.on('exit', (code) => {
      clearTimeout(timer);
      done(code);
    });
  });
}
