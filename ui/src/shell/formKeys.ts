// Enter in a field of an open form saves it, as in any desktop dialog. A text area keeps Enter
// for its new lines, an open choice list for its choice, and an input method for its composing.

import type { KeyboardEvent } from 'react';

const TEXT_FIELD_TYPES = new Set(['text', 'search', 'tel', 'url', 'email', 'password', 'number']);

// The form's key handler, set on the form as onKeyDownCapture so that it runs before the field's
// own handling of Enter (a closed picker or list would open on it).
export function submitOnEnter(submit: () => unknown) {
  return (event: KeyboardEvent) => {
    if (event.key !== 'Enter' || event.shiftKey || event.ctrlKey || event.altKey || event.metaKey) return;
    if (event.nativeEvent.isComposing) return;
    const target = event.target;
    if (!(target instanceof HTMLInputElement) || !TEXT_FIELD_TYPES.has(target.type)) return;
    if (target.getAttribute('aria-expanded') === 'true') return;
    event.preventDefault();
    event.stopPropagation();
    void submit();
  };
}
