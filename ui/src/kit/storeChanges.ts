// What every store does after a change whose command succeeded: it reads its lists again from the
// back end (a store never patches its copies). The change is done whatever that reading gives, so
// a failed reading is logged, its text stays in the store for the screen, and it is never passed
// on: a caller that saw a rejection would offer to do the change again.

import {
  errorText, invokeCommand, type CommandName, type CommandParams, type CommandResult,
} from './commandClient';

export async function readAfterChange(read: () => Promise<unknown>, failure: string): Promise<void> {
  try {
    await read();
  } catch (error) {
    console.error(failure, errorText(error));
  }
}

// Sends change command `name` with its parameters, then the reading after it, and answers the
// command's result, both typed by the command contract. A refused command rejects with its text,
// and nothing is read.
export async function changeThenRead<K extends CommandName>(
  name: K, args: CommandParams<K>, read: () => Promise<unknown>, failure: string,
): Promise<CommandResult<K>> {
  const result = await invokeCommand(name, args);
  await readAfterChange(read, failure);
  return result;
}
