// The size of a box's scroll bars, as the table kit reads it for its fixed header, in the page's
// build in place of the kit's own (vite.config.ts). The kit's measure puts a style sheet in the page
// for a box of its own and takes it out again; taking a sheet out makes the web view rebuild its
// rules and restyle the whole page before the next size is read, and the first screen's table
// measures its height right after (30–50 ms of every start). Where the box's scroll bars are the
// page's own `::-webkit-scrollbar` style in whole pixels, and no standard `scrollbar-width` sets
// them, the kit's measure finds the style's width and height: they are read from the style instead.
// Anything else (no such style, or the page's tests, where there is no style of scroll bars) is
// measured by the kit as before.

import getScrollBarSize, { getTargetScrollBarSize as measuredScrollBarSize } from 'rc-util/es/getScrollBarSize.js';

export default getScrollBarSize;

const WHOLE_PIXELS = /^[1-9]\d*px$/;

export function getTargetScrollBarSize(target: HTMLElement): { width: number; height: number } {
  if (typeof document !== 'undefined' && target instanceof Element) {
    const bar = getComputedStyle(target, '::-webkit-scrollbar');
    const standard = getComputedStyle(target).scrollbarWidth;
    if ((!standard || standard === 'auto') && WHOLE_PIXELS.test(bar.width) && WHOLE_PIXELS.test(bar.height)) {
      return { width: parseInt(bar.width, 10), height: parseInt(bar.height, 10) };
    }
  }
  return measuredScrollBarSize(target);
}
