import { resolve } from 'node:path';

import { defineConfig } from 'vitest/config';

// The bridge benchmark drives the real executable like the end-to-end tests, one run at a time.
export default defineConfig({
  root: resolve(import.meta.dirname, '..', '..'),
  test: {
    include: ['bench/bridge/measure.run.ts'],
    environment: 'node',
    // The plain roads it compares with take minutes on a loaded machine.
    testTimeout: 1_200_000,
    hookTimeout: 120_000,
    fileParallelism: false,
    pool: 'forks',
  },
});
