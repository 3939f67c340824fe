import { resolve } from 'node:path';

import { defineConfig } from 'vitest/config';

// The peer-cost benchmark runs once, alone, in one process.
export default defineConfig({
  root: resolve(import.meta.dirname, '..', '..'),
  test: {
    include: ['bench/peer-cost/measure.run.ts'],
    environment: 'node',
    testTimeout: 600_000,
    fileParallelism: false,
    pool: 'forks',
  },
});
