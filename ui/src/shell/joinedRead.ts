// A store's read of a whole list, which the shell and a screen may ask for at the same moment (the
// shell's start-up loads while the first screen opens, a screen opened while a poll is on its way).
// `load` joins a read already on its way instead of reading the list a second time; `read` always
// asks the back end anew, as a store does after its own change, so that the change is in the answer.

export interface JoinedRead<T = void> {
  read: () => Promise<T>;
  load: () => Promise<T>;
}

export function joinedRead<T = void>(run: () => Promise<T>): JoinedRead<T> {
  let pending: Promise<T> | null = null;
  const read = () => {
    const current = run();
    pending = current;
    const settle = () => {
      if (pending === current) pending = null;
    };
    current.then(settle, settle);
    return current;
  };
  return { read, load: () => pending ?? read() };
}
