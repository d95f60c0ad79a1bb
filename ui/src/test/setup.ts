import '@testing-library/jest-dom/vitest';
import { configure } from '@testing-library/react';

// The whole page suite runs many files at once and the component kit renders slowly in jsdom: a
// wait for something to appear gets time enough on a busy machine.
configure({ asyncUtilTimeout: 20_000 });

// Each test installs the desktop bridge it needs (test/fakeBridge.ts); none outlives its test.
afterEach(() => {
  delete window.__VARQESH_BRIDGE__;
});

// jsdom lacks the media queries and observers the component kit asks for.
if (!window.matchMedia) {
  window.matchMedia = (query: string) => ({
    matches: false, media: query, onchange: null,
    addListener: () => {}, removeListener: () => {},
    addEventListener: () => {}, removeEventListener: () => {}, dispatchEvent: () => false,
  }) as MediaQueryList;
}
if (!('ResizeObserver' in window)) {
  (window as unknown as { ResizeObserver: unknown }).ResizeObserver = class {
    observe() {}
    unobserve() {}
    disconnect() {}
  };
}
