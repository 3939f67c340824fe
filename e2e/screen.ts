// What the X server shows of the program's windows, read as a user sees it: the screen's pixels
// where the window lies (XGetImage of the root), not WebDriver's screen shot, which draws the
// page again by a road of its own. Without a window manager a window sits
// undecorated and its web view fills it from its origin, so page coordinates (CSS pixels at a
// device pixel ratio of 1) are picture coordinates.
import { type ChildProcess, execFile, spawn } from 'node:child_process';
import { resolve } from 'node:path';
import { promisify } from 'node:util';

const run = promisify(execFile);
const GRAB = resolve(import.meta.dirname, 'xgrab.py');

export type Rgb = [number, number, number];

export interface ScreenPicture {
  width: number;
  height: number;
  /** The colour at a point of the window, clamped to its edges. */
  at(x: number, y: number): Rgb;
}

/** The X window of the program's process whose title matches, among its shown windows. */
export async function programWindow(pid: number, title: RegExp, timeoutMs = 10_000): Promise<string> {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const listed = await run('xdotool', ['search', '--onlyvisible', '--pid', String(pid)]).catch(() => ({ stdout: '' }));
    for (const id of listed.stdout.split(/\s+/).filter(Boolean)) {
      const name = await run('xdotool', ['getwindowname', id]).catch(() => ({ stdout: '' }));
      if (title.test(name.stdout.trim())) return id;
    }
    if (Date.now() > end) throw new Error(`no shown window of process ${pid} is titled ${title}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

/** Puts the window above the others, as a user brings the window they look at to the front. */
export async function raiseWindow(window: string): Promise<void> {
  await run('xdotool', ['windowraise', window]);
}

// One grabbing process for the test file, answering the grabs in the order they are asked.
let grabber: { child: ChildProcess; pending: ((answer: Buffer | Error) => void)[]; buffered: Buffer } | null = null;

function startGrabber(): NonNullable<typeof grabber> {
  const child = spawn('/usr/bin/python3', [GRAB], { stdio: ['pipe', 'pipe', 'inherit'] });
  const state = { child, pending: [] as ((answer: Buffer | Error) => void)[], buffered: Buffer.alloc(0) };
  child.stdout!.on('data', (chunk: Buffer) => {
    state.buffered = Buffer.concat([state.buffered, chunk]);
    for (;;) {
      const header = state.buffered.indexOf(0x0a);
      if (header < 0) return;
      const [width, height] = state.buffered.subarray(0, header).toString().split(' ').map(Number) as [number, number];
      const end = header + 1 + width * height * 3;
      if (state.buffered.length < end) return;
      const answer = state.buffered.subarray(0, end);
      state.buffered = state.buffered.subarray(end);
      state.pending.shift()?.(answer);
    }
  });
  child.on('exit', () => {
    for (const done of state.pending.splice(0)) done(new Error('the screen grabber ended'));
    if (grabber === state) grabber = null;
  });
  // The grabber ends with its standard input: it never keeps the tests' process alive.
  child.unref();
  (child.stdin as unknown as { unref?: () => void }).unref?.();
  (child.stdout as unknown as { unref?: () => void }).unref?.();
  return state;
}

/** The screen's pixels where the window lies (read by xgrab.py beside this file). */
export async function grabWindow(window: string): Promise<ScreenPicture> {
  grabber ??= startGrabber();
  const { child, pending } = grabber;
  const answer = await new Promise<Buffer | Error>((done) => {
    pending.push(done);
    child.stdin!.write(`${window}\n`);
  });
  if (answer instanceof Error) throw answer;
  const header = answer.indexOf(0x0a);
  const [width, height] = answer.subarray(0, header).toString().split(' ').map(Number) as [number, number];
  if (!(width > 0 && height > 0)) throw new Error(`window ${window} cannot be read from the screen`);
  const rgb = answer.subarray(header + 1);
  return {
    width,
    height,
    at(x, y) {
      const cx = Math.min(width - 1, Math.max(0, Math.round(x)));
      const cy = Math.min(height - 1, Math.max(0, Math.round(y)));
      const i = (cy * width + cx) * 3;
      return [rgb[i]!, rgb[i + 1]!, rgb[i + 2]!];
    },
  };
}

export const nearRgb = (actual: Rgb, expected: Rgb, slack = 3): boolean => actual.every((v, i) => Math.abs(v - expected[i]!) <= slack);

/**
 * Grabs the window until `shows` holds of its picture or the time is up, and answers the last
 * picture: what reached the screen is what the caller then asserts on.
 */
export async function screenUntil(window: string, shows: (picture: ScreenPicture) => boolean, timeoutMs = 3_000): Promise<ScreenPicture> {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const picture = await grabWindow(window);
    if (shows(picture) || Date.now() > end) return picture;
    await new Promise((r) => setTimeout(r, 50));
  }
}
