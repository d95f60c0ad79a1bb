// @vitest-environment node
import {
  cellTitle, commitmentEvents, dayDots, dayTopBorderColor, firstTabWithEntries, leadingEmptyCells, monthDays, monthRange,
  nextMonth, previousMonth, sumAmounts, type DayCell,
} from './calendarMonth';
import { jalaliMonthLength } from '../kit/jalali';
import { newDraft, reminderInput, withType, draftOf } from './reminderForm';
import type { CalendarReminder, FinancialEvent } from './calendarStore';

const reminder = (id: number, event_date: string, extra: Partial<CalendarReminder> = {}): CalendarReminder => ({
  id, event_date, title: `r${id}`, description: null, event_type: 'reminder', color: '#1677ff', is_completed: false,
  created_at: '', updated_at: '', ...extra,
});

const event = (event_type: string, extra: Partial<FinancialEvent> = {}): FinancialEvent => ({
  id: `${event_type}_${Math.random()}`, event_date: '2024-03-20', title: event_type, description: null, event_type,
  color: '#000000', amount: 100, contact_name: null, status: null, ...extra,
});

const cell = (events: FinancialEvent[], reminders: CalendarReminder[] = []): DayCell => ({
  day: 1, date: '2024-03-20', isToday: false, reminders, events,
});

describe('the Jalali month', () => {
  // Nowruz fell on 2021-03-21, 2024-03-20, 2025-03-21 and 2026-03-21: the Esfand before each ends
  // the day before, with 30 days after the leap years 1399 and 1403 and 29 after 1402 and 1404.
  test.each([
    [1403, 1, 31, '2024-03-20', '2024-04-19'],
    [1403, 6, 31, '2024-08-22', '2024-09-21'],
    [1403, 7, 30, '2024-09-22', '2024-10-21'],
    [1403, 11, 30, '2025-01-20', '2025-02-18'],
    [1399, 12, 30, '2021-02-19', '2021-03-20'],
    [1402, 12, 29, '2024-02-20', '2024-03-19'],
    [1403, 12, 30, '2025-02-19', '2025-03-20'],
    [1404, 12, 29, '2026-02-20', '2026-03-20'],
  ])('%i/%i has %i days, from %s to %s', (year, month, length, startDate, endDate) => {
    expect(jalaliMonthLength(year, month)).toBe(length);
    expect(monthRange({ year, month })).toEqual({ startDate, endDate });
    const days = monthDays({ year, month }, [], [], { year: 0, month: 0, day: 0 });
    expect(days.map((d) => d.day)).toEqual(Array.from({ length }, (_, i) => i + 1));
    expect([days[0].date, days[length - 1].date]).toEqual([startDate, endDate]);
  });

  // The week starts on Saturday: a month that begins on a Saturday has no empty cell before it, one
  // that begins on a Friday has six.
  test.each([
    [1405, 1, 'Saturday 2026-03-21', 0],
    [1400, 1, 'Sunday 2021-03-21', 1],
    [1403, 1, 'Wednesday 2024-03-20', 4],
    [1404, 1, 'Friday 2025-03-21', 6],
  ])('%i/%i begins on %s: %i empty cells', (year, month, _first, leading) => {
    expect(leadingEmptyCells({ year, month })).toBe(leading);
  });

  test.each([
    [{ year: 1403, month: 1 }, { year: 1402, month: 12 }, { year: 1403, month: 2 }],
    [{ year: 1403, month: 12 }, { year: 1403, month: 11 }, { year: 1404, month: 1 }],
    [{ year: 1403, month: 7 }, { year: 1403, month: 6 }, { year: 1403, month: 8 }],
  ])('around %j: back %j, on %j', (shown, back, on) => {
    expect(previousMonth(shown)).toEqual(back);
    expect(nextMonth(shown)).toEqual(on);
  });

  test('entries land on their Gregorian day in store order; today only in its own month', () => {
    const reminders = [reminder(2, '2024-03-21'), reminder(1, '2024-03-21'), reminder(3, '2024-04-20')];
    const events = [event('sale', { id: 's', event_date: '2024-03-21' }), event('expense', { id: 'x', event_date: '2024-03-20 10:00:00' })];
    const today = { year: 1403, month: 1, day: 2 };
    const days = monthDays({ year: 1403, month: 1 }, reminders, events, today);
    expect(days[1].reminders.map((r) => r.id)).toEqual([2, 1]);
    expect(days[1].events.map((e) => e.id)).toEqual(['s']);
    expect(days.flatMap((d) => d.events)).toHaveLength(1); // a date with a time of day is no day of the grid
    expect(days.filter((d) => d.isToday).map((d) => d.day)).toEqual([2]);
    expect(monthDays({ year: 1403, month: 2 }, [], [], today).some((d) => d.isToday)).toBe(false);
  });
});

describe('a day cell', () => {
  test.each([
    ['payable and received cheque', [event('cheque_received'), event('payable')], [], '#f5222d'],
    ['only a manual payable', [event('manual_payable')], [], 'transparent'],
    ['only a manual receivable', [event('manual_receivable')], [], 'transparent'],
    ['a sale and a purchase', [event('sale'), event('purchase')], [], '#722ed1'],
    ['an income and a reminder', [event('income')], [reminder(1, '2024-03-20')], '#13c2c2'],
    ['only a reminder', [], [reminder(1, '2024-03-20')], '#1677ff'],
    ['nothing', [], [], 'transparent'],
  ])('%s: top border %s', (_what, events, reminders, color) => {
    expect(dayTopBorderColor(cell(events, reminders))).toBe(color);
  });

  test('one dot per kind present, in the fixed order, whatever the order of the entries', () => {
    const c = cell([event('income'), event('sale'), event('income'), event('cheque_issued'), event('manual_payable')], [reminder(1, '')]);
    expect(dayDots(c)).toEqual(['#1677ff', '#ff4d4f', '#13c2c2', '#1677ff']);
  });

  test.each([
    ['فروش فاکتور #12345', 'فروش فاکتور #12345'], // 18 characters
    ['فروش فاکتور #123456', 'فروش فاکتور #12345...'], // 19
    ['', ''],
  ])('the cell shows %j as %j', (title, shown) => {
    expect(cellTitle(title)).toBe(shown);
  });
});

describe('the side panel tab a day opens on', () => {
  test.each([
    ['a payable and a reminder', [event('payable')], [reminder(1, '')], 'payables'],
    ['a manual payable', [event('manual_payable')], [], 'payables'],
    ['an expense and a reminder', [event('expense')], [reminder(1, '')], 'cashflow'],
    ['a reminder and a sale', [event('sale')], [reminder(1, '')], 'reminders'],
    ['only a sale', [event('sale')], [], 'reminders'],
    ['nothing', [], [], 'reminders'],
  ])('%s: %s', (_what, events, reminders, tab) => {
    expect(firstTabWithEntries(reminders, events)).toBe(tab);
  });
});

describe('the month commitments', () => {
  const month = [
    event('cheque_received', { id: 'cr', amount: 10 }),
    event('installment', { id: 'in', amount: 20 }),
    event('manual_receivable', { id: 'mr', amount: 0 }),
    event('income', { id: 'i-partial', status: 'partial', amount: 1 }),
    event('income', { id: 'i-received', status: 'received', amount: 1000 }),
    event('income', { id: 'i-fa', status: 'در انتظار', amount: 2 }),
    event('expense', { id: 'x-pending', status: 'pending', amount: 300 }),
    event('expense', { id: 'x-paid', status: 'paid', amount: 5000 }),
    event('cheque_issued', { id: 'ci', amount: 40 }),
    event('manual_payable', { id: 'mp', amount: 50 }),
    event('sale', { id: 'sale', amount: 7 }),
    event('purchase', { id: 'buy', amount: 8 }),
  ];

  test.each([
    ['receive', ['cr', 'in', 'mr', 'i-partial', 'i-fa'], 33],
    ['pay', ['x-pending', 'ci', 'mp'], 390],
    ['sales', ['sale'], 7],
    ['purchases', ['buy'], 8],
  ] as const)('%s counts %j, totalling %i', (key, ids, total) => {
    const counted = commitmentEvents(key, month);
    expect(counted.map((e) => e.id)).toEqual(ids);
    expect(sumAmounts(counted)).toBe(total);
  });
});

describe('the reminder form', () => {
  const done = reminder(9, '2024-03-20', { is_completed: true, event_type: 'meeting', color: '#722ed1', description: 'd' });

  test.each([
    ['a blank title sends nothing', { ...newDraft(), title: '   ' }, null, null],
    ['a blank description is sent as none', { ...newDraft(), title: ' جلسه ', description: '  ' }, null,
      { event_date: '2024-03-20', title: 'جلسه', description: null, event_type: 'reminder', color: '#1677ff', is_completed: false }],
    ['editing a done reminder keeps it done', draftOf(done), done,
      { event_date: '2024-03-20', title: 'r9', description: 'd', event_type: 'meeting', color: '#722ed1', is_completed: true }],
  ])('%s', (_what, draft, editing, expected) => {
    expect(reminderInput(draft, '2024-03-20', editing)).toEqual(expected);
  });

  test('a type brings its colour; a swatch chosen afterwards keeps the type', () => {
    const holiday = withType(newDraft(), 'holiday');
    expect([holiday.eventType, holiday.color]).toEqual(['holiday', '#ff4d4f']);
    const swatched = { ...holiday, color: '#13c2c2' };
    expect(reminderInput({ ...swatched, title: 't' }, '2024-03-20', null)).toMatchObject({ event_type: 'holiday', color: '#13c2c2' });
  });
});
