// A store's read of a whole list, which the shell and a screen may ask for at the same moment (the
// shell's start-up loads while the first screen opens, a screen opened while a poll is on its way).
// `load` joins a read already on its way instead of reading the list a second time; `read` always
// asks the back end anew, as a store does after its own change, so that the change is in the answer.
//
// The shell's own loads read for the screens to come: made inside `forScreens`, their answer is kept
// for one screen that opens a moment after it came (the first screen usually opens just after the
// shell's start-up reads have answered), which then shows it instead of asking again. Any other
// load after an answer asks anew. The start's answers wait for its first draw however long that
// takes (seconds on a busy machine): their moment counts from the draw (`firstDrawDone`).

export interface JoinedRead<T = void> {
  read: () => Promise<T>;
  load: () => Promise<T>;
}

// How long the answer of a shell's load waits for its screen: long enough for the screens opened by
// the start, short enough that a screen opened later shows what others have recorded since.
export const FRESH_ANSWER_MS = 2000;

let loadingForScreens = false;

// Between `awaitFirstDraw` (the start's reads begin) and `firstDrawDone` (the first screen has
// mounted and made its loads), kept answers have no age yet; the draw starts their clock.
let beforeFirstDraw = false;
const drawListeners = new Set<() => void>();

export function awaitFirstDraw() {
  beforeFirstDraw = true;
}

export function firstDrawDone() {
  if (!beforeFirstDraw) return;
  beforeFirstDraw = false;
  drawListeners.forEach((listener) => listener());
}

// Runs the shell's loads: every load they make keeps its answer for the next screen's load.
export function forScreens(loads: () => void) {
  loadingForScreens = true;
  try {
    loads();
  } finally {
    loadingForScreens = false;
  }
}

export function joinedRead<T = void>(run: () => Promise<T>, now: () => number = () => Date.now()): JoinedRead<T> {
  let pending: Promise<T> | null = null;
  let keepAnswer = false;
  // `at` null: kept before the first draw, not yet ageing.
  let kept: { value: Promise<T>; at: number | null } | null = null;
  drawListeners.add(() => {
    if (kept && kept.at === null) kept.at = now();
  });
  const read = () => {
    const current = run();
    pending = current;
    keepAnswer = false;
    kept = null;
    current.then(
      () => {
        if (pending !== current) return;
        pending = null;
        if (keepAnswer) kept = { value: current, at: beforeFirstDraw ? null : now() };
      },
      () => {
        if (pending === current) pending = null;
      },
    );
    return current;
  };
  const load = () => {
    let answer: Promise<T>;
    if (pending) answer = pending;
    else if (kept && (kept.at === null || now() - kept.at < FRESH_ANSWER_MS)) {
      answer = kept.value;
      kept = null;
      return answer;
    } else answer = read();
    if (loadingForScreens) keepAnswer = true;
    return answer;
  };
  return { read, load };
}
