/// <reference types="vitest/config" />
import { readFileSync } from 'node:fs';
import { defineConfig } from 'vite';

// The version the Settings tab shows: the program's, handed over by its build, or the page's own.
const version = process.env.COLVANE_VERSION || JSON.parse(readFileSync(new URL('./package.json', import.meta.url), 'utf8')).version;

// React without the React plugin: esbuild compiles JSX with the automatic runtime, which is all
// a page shipped inside the program needs (no dev-server fast refresh).
export default defineConfig({
  esbuild: { jsx: 'automatic' },
  define: { __COLVANE_VERSION__: JSON.stringify(version) },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    // Fonts and icons stay separate files: everything is embedded in the program anyway, and
    // inlined data: URLs would need a looser Content-Security-Policy.
    assetsInlineLimit: 0,
    rollupOptions: {
      // lucide-react marks its modules "use client" for server-rendering frameworks; meaningless here.
      onwarn(warning, warn) {
        if (warning.code !== 'MODULE_LEVEL_DIRECTIVE') warn(warning);
      },
    },
  },
  test: {
    environment: 'jsdom',
    globals: true,
    include: ['src/**/*.test.{ts,tsx}', 'scripts/**/*.test.mjs'],
    // Checks against the built program run separately (npm run test:core).
    exclude: ['src/**/*.core.test.ts', 'node_modules/**'],
  },
});
