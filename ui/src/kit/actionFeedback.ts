// How a screen tells the user what came of a store action: a success message with the screen's
// own text, or an error message with the command's text (`failure` when it brought none).

import { message } from 'antd';
import { errorText } from './commandClient';
import { openWithSystem } from './desktopShell';

export function showFailure(error: unknown, failure?: string) {
  message.error(errorText(error, failure));
}

export async function runAction(work: () => Promise<unknown>, done: string, failure?: string): Promise<void> {
  try {
    await work();
    message.success(done);
  } catch (error) {
    showFailure(error, failure);
  }
}

// Opens a web address with the system; a refusal is shown.
export function openAddress(address: string): void {
  openWithSystem(address).catch((error) => showFailure(error, 'باز کردن نشانی انجام نشد'));
}
