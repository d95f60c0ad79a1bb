import '@testing-library/jest-dom/vitest';
import { act, configure } from '@testing-library/react';

// The whole page suite runs many files at once and the component kit renders slowly in jsdom: a
// wait for something to appear gets time enough on a busy machine.
configure({ asyncUtilTimeout: 20_000 });

// Each test installs the desktop bridge it needs (test/fakeBridge.ts); none outlives its test.
afterEach(() => {
  delete window.__VARQESH_BRIDGE__;
});

// The kit's toasts, notifications and static dialogs live outside the rendered trees and close on
// timers of their own. A file that drew any of the kit (its styles stay in the head) lets what it
// started settle, then closes them before its page goes, so that none fires in the next file the
// same worker runs: vitest counts such a late error as a failed run even when every test passed.
afterAll(async () => {
  if (!document.head.querySelector('style[data-rc-order]')) return;
  const { message, Modal, notification } = await import('antd');
  await act(async () => {
    await new Promise((resolve) => setTimeout(resolve, 20));
    message.destroy();
    notification.destroy();
    Modal.destroyAll();
    await new Promise((resolve) => setTimeout(resolve, 0));
  });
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
