/// <reference types="vitest/config" />
// Page modules checked against the built program (colvane-invoke): `npm run test:core` after a
// build, with COLVANE_INVOKE naming the program.
import { defineConfig } from 'vite';

export default defineConfig({
  esbuild: { jsx: 'automatic' },
  test: {
    environment: 'node',
    globals: true,
    include: ['src/**/*.core.test.ts'],
    testTimeout: 60000,
  },
});
