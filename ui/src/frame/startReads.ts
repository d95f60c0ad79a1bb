// The start's first steps: the zoom, the settings' load and the lists the shell reads at start.
// The page's entry begins them before its first render and gives their answers a moment to come
// (`START_WAIT_MS`), so that the first screen is drawn once with them in the stores, where it was
// drawn empty and then again for each answer as it came. The shell's first mount takes them as
// begun; where nothing began them (a page drawn without the entry, as the page's tests draw it),
// it begins them itself.

import { applyStartupZoom } from '../kit/density';
import { settingsStore } from '../settings/settingsStore';
import { refreshStartupLists } from './listRefresh';

// Long enough for the book's answers at start (a few milliseconds each), short enough that a slow
// back end leaves the window blank for no longer than a moment; the page is drawn then regardless.
export const START_WAIT_MS = 300;

let begunEarly = { settings: false, lists: false };

// The settings' load ends with the state of the connection (the book's path, the users on it), which
// the frame shows; it never fails (it logs its failure and leaves the defaults).
function loadSettings(): Promise<void> {
  applyStartupZoom();
  return settingsStore.getState().loadSettings();
}

// Begins the start's reads; answers once the settings and the lists have answered (or failed).
export function beginStartReads(): Promise<void> {
  begunEarly = { settings: true, lists: true };
  return Promise.all([loadSettings(), refreshStartupLists()]).then(() => undefined);
}

// Answers whether the entry began this step, once; the shell's first mount begins it otherwise.
export function takeBegunStart(step: 'settings' | 'lists'): boolean {
  const begun = begunEarly[step];
  begunEarly[step] = false;
  return begun;
}

// The shell's own start of the settings' load, where the entry did not begin it.
export function startSettings(): void {
  if (!takeBegunStart('settings')) void loadSettings();
}

// Waits for the start's reads, at most `START_WAIT_MS`.
export function startReadsOrTimeout(reads: Promise<void>): Promise<void> {
  return Promise.race([reads, new Promise<void>((resolve) => setTimeout(resolve, START_WAIT_MS))]);
}
