import { resolve } from 'node:path';

import { defineConfig } from 'vitest/config';

// The session edits benchmark drives four real programs like the end-to-end tests.
export default defineConfig({
  root: resolve(import.meta.dirname, '..', '..'),
  test: {
    include: ['bench/session-edits/measure.run.ts'],
    environment: 'node',
    testTimeout: 2_400_000,
    hookTimeout: 120_000,
    fileParallelism: false,
    pool: 'forks',
  },
});
