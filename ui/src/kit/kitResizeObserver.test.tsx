import { afterEach, describe, expect, test, vi } from 'vitest';
import { render, screen } from '@testing-library/react';
import { useEffect, useRef, useState } from 'react';

// A browser's observer of sizes, whose report the test gives by hand, as the browser gives it after
// its layout: outside any of React's work and of the test kit's act().
class BrowserObserver {
  static last: BrowserObserver | null = null;
  constructor(readonly report: ResizeObserverCallback) {
    BrowserObserver.last = this;
  }
  observe() {}
  unobserve() {}
  disconnect() {}
}

function Measured({ Observer }: { Observer: typeof ResizeObserver }) {
  const box = useRef<HTMLDivElement>(null);
  const [width, setWidth] = useState(0);
  useEffect(() => {
    const observer = new Observer((entries) => setWidth(entries[0].contentRect.width));
    observer.observe(box.current!);
    return () => observer.disconnect();
  }, [Observer]);
  return <div ref={box}>width {width}</div>;
}

function reportWidth(width: number) {
  const actEnvironment = globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean };
  const wasAct = actEnvironment.IS_REACT_ACT_ENVIRONMENT;
  actEnvironment.IS_REACT_ACT_ENVIRONMENT = false;
  try {
    const observer = BrowserObserver.last!;
    observer.report([{ contentRect: { width } } as ResizeObserverEntry], observer as unknown as ResizeObserver);
  } finally {
    actEnvironment.IS_REACT_ACT_ENVIRONMENT = wasAct;
  }
}

afterEach(() => {
  vi.unstubAllGlobals();
  vi.resetModules();
});

describe("the kit's observer of sizes", () => {
  test.each([
    ['the kit’s observer', true],
    ['the browser’s own observer', false],
  ])('a report through %s is drawn before the report returns: %s', async (through, atOnce) => {
    vi.stubGlobal('ResizeObserver', BrowserObserver);
    const Observer = through === 'the kit’s observer'
      ? (await import('./kitResizeObserver')).default
      : (BrowserObserver as unknown as typeof ResizeObserver);
    render(<Measured Observer={Observer} />);
    reportWidth(640);
    // Drawn within the report, the new width is in the page when the browser goes on to paint it.
    expect(screen.getByText(/^width/).textContent).toBe(atOnce ? 'width 640' : 'width 0');
    expect(await screen.findByText('width 640')).toBeInTheDocument();
  });
});
