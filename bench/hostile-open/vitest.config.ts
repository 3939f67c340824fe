import { resolve } from 'node:path';

import { defineConfig } from 'vitest/config';

// One opening per run, alone in its process, so the process's peak memory is that opening's.
export default defineConfig({
  root: resolve(import.meta.dirname, '..', '..'),
  test: {
    include: ['bench/hostile-open/measure.run.ts'],
    environment: 'node',
    testTimeout: 600_000,
    fileParallelism: false,
    pool: 'forks',
  },
});
