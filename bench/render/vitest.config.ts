import { resolve } from 'node:path';

import { defineConfig } from 'vitest/config';

// The render benchmark drives the real executable like the end-to-end tests, one run at a time.
export default defineConfig({
  root: resolve(import.meta.dirname, '..', '..'),
  test: {
    include: ['bench/render/measure.run.ts'],
    environment: 'node',
    testTimeout: 900_000,
    hookTimeout: 120_000,
    fileParallelism: false,
    pool: 'forks',
  },
});
