// Writes the component kit's style sheet of the first screen (src/kit/kitStyleSheet.tsx) into
// generated/, for the page's build: the module is built for Node with the page's own packages, run,
// and its sheet written.
import { build } from 'vite';
import { mkdtempSync, mkdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';

const root = new URL('..', import.meta.url).pathname;
const out = mkdtempSync(join(tmpdir(), 'varqesh-kit-'));
// The page's own configuration is not for a build for Node: the sheet's module needs none of it (the
// command client takes its lists from the command contract, a plain import).
try {
  await build({
    root,
    configFile: false,
    logLevel: 'warn',
    mode: 'production',
    define: { 'process.env.NODE_ENV': '"production"' },
    ssr: { noExternal: true },
    build: {
      ssr: 'src/kit/kitStyleSheet.tsx',
      outDir: out,
      emptyOutDir: true,
      rollupOptions: {
        // The kit marks its modules for client rendering, which means nothing to a build for Node.
        onwarn(warning, warn) {
          if (warning.code !== 'MODULE_LEVEL_DIRECTIVE') warn(warning);
        },
      },
    },
  });
  const { kitStyleSheet } = await import(pathToFileURL(join(out, 'kitStyleSheet.js')).href);
  mkdirSync(join(root, 'generated'), { recursive: true });
  writeFileSync(join(root, 'generated', 'kit-styles.css'), kitStyleSheet('normal'));
} finally {
  rmSync(out, { recursive: true, force: true });
}
