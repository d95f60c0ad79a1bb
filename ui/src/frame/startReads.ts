// The start's first steps: the zoom, the settings' load and the lists the shell reads at start.
// The page's entry begins them before its first render and gives their answers a moment to come
// (`START_WAIT_MS`), so that the first screen is drawn once with them in the stores, where it was
// drawn empty and then again for each answer as it came. The shell's first mount takes them as
// begun; where nothing began them (a page drawn without the entry, as the page's tests draw it),
// it begins them itself.

import { applyStartupZoom } from '../kit/density';
import { settingsStore } from '../settings/settingsStore';
import { refreshStartupLists } from './listRefresh';
import { awaitFirstDraw, firstDrawDone } from '../kit/joinedRead';

// Long enough for the book's answers at start (a few milliseconds each), short enough that a slow
// back end leaves the window blank for no longer than a moment; the page is drawn then regardless.
export const START_WAIT_MS = 300;

let begunEarly = false;

// The zoom, the settings' load and the start's lists. The settings' load ends with the state of the
// connection (the book's path, the users on it), which the frame shows; neither load fails (each
// store logs its failure and keeps what it had). Answers once both have answered.
function startReads(): Promise<void> {
  applyStartupZoom();
  return Promise.all([settingsStore.getState().loadSettings(), refreshStartupLists()]).then(() => undefined);
}

// The page's entry: begins the start's reads before the first render. Their answers are kept for
// the first screen until it is drawn, however long the drawing waits (kit/joinedRead.ts).
export function beginStartReads(): Promise<void> {
  begunEarly = true;
  awaitFirstDraw();
  return startReads();
}

// The shell's first mount, after the first screen's own (a child's effects run first): the start's
// reads, unless the entry began them; the first screen has made its loads.
export function startReadsOnce(): void {
  if (begunEarly) begunEarly = false;
  else void startReads();
  firstDrawDone();
}

// Waits for the start's reads, at most `START_WAIT_MS`.
export function startReadsOrTimeout(reads: Promise<void>): Promise<void> {
  return Promise.race([reads, new Promise<void>((resolve) => setTimeout(resolve, START_WAIT_MS))]);
}
