import { fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { CalendarScreen } from './CalendarScreen';
import { useCalendarStore, type CalendarReminder } from './calendarStore';
import { monthRange, todayIso } from './calendarMonth';
import { jalaliPartsOf } from '../kit/dates';
import { fakeBridge, namesOf } from '../test/fakeBridge';
import { plain } from '../test/text';

// The tests run on a fixed day, at noon, with the clock going on from there: the screen takes
// today's date when it is drawn and the tests when the file is loaded, which fell on two days for a
// run that passed midnight.
vi.useFakeTimers({ toFake: ['Date'], shouldAdvanceTime: true });
vi.setSystemTime(new Date(2026, 11, 16, 12));
afterAll(() => {
  vi.useRealTimers();
});

const today = todayIso();
const { year, month } = jalaliPartsOf(new Date());

const reminder = (extra: Partial<CalendarReminder>): CalendarReminder => ({
  id: 1, event_date: today, title: '', description: null, event_type: 'reminder', color: '#1677ff', is_completed: false,
  created_at: '', updated_at: '', ...extra,
});

beforeEach(() => {
  useCalendarStore.setState({ reminders: [], financialEvents: [] });
});

const dialog = () => screen.getByRole('dialog');
const button = (within_: HTMLElement, text: string) =>
  within(within_).getAllByRole('button').find((b) => plain(b.textContent).replace(/\s/g, '') === plain(text).replace(/\s/g, ''))!;

test('a new reminder: a blank title is refused without a command, a saved one reloads the month onto the grid', async () => {
  const stored: CalendarReminder[] = [];
  const calls = fakeBridge({
    get_calendar_reminders: () => [...stored],
    get_financial_events: () => [],
    add_calendar_reminder: (args) => {
      stored.push(reminder(args.reminder as Partial<CalendarReminder>));
      return 1;
    },
  });
  render(<CalendarScreen />);
  await waitFor(() => expect(calls[0]).toEqual(['get_calendar_reminders', monthRange({ year, month })]));

  fireEvent.click(screen.getByRole('button', { name: /افزودن یادآوری/ }));
  await screen.findByRole('dialog');
  fireEvent.click(button(dialog(), 'ذخیره'));
  expect(await screen.findByText('عنوان یادآوری را وارد کنید')).toBeInTheDocument();
  expect(namesOf(calls)).not.toContain('add_calendar_reminder');

  fireEvent.change(within(dialog()).getByPlaceholderText('مثال: جلسه با مشتری'), { target: { value: '  تمدید بیمه  ' } });
  fireEvent.change(within(dialog()).getByPlaceholderText('توضیحات...'), { target: { value: '   ' } });
  fireEvent.click(button(dialog(), 'ذخیره'));
  expect(await screen.findByText('یادآوری ثبت شد')).toBeInTheDocument();
  expect(calls.find(([name]) => name === 'add_calendar_reminder')![1]).toEqual({
    reminder: { event_date: today, title: 'تمدید بیمه', description: null, event_type: 'reminder', color: '#1677ff', is_completed: false },
  });
  const cell = document.querySelector(`[data-day="${today}"]`) as HTMLElement;
  await waitFor(() => expect(cell.querySelector('[data-day-reminder]')?.textContent).toBe('تمدید بیمه'));
  expect(document.querySelector('[data-day-panel]')!.textContent).toContain('تمدید بیمه');
  expect(namesOf(calls).filter((n) => n === 'get_calendar_reminders')).toHaveLength(2);
});

test('a failed edit shows the command text and keeps the dialog open, without reloading the month', async () => {
  const done = reminder({ id: 4, title: 'بیمه', event_type: 'note', color: '#8c8c8c', is_completed: true });
  const calls = fakeBridge({
    get_calendar_reminders: () => [done],
    get_financial_events: () => [],
    update_calendar_reminder: () => { throw 'database is locked'; },
  });
  render(<CalendarScreen />);
  fireEvent.click(await screen.findByRole('button', { name: 'ویرایش' }));
  await screen.findByRole('dialog');
  expect(within(dialog()).getByText('ویرایش یادآوری')).toBeInTheDocument();
  expect(within(dialog()).getByPlaceholderText('مثال: جلسه با مشتری')).toHaveValue('بیمه');
  fireEvent.click(button(dialog(), 'ذخیره'));
  expect(await screen.findByText('database is locked')).toBeInTheDocument();
  expect(calls.find(([name]) => name === 'update_calendar_reminder')![1]).toMatchObject({ id: 4, reminder: { is_completed: true, event_type: 'note' } });
  expect(screen.getByRole('dialog')).toBeInTheDocument();
  expect(namesOf(calls).filter((n) => n === 'get_calendar_reminders')).toHaveLength(1);
});

test('ticking a reminder and deleting it behind the confirmation each reload the month', async () => {
  const open = reminder({ id: 5, title: 'تمدید', event_type: 'mystery', color: '' });
  const calls = fakeBridge({
    get_calendar_reminders: () => [open],
    get_financial_events: () => [],
    toggle_calendar_reminder: () => null,
    delete_calendar_reminder: () => null,
  });
  render(<CalendarScreen />);
  const row = await waitFor(() => {
    const found = document.querySelector<HTMLElement>('[data-reminder-row="5"]');
    if (!found) throw new Error('the reminder is not listed');
    return found;
  });
  expect(row.textContent).toContain('mystery'); // a type the screen does not know shows its own text
  fireEvent.click(within(row).getByRole('checkbox'));
  await waitFor(() => expect(namesOf(calls).filter((n) => n === 'get_calendar_reminders')).toHaveLength(2));
  expect(calls.find(([name]) => name === 'toggle_calendar_reminder')![1]).toEqual({ id: 5, isCompleted: true });

  fireEvent.click(within(row).getByRole('button', { name: 'حذف' }));
  fireEvent.click(await screen.findByRole('button', { name: 'بله' }));
  expect(await screen.findByText('یادآوری حذف شد')).toBeInTheDocument();
  expect(calls.find(([name]) => name === 'delete_calendar_reminder')![1]).toEqual({ id: 5 });
  await waitFor(() => expect(namesOf(calls).filter((n) => n === 'get_calendar_reminders')).toHaveLength(3));
});

test('a tick the book refuses without a text says so in the one spelling of "به‌روزرسانی"', async () => {
  fakeBridge({
    get_calendar_reminders: () => [reminder({ id: 6, title: 'تمدید' })],
    get_financial_events: () => [],
    toggle_calendar_reminder: () => { throw ''; },
  });
  render(<CalendarScreen />);
  const row = await waitFor(() => {
    const found = document.querySelector<HTMLElement>('[data-reminder-row="6"]');
    if (!found) throw new Error('the reminder is not listed');
    return found;
  });
  fireEvent.click(within(row).getByRole('checkbox'));
  expect(await screen.findByText('خطا در به‌روزرسانی')).toBeInTheDocument();
});
