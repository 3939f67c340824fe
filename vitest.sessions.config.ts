import { defineConfig } from 'vitest/config';

// End-to-end tests of shared sessions: two programs host and join, so they run only inside a
// private network namespace (e2e/sessions/run.sh), one file at a time.
export default defineConfig({
  test: {
    include: ['e2e/sessions/**/*.sessions.ts'],
    environment: 'node',
    testTimeout: 120_000,
    hookTimeout: 120_000,
    fileParallelism: false,
    pool: 'forks',
  },
});
