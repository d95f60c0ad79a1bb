// Command answers a test hands out itself, in the order it chooses, so that a later request can
// answer before an earlier one. A test then waits for the actions it started, never for a time.

export interface HeldAnswer<T = unknown> {
  promise: Promise<T>;
  answer: (value: T) => void;
  refuse: (error: unknown) => void;
}

export function heldAnswer<T = unknown>(): HeldAnswer<T> {
  let answer!: (value: T) => void;
  let refuse!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    answer = res;
    refuse = rej;
  });
  return { promise, answer, refuse };
}

// A fakeBridge handler that holds each call's answer until the test gives it: `held[i]` is the
// i-th call's. The answer is the test's word (T), so the handler serves any command.
export function heldCalls<T = unknown>() {
  const held: HeldAnswer<T>[] = [];
  const handler = (): Promise<never> => {
    const h = heldAnswer<T>();
    held.push(h);
    return h.promise as Promise<never>;
  };
  return { held, handler };
}
