import { fileURLToPath } from 'node:url';

import { defineConfig, type Plugin } from 'vite';

const here = fileURLToPath(new URL('.', import.meta.url));

// The page's document names its module as ../page/main.tsx, beside the document's folder: the
// development server, whose root is that folder, is told where such files lie.
const pageBesideRoot: Plugin = {
  name: 'kivo-page-beside-root',
  apply: 'serve',
  configureServer(server) {
    server.middlewares.use((request, _response, next) => {
      if (request.url?.startsWith('/page/')) request.url = `/@fs${here}${request.url.slice(1)}`;
      next();
    });
  },
};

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
  // `make dev`: the development build fetches the page's files from here through its own scheme.
  server: { host: '127.0.0.1', strictPort: true, hmr: { host: '127.0.0.1' } },
  plugins: [pageBesideRoot],
});
