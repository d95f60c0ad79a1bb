// A desktop bridge for the page's tests: each command is answered by its handler and every call is
// noted in order with its arguments. A command without a handler is refused the way the back end
// refuses an unknown command, unless `otherwise` answers it. The setup file removes the bridge
// after every test.
//
// A handler is typed by the program's command contract (contract/commands.ts): it takes the
// command's parameters and answers its result, of which a test may leave out the members its screen
// does not read (FakeAnswer), so a renamed command, parameter or member fails the type check here too.

import { act } from '@testing-library/react';
import type { CommandName, CommandParams, CommandResult } from '../contract/commands';

export type Args = Record<string, unknown>;
export type Handler = (args: Args) => unknown;
export type Call = [name: string, args: Args];

// The answer as a test writes it: any of a record's members may be left out, at every depth.
export type Loose<T> = T extends readonly (infer U)[] ? Loose<U>[] : T extends object ? { [K in keyof T]?: Loose<T[K]> } : T;
// What a handler of a command answering T gives back: the answer, nothing for a command answering
// null, or a promise of either (one the test holds, see answers.ts).
export type FakeAnswer<T> = Loose<T> | (null extends T ? void : never) | Promise<Loose<T> | (null extends T ? void : never)>;
export type CommandHandler<K extends CommandName> = (args: CommandParams<K>) => FakeAnswer<CommandResult<K>>;
// The handlers of one fake bridge: the program's commands under their names, and the shell's own
// plugin calls.
export type Handlers = { [K in CommandName]?: CommandHandler<K> } & { [name: `plugin:${string}`]: Handler };

// A handler that refuses with `text`, as a failing command does.
export const refusing = (text: unknown) => (): never => {
  throw text;
};

// The handler of a command that a table of cases names at run time, answering `answer`: a command
// of the contract, with an answer of one of its commands (the table's names are a union, so which
// one is the test's word).
export function answering<K extends CommandName>(name: K, answer: FakeAnswer<CommandResult<K>>): Handlers {
  return { [name]: () => answer } as Handlers;
}

export { offContract } from './offContract';

export function fakeBridge(handlers: Handlers, otherwise?: (name: string, args: Args) => unknown): Call[] {
  const calls: Call[] = [];
  window.__VARQESH_BRIDGE__ = {
    invoke: async (name, args) => {
      calls.push([name, args]);
      if (Object.prototype.hasOwnProperty.call(handlers, name)) return (handlers as Record<string, Handler>)[name](args);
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
