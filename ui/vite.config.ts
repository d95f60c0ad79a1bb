/// <reference types="vitest/config" />
import { availableParallelism } from 'node:os';
import { fileURLToPath } from 'node:url';
import { defineConfig, type Plugin } from 'vite';
import react from '@vitejs/plugin-react';

// The font files the first screen draws with (the page's font at the weights of its text, headers
// and bold figures), fetched with the document: the page's first layout then has them, where it
// laid the text out in a fallback font and again, with every size around it, when they came.
const FIRST_SCREEN_FONTS = ['Vazirmatn-FD-Regular.woff2', 'Vazirmatn-FD-SemiBold.woff2', 'Vazirmatn-FD-Bold.woff2'];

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
// sets them (src/kit/scrollBarSize.ts, which says why); the kit's observer of sizes, whose reports
// are drawn before the paint (src/kit/kitResizeObserver.ts, and kitSizesBeforePaint below).
const scrollBarSize = [
  { find: /^rc-util\/es\/getScrollBarSize$/, replacement: fileURLToPath(new URL('./src/kit/scrollBarSize.ts', import.meta.url)) },
  { find: /^resize-observer-polyfill$/, replacement: fileURLToPath(new URL('./src/kit/kitResizeObserver.ts', import.meta.url)) },
];

// The tests load the component kit from its CommonJS build (its package's main entry), the page
// from its modules: a hook the page takes from inside the kit is taken from the same build as the
// kit, or it would see none of the kit's providers.
const kitAsTestsLoadIt = [{ find: /^antd\/es\//, replacement: 'antd/lib/' }];

// The kit's measures of its own sizes, drawn before the frame that measured them is painted. The
// kit's components learn their sizes after the page is laid out and put them in their state a task
// or a frame later, and the page was then laid out and painted again: at start, the first screen was
// painted, then drawn and painted once more for the table's width and the tabs' bar (its sizes, then
// its ink bar under the active tab), before its rows counted as drawn. In the page's build:
// - a size report of the kit's observer reaches the component within the browser's report (the kit
//   passed it on in a later microtask, after the report's state was drawn: src/kit/kitResizeObserver.ts);
// - the tabs measure their bar as they are first put in the page, before it is painted (the kit did
//   it in an effect, whose state React draws in a task of its own);
// - the ink bar is placed under the active tab in the same commit as the sizes it is placed by (the
//   kit waited for the next frame first); its motion to a newly chosen tab is its style's transition.
// Each change is found in the kit's code by its text; a kit whose code no longer has it fails the build.
const KIT_SIZE_CHANGES: ReadonlyArray<{ file: RegExp; from: RegExp; to: string }> = [
  {
    file: /rc-resize-observer[\\/]es[\\/]SingleObserver[\\/]index\.js$/,
    from: /Promise\.resolve\(\)\.then\(function \(\) \{\s*onResize\(sizeInfo, target\);\s*\}\);/,
    to: 'onResize(sizeInfo, target);',
  },
  {
    file: /rc-tabs[\\/]es[\\/]TabNavList[\\/]index\.js$/,
    from: /useEffect\(function \(\) \{\s*onListHolderResize\(\);/,
    to: 'React.useLayoutEffect(function () {\n    onListHolderResize();',
  },
  {
    file: /rc-tabs[\\/]es[\\/]hooks[\\/]useIndicator\.js$/,
    from: /useEffect\(function \(\) \{\s*var newInkStyle = \{\};/,
    to: 'React.useLayoutEffect(function () {\n    var newInkStyle = {};',
  },
  {
    file: /rc-tabs[\\/]es[\\/]hooks[\\/]useIndicator\.js$/,
    from: /inkBarRafRef\.current = raf\(function \(\) \{/,
    to: 'inkBarRafRef.current = (function (place) {\n      place();\n      return 0;\n    })(function () {',
  },
];

function kitSizesBeforePaint(): Plugin {
  return {
    name: 'varqesh-kit-sizes-before-paint',
    apply: 'build',
    transform(code, id) {
      const changes = KIT_SIZE_CHANGES.filter((change) => change.file.test(id));
      if (!changes.length) return null;
      let changed = code;
      for (const change of changes) {
        if (!change.from.test(changed)) throw new Error(`${id}: the kit's code has changed (${change.from} not found)`);
        changed = changed.replace(change.from, change.to);
      }
      return { code: changed, map: null };
    },
  };
}

export default defineConfig({
  base: '/',
  plugins: [react(), preloadFirstFonts(), kitSizesBeforePaint()],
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
