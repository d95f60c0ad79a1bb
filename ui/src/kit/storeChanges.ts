// What every store does after a change whose command succeeded: it reads its lists again from the
// back end (a store never patches its copies). The change is done whatever that reading gives, so
// a failed reading is logged, its text stays in the store for the screen, and it is never passed
// on: a caller that saw a rejection would offer to do the change again.

import { errorText, invokeUntyped, type CommandArgs } from './commandClient';

export async function readAfterChange(read: () => Promise<unknown>, failure: string): Promise<void> {
  try {
    await read();
  } catch (error) {
    console.error(failure, errorText(error));
  }
}

// Sends a change command, then the reading after it, and answers the command's result. A refused
// command rejects with its text, and nothing is read.
export async function changeThenRead<T>(name: string, args: CommandArgs, read: () => Promise<unknown>, failure: string): Promise<T> {
  const result = await invokeUntyped<T>(name, args);
  await readAfterChange(read, failure);
  return result;
}
