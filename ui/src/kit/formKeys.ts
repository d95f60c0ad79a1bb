// Enter in a field of an open form saves it, as in any desktop dialog, and a dialog's first field
// has the focus as it opens. A text area keeps Enter for its new lines, a choice list for itself
// (Enter opens a closed one and picks the active choice of an open one), an open calendar for taking
// the typed day (the date field then closes it), and an input method for its composing.

import { useCallback, useEffect, useRef, type KeyboardEvent, type RefObject, type SyntheticEvent } from 'react';
import { Modal } from 'antd';

// The attribute on a date field's wrapper while its calendar is open (JalaliDatePicker).
export const OPEN_PICKER_MARK = 'data-picker-open';

const TEXT_FIELD_TYPES = new Set(['text', 'search', 'tel', 'url', 'email', 'password', 'number']);

// The typing box of a choice list (a select, a cascade of categories), open or closed. Only a list
// counts: a section of the form that is open is marked expanded too, and is none.
const isChoiceList = (element: Element) => element.getAttribute('role') === 'combobox';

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
    if (isChoiceList(target)) return;
    if (target.closest(`[${OPEN_PICKER_MARK}="true"]`)) return;
    event.preventDefault();
    event.stopPropagation();
    void submit();
  };
}

const TYPING_FIELDS = [
  'input:not([type=hidden]):not([type=checkbox]):not([type=radio]):not([disabled]):not([readonly])',
  'textarea:not([disabled]):not([readonly])',
];

// Marks the element around the field that the user fills first, where that is not the first field
// of the dialog: a new record's form whose first fields come filled in (the proposed number,
// today's date) marks its amount.
export const FIRST_ENTRY_MARK = 'data-first-entry';

const FIRST_FIELD = TYPING_FIELDS.join(', ');
const MARKED_FIELD = TYPING_FIELDS.map((field) => `[${FIRST_ENTRY_MARK}] ${field}`).join(', ');

// The field inside `root` that the user fills first: the marked one, else the first that takes typing.
function firstField(root: HTMLElement | null): HTMLElement | null {
  return root?.querySelector<HTMLElement>(MARKED_FIELD) ?? root?.querySelector<HTMLElement>(FIRST_FIELD) ?? null;
}

// Puts the focus in the field inside `root` that the user fills first; does nothing when it holds none.
export function focusFirstField(root: HTMLElement | null): void {
  firstField(root)?.focus();
}

// Whether the user is typing somewhere already: a field of the page has the focus.
function typingSomewhere(): boolean {
  return isTypingField(document.activeElement);
}

function isTypingField(element: Element | null): element is HTMLElement {
  return element instanceof HTMLElement && element.matches('input, textarea, [contenteditable="true"]');
}

// ---- Keys typed ahead of a dialog ----------------------------------------------------------------
// A dialog takes a moment to be drawn after the click that opens it, and a user who types at once
// types on the button they clicked. The page keeps the letters typed where no field takes them since
// the last click (or the last other key, Enter or Escape say), and the first field of a dialog being
// drawn receives them. They are kept ten seconds at most (a busy machine can take seconds to draw a
// large dialog), and only letters, digits, marks and spaces; a key with Control, Alt or Meta is a
// shortcut and not kept.

const TYPED_AHEAD_KEPT_MS = 10_000;
let typedAhead = '';
let typedAheadAt = 0;

function forgetTypedAhead() {
  typedAhead = '';
}

function keepTypedKey(event: globalThis.KeyboardEvent) {
  if (event.isComposing || event.ctrlKey || event.altKey || event.metaKey) return;
  if (isTypingField(event.target as Element | null)) {
    forgetTypedAhead();
    return;
  }
  const now = Date.now();
  if (now - typedAheadAt > TYPED_AHEAD_KEPT_MS) forgetTypedAhead();
  if ([...event.key].length === 1) {
    typedAhead += event.key;
    typedAheadAt = now;
  } else if (event.key === 'Backspace') {
    typedAhead = [...typedAhead].slice(0, -1).join('');
  } else if (event.key !== 'Shift' && event.key !== 'CapsLock') {
    forgetTypedAhead();
  }
}

let keepingTypedAhead = false;

// Starts keeping the keys typed ahead of a dialog; the page calls it once as it starts, before any
// dialog can be opened.
export function keepTypedAhead(): void {
  if (keepingTypedAhead) return;
  keepingTypedAhead = true;
  document.addEventListener('pointerdown', forgetTypedAhead, true);
  document.addEventListener('keydown', keepTypedKey, true);
}

// The letters typed ahead, handed over once.
function takeTypedAhead(): string {
  const text = Date.now() - typedAheadAt <= TYPED_AHEAD_KEPT_MS ? typedAhead : '';
  forgetTypedAhead();
  return text;
}

// Types `text` into the focused field as the user would have: at the caret, through the field's own
// input event, so that the form hears it.
function typeInto(field: HTMLElement, text: string) {
  if (!text || !(field instanceof HTMLInputElement || field instanceof HTMLTextAreaElement)) return;
  if (document.execCommand?.('insertText', false, text)) return;
  const setter = Object.getOwnPropertyDescriptor(Object.getPrototypeOf(field), 'value')?.set;
  setter?.call(field, field.value + text);
  field.dispatchEvent(new Event('input', { bubbles: true }));
}

// A dialog's first field shown on the screen: drawn, not inside a hidden frame.
function shownFirstField(root: HTMLElement | null): HTMLElement | null {
  const field = firstField(root);
  return field && field.getClientRects().length > 0 ? field : null;
}

// How long a dialog being drawn is watched for its first field.
const DRAW_WATCH_MS = 10_000;

// The first field of a dialog (or the one marked FIRST_ENTRY_MARK) takes the focus as the dialog is
// drawn, so that the user types at once, and receives what the user typed since the click that
// opened it: `fields` goes on the element around the dialog's fields, `afterOpenChange` on the
// dialog, and `open` is the dialog's own. The field is looked for at every frame from the opening
// until it is shown (a field's own autoFocus comes too early: the dialog, still hidden, then keeps
// the focus on its frame); a field of the dialog the user has clicked into meanwhile keeps the
// focus. A form that empties its fields as it opens draws them anew and loses both: it empties
// them as it closes instead.
export function useFirstFieldFocus<T extends HTMLElement = HTMLDivElement>(open = true) {
  const fields = useRef<T>(null);
  useEffect(() => {
    if (!open) return undefined;
    let frame = 0;
    const until = Date.now() + DRAW_WATCH_MS;
    const look = () => {
      const root = fields.current;
      const field = shownFirstField(root);
      if (!field) {
        if (Date.now() < until) frame = requestAnimationFrame(look);
        return;
      }
      if (root?.contains(document.activeElement) && typingSomewhere()) return;
      field.focus();
      if (document.activeElement === field) typeInto(field, takeTypedAhead());
    };
    look();
    return () => cancelAnimationFrame(frame);
  }, [open]);
  const afterOpenChange = useCallback((opened: boolean) => {
    if (opened && !typingSomewhere()) focusFirstField(fields.current);
  }, []);
  return { fields, afterOpenChange };
}

// ---- Escape on a dialog with typed changes ---------------------------------------------------------

// Whether the key comes from an open calendar or choice list, which Escape closes by itself.
function fromOpenPicker(event: { target: EventTarget | null }): boolean {
  const target = event.target;
  return (
    target instanceof Element &&
    ((isChoiceList(target) && target.getAttribute('aria-expanded') === 'true') ||
      target.closest(`[${OPEN_PICKER_MARK}="true"]`) !== null)
  );
}

// Escape closes a dialog at once only while nothing has been typed into it since it opened; with
// typed changes it first asks whether to close them away. Escape in an open calendar or list closes
// that alone. The mouse (the close button, "انصراف") closes as before. `fields` is the element
// around the dialog's fields (useFirstFieldFocus's), `open` the dialog's own, `close` its closing;
// `onCancel` goes on the dialog and `holder` next to it.
export function useEscapeGuard(fields: RefObject<HTMLElement>, open: boolean, close: () => void) {
  const [modal, holder] = Modal.useModal();
  const typed = useRef(false);
  const asking = useRef(false);
  useEffect(() => {
    typed.current = false;
    const root = fields.current;
    if (!open || !root) return undefined;
    const onInput = () => {
      typed.current = true;
    };
    root.addEventListener('input', onInput, true);
    return () => root.removeEventListener('input', onInput, true);
  }, [fields, open]);
  const onCancel = useCallback(
    (event?: SyntheticEvent) => {
      if (event?.type !== 'keydown') {
        close();
        return;
      }
      if (fromOpenPicker(event) || asking.current) return;
      if (!typed.current) {
        close();
        return;
      }
      asking.current = true;
      modal.confirm({
        title: 'بستن بدون ذخیره؟',
        content: 'آنچه در این پنجره وارد کرده‌اید ذخیره نشده است و با بستن آن از دست می‌رود.',
        okText: 'بستن بدون ذخیره',
        okButtonProps: { danger: true },
        cancelText: 'ادامه ویرایش',
        onOk: () => {
          asking.current = false;
          close();
        },
        onCancel: () => {
          asking.current = false;
        },
      });
    },
    [close, modal],
  );
  return { onCancel, holder };
}
