/// <reference types="vitest/config" />
import { availableParallelism } from 'node:os';
import { fileURLToPath } from 'node:url';
import { defineConfig, type Plugin } from 'vite';
import react from '@vitejs/plugin-react';

// The font files the first screen draws with (the page's font at the weights of its text, headers
// and bold figures, and the Latin-digit face of the book's path in the footer), fetched with the
// document: the page's first layout then has them, where it laid the text out in a fallback font
// and again, with every size around it, when they came.
const FIRST_SCREEN_FONTS = [
  'Vazirmatn-FD-Regular.woff2', 'Vazirmatn-FD-SemiBold.woff2', 'Vazirmatn-FD-Bold.woff2', 'Vazirmatn-Regular.woff2',
];

function preloadFirstFonts(): Plugin {
  return {
    name: 'varqesh-preload-first-fonts',
    apply: 'build',
    transformIndexHtml: {
      order: 'post',
      handler(html, ctx) {
        const assets = Object.values(ctx.bundle ?? {}).filter((file) => file.type === 'asset');
        const tags = FIRST_SCREEN_FONTS.map((font) => {
          const asset = assets.find((file) => (file.names ?? []).includes(font));
          if (!asset) throw new Error(`the page's build has no font file ${font}`);
          return {
            tag: 'link',
            attrs: { rel: 'preload', href: `/${asset.fileName}`, as: 'font', type: 'font/woff2', crossorigin: '' },
            injectTo: 'head' as const,
          };
        });
        return { html, tags };
      },
    },
  };
}

// Assets are addressed from the origin's root: the page is served at varqesh://localhost/ by the
// desktop shell and at a 127.0.0.1 address by the test page host, and a reload on a deep route
// such as /contacts/5/ledger must still find /assets/.
// The router's package names its development build alone for the page's imports: the page's build
// takes the production build next to it, the same code with its development warnings (and the work
// of looking for what they warn about) turned off. The tests keep the development build.
const routerBuild = (file: string) => fileURLToPath(new URL(`./node_modules/react-router/dist/production/${file}`, import.meta.url));
const productionRouter = [
  { find: /^react-router$/, replacement: routerBuild('index.mjs') },
  { find: /^react-router\/dom$/, replacement: routerBuild('dom-export.mjs') },
];
// The table kit's measure of a box's scroll bars, read from the page's own style of them where it
// sets them (src/kit/scrollBarSize.ts, which says why).
const scrollBarSize = [
  { find: /^rc-util\/es\/getScrollBarSize$/, replacement: fileURLToPath(new URL('./src/kit/scrollBarSize.ts', import.meta.url)) },
];

// The tests load the component kit from its CommonJS build (its package's main entry), the page
// from its modules: a hook the page takes from inside the kit is taken from the same build as the
// kit, or it would see none of the kit's providers.
const kitAsTestsLoadIt = [{ find: /^antd\/es\//, replacement: 'antd/lib/' }];

export default defineConfig({
  base: '/',
  plugins: [react(), preloadFirstFonts()],
  resolve: { alias: process.env.VITEST ? kitAsTestsLoadIt : [...productionRouter, ...scrollBarSize] },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    chunkSizeWarningLimit: 4096,
    // The page's scripts are written in ASCII, the Persian text in escapes: a script with a single
    // character beyond Latin-1 is held and parsed by the web view as 16-bit text, the slower form.
    rollupOptions: { output: { charset: 'ascii' } },
  },
  test: {
    environment: 'jsdom',
    globals: true,
    setupFiles: ['./src/test/setup.ts'],
    include: ['src/**/*.test.{ts,tsx}'],
    // The default leaves one core to the main process, which has little to do once the files are
    // transformed: on a two-core machine that ran one file at a time.
    maxWorkers: Math.max(2, availableParallelism() - 1),
    // Rendering whole screens in jsdom is slow on a busy machine; a hung test still ends.
    testTimeout: 30_000,
    // A file's page (its jsdom window) is gone once its tests are done, yet a timer the component
    // kit started in it (a toast closing, an animation's last frame) may still fire in the same
    // worker and find no window; that error can belong to no test. Any other late error fails the run.
    onUnhandledError(error) {
      const inReact = /react-dom|scheduler|rc-notification|rc-motion/.test(error.stack ?? '');
      const noPage = /^(window|document) is not defined$|^Should not already be working\.$/.test(error.message ?? '');
      if (inReact && noPage) return false;
    },
  },
});
