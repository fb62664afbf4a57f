import { defineConfig } from 'vite';
import { fileURLToPath } from 'node:url';
import { inlinePage } from './inline-page.ts';

// Shared settings of both pages. web/build.mjs runs one build per page (the input is given
// there), so every page comes out as a single HTML file with nothing to fetch.
export default defineConfig({
  root: fileURLToPath(new URL('.', import.meta.url)),
  base: './',
  publicDir: false,
  logLevel: 'warn',
  plugins: [inlinePage()],
  build: {
    target: 'es2020',
    assetsInlineLimit: Number.MAX_SAFE_INTEGER,
    cssCodeSplit: false,
    modulePreload: false,
    reportCompressedSize: false,
    sourcemap: false,
  },
});
