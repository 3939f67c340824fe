// `make run` without a display: Kivo starts on a virtual X server of its own, in the user's own
// HOME, and the script says how to reach that display. Tests keep their throwaway homes.
import { spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';

import { afterAll, describe, expect, it } from 'vitest';

import { ROOT } from './harness';

// Stands in for Kivo: says where it runs and leaves a file in its home, as settings would.
const PROBE = 'printf "%s\\n%s\\n" "$HOME" "$DISPLAY"; echo kept > "$HOME/probe"';

function run(script: string, home: string, args: string[]) {
  const env: NodeJS.ProcessEnv = { ...process.env, HOME: home };
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  delete env.KIVO_TEST_HOME;
  const out = spawnSync(resolve(ROOT, 'scripts', script), [...args, 'sh', '-c', PROBE], { env, encoding: 'utf8', timeout: 60_000 });
  const [shownHome, display] = out.stdout.split('\n');
  return { status: out.status, home: shownHome, display, said: out.stderr };
}

describe('starting Kivo without a display', () => {
  const home = mkdtempSync(join(tmpdir(), 'kivo-user-home-'));
  afterAll(() => rmSync(home, { recursive: true, force: true }));

  it("keeps the user's HOME, so what is saved there outlives the run", () => {
    const shown = run('run-desktop.sh', home, []);
    expect(shown.status).toBe(0);
    expect(shown.home).toBe(home);
    expect(readFileSync(join(home, 'probe'), 'utf8')).toBe('kept\n');
  });

  it('names the virtual display and how to look at it', () => {
    const shown = run('run-desktop.sh', home, []);
    expect(shown.display).toMatch(/^:\d+$/);
    expect(shown.said).toContain(`virtual X display ${shown.display} `);
    expect(shown.said).toContain(`x11vnc -display ${shown.display}`);
    expect(shown.said).toContain(`-i ${shown.display} -frames:v 1`);
  });

  it('gives tests a throwaway HOME that is gone afterwards', () => {
    const shown = run('with-services.sh', home, []);
    expect(shown.status).toBe(0);
    expect(shown.home).not.toBe(home);
    expect(existsSync(shown.home!)).toBe(false);
    expect(shown.said).not.toContain('virtual X display');
  });
});
