// The component kit's observer of element sizes, in the page's build in place of the one it takes
// from the 'resize-observer-polyfill' package (vite.config.ts): the browser's own observer, whose
// reports are drawn before the frame that measured them is painted. The browser reports sizes after
// it has laid the page out and before it paints; the kit's components set their state from a report
// (the table its width, the tabs the sizes of their bar), which React drew in a task of its own after
// the paint, and the page was laid out and painted once more for it: at start, a second frame of the
// whole first screen before its rows were drawn. Drawn within the report (flushSync), the new state
// is laid out in the same frame and painted once. A report never comes while React is drawing.

import { flushSync } from 'react-dom';

export default class KitResizeObserver extends ResizeObserver {
  constructor(report: ResizeObserverCallback) {
    super((entries, observer) => flushSync(() => report(entries, observer)));
  }
}
