import { fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { readTypedAmount } from './AmountInput';
import { readTypedDate } from './JalaliDatePicker';
import { fromPickerDate } from './pickerDates';
import { isRefusedEntry } from './fieldEntry';
import { createPortal } from 'react-dom';
import { Modal } from 'antd';
import { FIRST_ENTRY_MARK, focusFirstField, submitOnEnter, useEscapeGuard, useFirstFieldFocus } from './formKeys';

// The value of an entry as the tests compare it: the number or Jalali text it reads as, or its refusal.
const shown = (entry: unknown) =>
  isRefusedEntry(entry) ? `refused: ${entry.reason}` : entry && typeof entry === 'object' ? fromPickerDate(entry) : entry;

test.each([
  ['1500', 1, 1500],
  ['۱٬۲۵۰٬۰۰۰', 1, 1250000],
  ['1,250', 1, 1250],
  ['', 1, null],
  ['  ', 1, null],
  ['0', 0, 0],
  ['-0', 0, 0],
  ['0', 1, 'refused: مبلغ باید بیشتر از صفر باشد'],
  ['−5', 1, 'refused: مبلغ باید بیشتر از صفر باشد'],
  ['-5', 0, 'refused: مبلغ نمی‌تواند منفی باشد'],
  ['-5', undefined, -5],
  ['12.7', 1, 'refused: مبلغ باید عدد صحیح باشد'],
  ['۱۲٫۷', 1, 'refused: مبلغ باید عدد صحیح باشد'],
  ['1e5', 1, 'refused: مبلغ باید عدد صحیح باشد'],
  ['9007199254740991', 1, 9007199254740991],
  ['9007199254740992', 1, 'refused: مبلغ بیش از حد مجاز است'],
  ['-9007199254740992', undefined, 'refused: مبلغ بیش از حد مجاز است'],
])('the amount text %j (least %j) reads as %j', (text, min, expected) => {
  expect(shown(readTypedAmount(text, min))).toBe(expected);
});

test.each([
  ['1403/12/30', '۱۴۰۳/۱۲/۳۰'],
  ['۱۴۰۴/۱/۵', '۱۴۰۴/۰۱/۰۵'],
  ['2025-03-20', '۱۴۰۳/۱۲/۳۰'],
  ['', null],
  ['1402/12/30', 'refused: تاریخ معتبر نیست'],
  ['1405/07/31', 'refused: تاریخ معتبر نیست'],
  ['1405/13/01', 'refused: تاریخ معتبر نیست'],
  ['1403/12', 'refused: تاریخ معتبر نیست'],
  ['abc', 'refused: تاریخ معتبر نیست'],
  ['2024-02-30', 'refused: تاریخ معتبر نیست'],
])('the date text %j reads as %j', (text, expected) => {
  expect(shown(readTypedDate(text))).toBe(expected);
});

test('Enter saves from a text field, but not from a text area, a list open or closed, or while composing', () => {
  const submit = vi.fn();
  render(
    <form onKeyDownCapture={submitOnEnter(submit)}>
      <input aria-label="text" />
      <textarea aria-label="notes" />
      <input aria-label="list" role="combobox" aria-expanded="true" />
      <input aria-label="closed list" role="combobox" aria-expanded="false" type="search" />
      <input aria-label="tick" type="checkbox" />
    </form>,
  );
  fireEvent.keyDown(screen.getByLabelText('notes'), { key: 'Enter' });
  fireEvent.keyDown(screen.getByLabelText('list'), { key: 'Enter' });
  fireEvent.keyDown(screen.getByLabelText('closed list'), { key: 'Enter' });
  fireEvent.keyDown(screen.getByLabelText('tick'), { key: 'Enter' });
  fireEvent.keyDown(screen.getByLabelText('text'), { key: 'Enter', shiftKey: true });
  fireEvent.keyDown(screen.getByLabelText('text'), { key: 'Enter', isComposing: true });
  expect(submit).not.toHaveBeenCalled();
  fireEvent.keyDown(screen.getByLabelText('text'), { key: 'Enter' });
  expect(submit).toHaveBeenCalledTimes(1);
});

test('Enter in a dialog drawn elsewhere but opened from the form is that dialog\'s, not the form\'s', () => {
  const outer = vi.fn();
  const inner = vi.fn();
  render(
    <form onKeyDownCapture={submitOnEnter(outer)}>
      <input aria-label="name" />
      {createPortal(
        <form onKeyDownCapture={submitOnEnter(inner)}>
          <input aria-label="new tag" />
        </form>,
        document.body,
      )}
    </form>,
  );
  fireEvent.keyDown(screen.getByLabelText('new tag'), { key: 'Enter' });
  expect([outer.mock.calls.length, inner.mock.calls.length]).toEqual([0, 1]);
  fireEvent.keyDown(screen.getByLabelText('name'), { key: 'Enter' });
  expect([outer.mock.calls.length, inner.mock.calls.length]).toEqual([1, 1]);
});

test('the first field that takes typing gets the focus: not a hidden, disabled, read-only or tick field', () => {
  const { container } = render(
    <div>
      <input type="hidden" aria-label="hidden" />
      <input aria-label="off" disabled />
      <input aria-label="shown only" readOnly />
      <input aria-label="tick" type="checkbox" />
      <input aria-label="amount" />
      <input aria-label="date" />
    </div>,
  );
  focusFirstField(container);
  expect(document.activeElement).toBe(screen.getByLabelText('amount'));
  focusFirstField(null);
});

test('a field marked as the one filled first gets the focus before the fields above it', () => {
  const { container } = render(
    <div>
      <input aria-label="number" />
      <div {...{ [FIRST_ENTRY_MARK]: '' }}>
        <input aria-label="amount" />
      </div>
    </div>,
  );
  focusFirstField(container);
  expect(document.activeElement).toBe(screen.getByLabelText('amount'));
});

test('a dialog that has opened focuses its first field, unless one of its fields has the focus already', () => {
  let opened: (open: boolean) => void = () => {};
  function Dialog() {
    const { fields, afterOpenChange } = useFirstFieldFocus();
    opened = afterOpenChange;
    return (
      <div ref={fields}>
        <input aria-label="first" />
        <input aria-label="second" />
      </div>
    );
  }
  render(<Dialog />);
  opened(false);
  expect(document.activeElement).toBe(document.body);
  opened(true);
  expect(document.activeElement).toBe(screen.getByLabelText('first'));
  screen.getByLabelText('second').focus();
  opened(true);
  expect(document.activeElement).toBe(screen.getByLabelText('second'));
});

// A dialog with a field, an open list and an open section, guarded against Escape.
function EscapeGuarded({ closed }: { closed: () => void }) {
  const { fields, afterOpenChange } = useFirstFieldFocus(true);
  const escape = useEscapeGuard(fields, true, closed);
  return (
    <Modal open title="dialog" onCancel={escape.onCancel} afterOpenChange={afterOpenChange} footer={null}>
      {escape.holder}
      <div ref={fields}>
        <input aria-label="name" />
        <input aria-label="list" role="combobox" aria-expanded="true" />
        <div aria-label="section" role="button" tabIndex={0} aria-expanded="true" />
      </div>
    </Modal>
  );
}
const pressEscape = (label: string) => fireEvent.keyDown(screen.getByLabelText(label), { key: 'Escape', keyCode: 27 });

test('Escape on an open section of an untouched dialog closes it, as in a field', () => {
  const closed = vi.fn();
  render(<EscapeGuarded closed={closed} />);
  pressEscape('section');
  expect(closed).toHaveBeenCalledTimes(1);
});

test('Escape closes a dialog at once until something is typed into it; then it asks, and only "بستن بدون ذخیره" closes', async () => {
  const closed = vi.fn();
  render(<EscapeGuarded closed={closed} />);
  const escape = pressEscape;
  escape('name');
  expect(closed).toHaveBeenCalledTimes(1);

  fireEvent.input(screen.getByLabelText('name'), { target: { value: 'علی' } });
  escape('list');
  expect(document.querySelector('.ant-modal-confirm')).toBeNull();
  escape('name');
  const question = await waitFor(() => {
    const shown = document.querySelector<HTMLElement>('.ant-modal-confirm');
    expect(shown).not.toBeNull();
    return shown!;
  });
  expect(closed).toHaveBeenCalledTimes(1);
  fireEvent.click(within(question).getByRole('button', { name: 'ادامه ویرایش' }));
  expect(closed).toHaveBeenCalledTimes(1);
  await waitFor(() => expect(question).toHaveClass('ant-zoom-leave'));
  escape('name');
  const again = await waitFor(() => {
    const shown = [...document.querySelectorAll<HTMLElement>('.ant-modal-confirm')].find((q) => q !== question);
    expect(shown).toBeDefined();
    return shown!;
  });
  fireEvent.click(within(again).getByRole('button', { name: 'بستن بدون ذخیره' }));
  await waitFor(() => expect(closed).toHaveBeenCalledTimes(2));
});
