import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

import { afterEach, describe, expect, it } from 'vitest';

import { checkNative, checkPage, describe as describeGraph } from './import-layers.mjs';

const repository = resolve(dirname(fileURLToPath(import.meta.url)), '..');

describe('the repository', () => {
  it('has native includes that run one way: base → platform → subsystems → lib', () => {
    const result = checkNative(repository);
    expect(result.violations, describeGraph('native', result)).toEqual([]);
  });

  it('has page imports that run one way: main → bootstrap → app → windows → … → model', () => {
    const result = checkPage(repository);
    expect(result.violations, describeGraph('page', result)).toEqual([]);
  });
});

let roots: string[] = [];
afterEach(() => {
  for (const root of roots) rmSync(root, { recursive: true, force: true });
  roots = [];
});

function tree(files: Record<string, string>) {
  const root = mkdtempSync(join(tmpdir(), 'kivo-layers-'));
  roots.push(root);
  for (const [path, text] of Object.entries(files)) {
    mkdirSync(dirname(join(root, path)), { recursive: true });
    writeFileSync(join(root, path), text);
  }
  return root;
}

// Every case is one includer and what it includes; the targets exist so that includes resolve.
const nativeTargets = {
  'src/lib/commands.h': '',
  'src/files/file_commands.h': '',
  'src/sessions/framing.h': '',
  'src/platform/bridge.h': '',
  'src/platform/gtk/gtk_app.h': '',
  'src/platform/base/invariant.h': '',
  'src/platform/tests/fake_app.h': '',
};

describe('the native check', () => {
  it.each([
    ['src/lib/run.cpp', '#include "files/file_commands.h"', null],
    ['src/files/a.cpp', '#include "platform/base/invariant.h"', null],
    ['src/files/a.cpp', '#include "sessions/framing.h"', null], // beside, not above
    ['src/platform/worker_pool.cpp', '#include "platform/base/invariant.h"', null],
    ['src/platform/base/a.cpp', '#include "platform/bridge.h"', 'climbs up from platform/base to platform'],
    ['src/platform/a.cpp', '#include "lib/commands.h"', 'climbs up from platform to lib'],
    ['src/files/a.h', '  #  include "lib/commands.h"', 'climbs up from files to lib'],
    ['src/platform/gtk/a.cpp', '#include "files/file_commands.h"', 'climbs up from platform/gtk to files'],
    ['src/files/a.cpp', '#include "platform/gtk/gtk_app.h"', 'only platform/gtk includes platform/gtk'],
    ['src/lib/run.cpp', '#include "platform/gtk/gtk_app.h"', 'only platform/gtk includes platform/gtk'],
    ['src/files/a.cpp', '#include <gtk/gtk.h>', 'only src/platform/ names the toolkit and engine'],
    ['src/platform/gtk/a.cpp', '#include <webkit2/webkit2.h>', null],
    ['src/files/a.cpp', '#include "platform/tests/fake_app.h"', 'only tests reach test helpers'],
    ['src/files/tests/a_test.cpp', '#include "lib/commands.h"', null], // tests sit above everything
    ['src/audio/a.cpp', '#include "platform/bridge.h"', 'its folder is not in the native layer table'],
  ])('%s with %s', (file, include, reason) => {
    const root = tree({ ...nativeTargets, [file]: `// a file\n${include}\n` });
    const { violations } = checkNative(root);
    expect(violations.map((v) => v.reason)).toEqual(reason ? [reason] : []);
    // A file outside the table is named once, at its top.
    if (reason) expect(violations[0]).toMatchObject({ file, line: reason.startsWith('its folder') ? 1 : 2 });
  });

  it('draws the folder graph from the includes it finds', () => {
    const root = tree({
      ...nativeTargets,
      'src/lib/run.cpp': '#include "files/file_commands.h"\n#include "sessions/framing.h"\n#include "lib/commands.h"\n',
      'src/files/a.cpp': '#include "platform/bridge.h"\n#include "platform/bridge.h"\n',
    });
    const { graph } = checkNative(root);
    expect(Object.fromEntries([...graph].map(([from, to]) => [from, Object.fromEntries(to)]))).toEqual({
      lib: { files: 1, sessions: 1, lib: 1 },
      files: { platform: 2 },
    });
  });
});

const pageTargets = {
  'page/main.tsx': '',
  'page/bootstrap.tsx': '',
  'page/app/App.tsx': '',
  'page/stage/Stage.tsx': '',
  'page/timeline/Timeline.tsx': '',
  'page/geometry/matrix.ts': '',
  'page/model/types.ts': '',
  'page/bridge/invoke.ts': '',
  'page/render/index.ts': '',
  'page/model/testing/fake.ts': '',
  'assets/textures/icon.ts': '',
};

describe('the page check', () => {
  it.each([
    ['page/main.tsx', "import { bootstrap } from './bootstrap';", null],
    ['page/bootstrap.tsx', "import { App } from './app/App';", null],
    ['page/stage/Stage.tsx', "import { Timeline } from '../timeline/Timeline';", null], // beside
    ['page/render/a.ts', "import { draw } from '.';", null], // a folder's index
    ['page/render/a.ts', "import icon from '../../assets/textures/icon';", null], // outside page/
    ['page/render/a.ts', "import React from 'react';", null],
    ['page/app/a.test.ts', "import { bootstrap } from '../bootstrap';", null],
    ['page/model/testing/fake.ts', "import { App } from '../../app/App';", null], // a test helper
    ['page/app/a.ts', "import { fake } from '../model/testing/fake';", 'only tests reach test helpers'],
    ['page/bridge/a.tsx', "import { App } from '../app/App';", 'climbs up from bridge to app'],
    ['page/model/a.ts', "export { multiply } from '../geometry/matrix';", 'climbs up from model to geometry'],
    ['page/model/a.ts', "import type {\n  Matrix,\n} from '../geometry/matrix';", 'climbs up from model to geometry'],
    ['page/stage/a.ts', "const app = await import('../app/App');", 'climbs up from stage to app'],
    ['page/stage/a.ts', "import '../app/App';", 'climbs up from stage to app'],
    ['page/app/a.ts', "import { main } from '../main';", 'climbs up from app to main'],
    ['page/gadgets/a.ts', "import { types } from '../model/types';", 'its folder is not in the page layer table'],
  ])('%s with %s', (file, statement, reason) => {
    const root = tree({ ...pageTargets, [file]: `// a file\n${statement}\n` });
    const { violations } = checkPage(root);
    expect(violations.map((v) => v.reason)).toEqual(reason ? [reason] : []);
    if (reason) expect(violations[0]).toMatchObject({ file, line: reason.startsWith('its folder') ? 1 : 2 });
  });
});
