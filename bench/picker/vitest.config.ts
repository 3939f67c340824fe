import { resolve } from 'node:path';

import { defineConfig } from 'vitest/config';

// The loupe's patch round trip drives the real executable like the end-to-end tests.
export default defineConfig({
  root: resolve(import.meta.dirname, '..', '..'),
  test: {
    include: ['bench/picker/measure.run.ts'],
    environment: 'node',
    testTimeout: 300_000,
    hookTimeout: 120_000,
    fileParallelism: false,
    pool: 'forks',
  },
});
