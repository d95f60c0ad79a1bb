// Components loaded from a chunk of their own when they are first drawn, so that the page's first
// script holds only what its first screen draws. Nothing is drawn in their place meanwhile (a chunk
// of the embedded page arrives within a frame or two). `preload` fetches the chunk ahead of its use:
// a component whose chunk is in by the time it is drawn is drawn in that same render, as if it had
// been in the first script, so that a dialog opened on a click opens with the click.

import { lazy, Suspense, useRef, useState, type ComponentProps, type ComponentType } from 'react';

export type OnDemand<P> = ComponentType<P> & { preload: () => Promise<unknown> };

// Any component: its props are taken from it.
export function onDemand<C extends ComponentType<any>>(load: () => Promise<C>): OnDemand<ComponentProps<C>> {
  type P = ComponentProps<C>;
  let loaded: C | null = null;
  let loading: Promise<C> | null = null;
  const preload = () =>
    (loading ??= load().then(
      (component) => (loaded = component),
      (error) => {
        loading = null; // a later use asks again
        throw error;
      },
    ));
  const Later = lazy(async () => ({ default: await preload() }));

  function OnDemandComponent(props: P) {
    // Chosen once for each mount: the loaded component in place of the lazy one would be another
    // component to React, drawn anew with its state lost.
    const [Component] = useState(() => (loaded ?? Later) as ComponentType<P>);
    return (
      <Suspense fallback={null}>
        <Component {...props} />
      </Suspense>
    );
  }
  return Object.assign(OnDemandComponent, { preload });
}

// Runs `work` once the page has nothing else to do: when the browser says it is idle, or after a
// pause where it cannot say.
export function whenIdle(work: () => void, pauseMs = 300): () => void {
  if (typeof window.requestIdleCallback === 'function') {
    const handle = window.requestIdleCallback(work, { timeout: 2000 });
    return () => window.cancelIdleCallback(handle);
  }
  const timer = setTimeout(work, pauseMs);
  return () => clearTimeout(timer);
}

// Fetches the parts' chunks once the page is idle (whenIdle); gives what cancels it. A chunk that
// fails to come is asked for again when its part is drawn.
export function preloadWhenIdle(...parts: ReadonlyArray<{ preload: () => Promise<unknown> }>): () => void {
  return whenIdle(() => {
    for (const part of parts) part.preload().catch(() => {});
  });
}

// Whether `open` has been true in any render of the component so far: a window opened with `open`
// is drawn from its first opening on, and stays, so that it closes with the kit's motion.
export function useOpenedOnce(open: boolean): boolean {
  const opened = useRef(false);
  if (open) opened.current = true;
  return opened.current;
}
