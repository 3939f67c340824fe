import { defineConfig } from 'vitest/config';

export default defineConfig({
  test: {
    include: ['page/**/*.test.ts', 'page/**/*.test.tsx', 'tools/**/*.test.ts'],
    environment: 'node',
    // Property tests run many cases; a loaded machine must not turn them into time-outs.
    testTimeout: 60_000,
  },
});
