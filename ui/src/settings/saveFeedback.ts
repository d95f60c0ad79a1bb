// How the settings screen says what came of a save: a short success message, or the failure with
// the back end's text. Text fields save when they lose focus, and only when their text changed
// since they took it, so that passing through a field neither saves nor speaks.

import type { FocusEvent } from 'react';
import { message } from 'antd';
import { errorText } from '../kit/commandClient';

export const SETTINGS_SAVED_TEXT = 'تنظیمات ذخیره شد';

export async function saveAndTell(save: () => Promise<unknown>, done: string = SETTINGS_SAVED_TEXT): Promise<void> {
  try {
    await save();
    message.success(done);
  } catch (error) {
    message.error(`ذخیره تنظیمات انجام نشد: ${errorText(error, 'خطای نامشخص')}`);
  }
}

type TextElement = HTMLInputElement | HTMLTextAreaElement;

const textAtFocus = new WeakMap<EventTarget, string>();

// The focus and blur handlers of a text field that saves what it holds through `save` when it is
// left holding another text than it took.
export function savedOnLeave(save: (value: string) => Promise<unknown>, done?: string) {
  return {
    onFocus: (e: FocusEvent<TextElement>) => {
      textAtFocus.set(e.target, e.target.value);
    },
    onBlur: (e: FocusEvent<TextElement>) => {
      const before = textAtFocus.get(e.target);
      textAtFocus.delete(e.target);
      if (before === e.target.value) return;
      void saveAndTell(() => save(e.target.value), done);
    },
  };
}
