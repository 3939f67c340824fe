import { defineConfig } from 'vite';

// One module, one stylesheet and hashed textures, written where the native build embeds them.
export default defineConfig({
  root: 'assets',
  base: '/',
  build: {
    outDir: '../page-dist',
    emptyOutDir: true,
    assetsDir: 'assets',
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
    target: 'es2022',
    reportCompressedSize: false,
    rollupOptions: { output: { codeSplitting: false } },
  },
});
