/// <reference types="vitest/config" />
import { defineConfig } from 'vite';
import react from '@vitejs/plugin-react';

// Assets are addressed from the origin's root: the page is served at varqesh://localhost/ by the
// desktop shell and at a 127.0.0.1 address by the test page host, and a reload on a deep route
// such as /contacts/5/ledger must still find /assets/.
export default defineConfig({
  base: '/',
  plugins: [react()],
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    chunkSizeWarningLimit: 4096,
  },
  test: {
    environment: 'jsdom',
    globals: true,
    setupFiles: ['./src/test/setup.ts'],
    include: ['src/**/*.test.{ts,tsx}'],
    // Rendering whole screens in jsdom is slow on a busy machine; a hung test still ends.
    testTimeout: 30_000,
  },
});
