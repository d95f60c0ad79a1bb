// Builds panelPage.tsx alone into the folder named by VARQESH_PANEL_OUT, as one script and one style
// sheet with fixed names, so the browser test can serve them beside the page host's bridge.
import { defineConfig } from 'vite';
import react from '@vitejs/plugin-react';
import { fileURLToPath } from 'node:url';

export default defineConfig({
  root: fileURLToPath(new URL('../../..', import.meta.url)),
  base: '/__imprest-panel/',
  logLevel: 'warn',
  plugins: [react()],
  build: {
    outDir: process.env.VARQESH_PANEL_OUT || 'node_modules/.imprest-panel',
    emptyOutDir: true,
    chunkSizeWarningLimit: 8192,
    rollupOptions: {
      input: fileURLToPath(new URL('./panelPage.tsx', import.meta.url)),
      output: { entryFileNames: 'panel.js', assetFileNames: 'assets/[name][extname]', codeSplitting: false },
    },
  },
});
