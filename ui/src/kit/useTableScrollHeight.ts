// The body height a screen's table may scroll in: its wrapper's height minus the table's own
// chrome (header, pagination, summary, horizontal scroll bar) and an extra offset, at least 120 px.
// The height is a style property of the wrapper, which the table's body takes as its greatest
// height (`height`, a CSS value for the table's `scroll.y`): a new measure changes the property
// alone, and no component is drawn again for it.

import { useEffect, useLayoutEffect, useRef } from 'react';

const MIN_HEIGHT = 120;
const HEIGHT_PROPERTY = '--table-body-height';
const BODY_HEIGHT = `var(${HEIGHT_PROPERTY}, ${MIN_HEIGHT}px)`;

export function computeTableBodyHeight(wrapper: HTMLElement, extraOffset = 0): number {
  const header = wrapper.querySelector<HTMLElement>('.ant-table-thead');
  const pagination = wrapper.querySelector<HTMLElement>('.ant-pagination');
  let chrome: number;
  if (!header && !pagination) {
    chrome = 88;
  } else {
    const summary = wrapper.querySelector<HTMLElement>('.ant-table-summary');
    const body = wrapper.querySelector<HTMLElement>('.ant-table-body');
    const scrollsSideways = !!body && body.scrollWidth > body.clientWidth;
    chrome =
      (header?.offsetHeight || 44) + (pagination?.offsetHeight || 36) + (summary?.offsetHeight || 0) +
      (scrollsSideways ? 14 : 0) + 8;
  }
  return Math.max(MIN_HEIGHT, Math.floor(wrapper.clientHeight - chrome - extraOffset));
}

export function useTableScrollHeight<T extends HTMLElement = HTMLDivElement>(extraOffset = 0, trigger?: unknown) {
  const ref = useRef<T>(null);
  const frame = useRef(0);
  const measure = (wrapper: HTMLElement) => {
    const next = `${computeTableBodyHeight(wrapper, extraOffset)}px`;
    if (wrapper.style.getPropertyValue(HEIGHT_PROPERTY) !== next) wrapper.style.setProperty(HEIGHT_PROPERTY, next);
  };

  const schedule = useRef(() => {});
  schedule.current = () => {
    if (frame.current) return;
    frame.current = requestAnimationFrame(() => {
      frame.current = 0;
      if (ref.current) measure(ref.current);
    });
  };

  // The first height is measured as the table is first put in the page, before it is painted: the
  // layout is there already (the table measures its columns then), where a measure in the next
  // frame drew the table at the least height first.
  useLayoutEffect(() => {
    if (ref.current) measure(ref.current);
  }, [extraOffset]);

  useEffect(() => {
    const wrapper = ref.current;
    const run = () => schedule.current();
    run();
    window.addEventListener('resize', run);
    const resize = typeof ResizeObserver !== 'undefined' ? new ResizeObserver(run) : null;
    const mutation = typeof MutationObserver !== 'undefined' ? new MutationObserver(run) : null;
    if (wrapper) {
      resize?.observe(wrapper);
      if (wrapper.parentElement) resize?.observe(wrapper.parentElement);
      mutation?.observe(wrapper, { childList: true, subtree: true });
    }
    return () => {
      window.removeEventListener('resize', run);
      resize?.disconnect();
      mutation?.disconnect();
      if (frame.current) cancelAnimationFrame(frame.current);
      frame.current = 0;
    };
  }, [extraOffset]);

  useEffect(() => {
    let second = 0;
    const first = requestAnimationFrame(() => {
      second = requestAnimationFrame(() => schedule.current());
    });
    const later = setTimeout(() => schedule.current(), 100);
    return () => {
      cancelAnimationFrame(first);
      if (second) cancelAnimationFrame(second);
      clearTimeout(later);
    };
  }, [trigger]);

  return { ref, height: BODY_HEIGHT };
}
