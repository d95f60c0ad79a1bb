// A desktop bridge for the page's tests: each command is answered by its handler and every call is
// noted in order with its arguments. A command without a handler is refused the way the back end
// refuses an unknown command, unless `otherwise` answers it. The setup file removes the bridge
// after every test.

import { act } from '@testing-library/react';

export type Args = Record<string, unknown>;
export type Handler = (args: Args) => unknown;
export type Call = [name: string, args: Args];

export function fakeBridge(handlers: Record<string, Handler>, otherwise?: (name: string, args: Args) => unknown): Call[] {
  const calls: Call[] = [];
  window.__VARQESH_BRIDGE__ = {
    invoke: async (name, args) => {
      calls.push([name, args]);
      if (Object.prototype.hasOwnProperty.call(handlers, name)) return handlers[name](args);
      if (otherwise) return otherwise(name, args);
      throw `Command ${name} not found`;
    },
  };
  return calls;
}

export const namesOf = (calls: readonly Call[]) => calls.map(([name]) => name);

// Lets the fake bridge installed last deliver the back end's events to the page's listeners, as the
// desktop window does: `tell` hands a payload to the listener of an event (inside act), `listening`
// says whether the page listens for it.
export function withShellEvents() {
  const listeners = new Map<string, (e: { payload: unknown }) => unknown>();
  Object.assign(window.__VARQESH_BRIDGE__!, {
    listen: async (event: string, handler: (e: { payload: unknown }) => unknown) => {
      listeners.set(event, handler);
      return () => { listeners.delete(event); };
    },
  });
  return {
    tell: (event: string, payload: unknown) => act(() => { listeners.get(event)?.({ payload }); }),
    listening: (event: string) => listeners.has(event),
  };
}
