// Enter in a field of an open form saves it, as in any desktop dialog, and a dialog's first field
// has the focus as it opens. A text area keeps Enter for its new lines, an open choice list for its
// choice, and an input method for its composing.

import { useCallback, useRef, type KeyboardEvent } from 'react';

const TEXT_FIELD_TYPES = new Set(['text', 'search', 'tel', 'url', 'email', 'password', 'number']);

// The form's key handler, set on the form as onKeyDownCapture so that it runs before the field's
// own handling of Enter (a closed picker or list would open on it).
export function submitOnEnter(submit: () => unknown) {
  return (event: KeyboardEvent) => {
    if (event.key !== 'Enter' || event.shiftKey || event.ctrlKey || event.altKey || event.metaKey) return;
    if (event.nativeEvent.isComposing) return;
    const target = event.target;
    if (!(target instanceof HTMLInputElement) || !TEXT_FIELD_TYPES.has(target.type)) return;
    // A dialog opened from a field of the form (a new tag from the contact form, say) is drawn
    // elsewhere in the page, but its keys still pass through the form: they are that dialog's own.
    if (!(event.currentTarget instanceof Node) || !event.currentTarget.contains(target)) return;
    if (target.getAttribute('aria-expanded') === 'true') return;
    event.preventDefault();
    event.stopPropagation();
    void submit();
  };
}

const FIRST_FIELD =
  'input:not([type=hidden]):not([type=checkbox]):not([type=radio]):not([disabled]):not([readonly]), textarea:not([disabled]):not([readonly])';

// Puts the focus in the first field inside `root` that takes typing; does nothing when it holds none.
export function focusFirstField(root: HTMLElement | null): void {
  root?.querySelector<HTMLElement>(FIRST_FIELD)?.focus();
}

// Whether the user is typing somewhere already: a field of the page has the focus.
function typingSomewhere(): boolean {
  const active = document.activeElement;
  return active instanceof HTMLElement && active.matches('input, textarea, [contenteditable="true"]');
}

// The first field of a dialog takes the focus as the dialog opens, so that the user types at once:
// `fields` goes on the element around the dialog's fields and `afterOpenChange` on the dialog. A
// field's own autoFocus comes too early: the dialog, still opening, then keeps the focus on its
// frame. The dialog has opened when its opening ends, which on a busy machine can be after the user
// has begun to type in one of its fields: that field then keeps the focus.
export function useFirstFieldFocus<T extends HTMLElement = HTMLDivElement>() {
  const fields = useRef<T>(null);
  const afterOpenChange = useCallback((opened: boolean) => {
    if (opened && !typingSomewhere()) focusFirstField(fields.current);
  }, []);
  return { fields, afterOpenChange };
}
