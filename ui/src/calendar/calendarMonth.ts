// What the calendar screen shows, worked out from the loaded lists: the Jalali month's range and
// grid, each day's marks (dots, top border, totals, short titles), the side panel's tabs and the
// month's commitments. Pure functions, so that the screen only draws.

import { formatDatePattern, dateFromJalali } from '../kit/dates';
import { jalaliMonthLength, type YMD } from '../kit/jalali';
import { numberOrZero } from '../kit/persian';
import type { CalendarReminder, FinancialEvent } from './calendarStore';

export interface JalaliMonth {
  year: number;
  month: number; // 1..12
}

// The Gregorian "YYYY-MM-DD" of a Jalali day.
export function isoOfJalali(year: number, month: number, day: number): string {
  return formatDatePattern(dateFromJalali(year, month, day)!, 'YYYY-MM-DD');
}

// The first and the last Gregorian day of a Jalali month, both included.
export function monthRange({ year, month }: JalaliMonth): { startDate: string; endDate: string } {
  return { startDate: isoOfJalali(year, month, 1), endDate: isoOfJalali(year, month, jalaliMonthLength(year, month)) };
}

export function previousMonth({ year, month }: JalaliMonth): JalaliMonth {
  return month === 1 ? { year: year - 1, month: 12 } : { year, month: month - 1 };
}

export function nextMonth({ year, month }: JalaliMonth): JalaliMonth {
  return month === 12 ? { year: year + 1, month: 1 } : { year, month: month + 1 };
}

export function todayIso(now: Date = new Date()): string {
  return formatDatePattern(now, 'YYYY-MM-DD');
}

// The empty cells before day 1 in a week that starts on Saturday: none when the month begins on a
// Saturday, six when it begins on a Friday.
export function leadingEmptyCells({ year, month }: JalaliMonth): number {
  const first = dateFromJalali(year, month, 1)!;
  return (first.getDay() + 1) % 7;
}

export interface DayCell {
  day: number; // Jalali day of the month
  date: string; // Gregorian "YYYY-MM-DD"
  isToday: boolean;
  reminders: CalendarReminder[];
  events: FinancialEvent[];
}

// One cell per day of the month, each with the entries dated on it in store order.
export function monthDays(
  shown: JalaliMonth, reminders: readonly CalendarReminder[], events: readonly FinancialEvent[], today: YMD,
): DayCell[] {
  const length = jalaliMonthLength(shown.year, shown.month);
  const thisMonth = today.year === shown.year && today.month === shown.month;
  const cells: DayCell[] = [];
  const byDate = new Map<string, DayCell>();
  for (let day = 1; day <= length; day += 1) {
    const cell: DayCell = {
      day, date: isoOfJalali(shown.year, shown.month, day), isToday: thisMonth && today.day === day, reminders: [], events: [],
    };
    cells.push(cell);
    byDate.set(cell.date, cell);
  }
  for (const r of reminders) byDate.get(r.event_date)?.reminders.push(r);
  for (const e of events) byDate.get(e.event_date)?.events.push(e);
  return cells;
}

// ---- kinds, labels and colours ----

export interface TypeLook {
  label: string;
  color: string;
}

// The four types a reminder is made with, in the form's order, then the financial event types the
// side panel names.
export const REMINDER_TYPES = ['reminder', 'note', 'holiday', 'meeting'] as const;

export const TYPE_LOOKS: Readonly<Record<string, TypeLook>> = {
  reminder: { label: 'یادآوری', color: '#1677ff' },
  note: { label: 'یادداشت', color: '#8c8c8c' },
  holiday: { label: 'تعطیلی', color: '#ff4d4f' },
  meeting: { label: 'جلسه', color: '#722ed1' },
  expense: { label: 'هزینه', color: '#eb2f96' },
  income: { label: 'شارژ تنخواه', color: '#13c2c2' },
  payable: { label: 'بدهی', color: '#f5222d' },
  manual_payable: { label: 'بدهی دستی', color: '#f5222d' },
};

// A type the screen does not know shows its own text in grey.
export function typeLook(type: string): TypeLook {
  return Object.prototype.hasOwnProperty.call(TYPE_LOOKS, type) ? TYPE_LOOKS[type] : { label: type, color: '#8c8c8c' };
}

export const REMINDER_COLORS = ['#1677ff', '#52c41a', '#ff4d4f', '#faad14', '#722ed1', '#13c2c2', '#eb2f96', '#8c8c8c'] as const;

export const STATUS_LABELS: Readonly<Record<string, string>> = {
  paid: 'پرداخت شده',
  partial: 'ناتمام',
  unpaid: 'پرداخت‌نشده',
  received: 'دریافت شده',
  pending: 'در انتظار',
  overdue: 'معوقه',
  active: 'فعال',
  cashed: 'نقد شده',
  bounced: 'برگشتی',
  transferred: 'واگذار شده',
  cancelled: 'باطل شده',
  issued: 'صادر شده',
  delivered: 'تحویل داده شده',
};

export const isSettledStatus = (status: string | null) => status === 'paid' || status === 'received';

// The kinds a day marks, each with its colour: the dots in this order, and the top border by the
// first of its own order that the day has. "reminder" stands for any reminder of the day.
const DOT_ORDER: ReadonlyArray<readonly [string, string]> = [
  ['sale', '#1677ff'], ['purchase', '#722ed1'], ['cheque_received', '#52c41a'], ['cheque_issued', '#ff4d4f'],
  ['receivable', '#fa8c16'], ['payable', '#f5222d'], ['installment', '#faad14'], ['expense', '#eb2f96'],
  ['income', '#13c2c2'], ['reminder', '#1677ff'],
];

const BORDER_ORDER: ReadonlyArray<readonly [string, string]> = [
  ['payable', '#f5222d'], ['cheque_issued', '#ff4d4f'], ['receivable', '#fa8c16'], ['cheque_received', '#52c41a'],
  ['installment', '#faad14'], ['purchase', '#722ed1'], ['sale', '#1677ff'], ['expense', '#eb2f96'],
  ['income', '#13c2c2'], ['reminder', '#1677ff'],
];

function kindsOf(cell: DayCell): Set<string> {
  const kinds = new Set(cell.events.map((e) => e.event_type));
  if (cell.reminders.length) kinds.add('reminder');
  return kinds;
}

export function dayDots(cell: DayCell): string[] {
  const kinds = kindsOf(cell);
  return DOT_ORDER.filter(([kind]) => kinds.has(kind)).map(([, color]) => color);
}

// Manual debts do not colour the border: a day with only those keeps it transparent.
export function dayTopBorderColor(cell: DayCell): string {
  const kinds = kindsOf(cell);
  return BORDER_ORDER.find(([kind]) => kinds.has(kind))?.[1] ?? 'transparent';
}

export function sumAmounts(events: readonly FinancialEvent[]): number {
  return events.reduce((total, e) => total + numberOrZero(e.amount), 0);
}

export function dayTrade(events: readonly FinancialEvent[]): { sales: number; purchases: number } {
  return {
    sales: sumAmounts(events.filter((e) => e.event_type === 'sale')),
    purchases: sumAmounts(events.filter((e) => e.event_type === 'purchase')),
  };
}

export const CELL_TITLE_LENGTH = 18;

// A title as a day cell has room for it: its first 18 characters and "..." when it is longer.
export function cellTitle(title: string): string {
  const chars = Array.from(title);
  return chars.length > CELL_TITLE_LENGTH ? `${chars.slice(0, CELL_TITLE_LENGTH).join('')}...` : title;
}

// ---- the side panel's tabs ----

export type DayTab = 'payables' | 'cashflow' | 'reminders';

export const DAY_TABS: ReadonlyArray<{ key: DayTab; label: string; types?: readonly string[] }> = [
  { key: 'payables', label: 'بدهی‌ها', types: ['payable', 'manual_payable'] },
  { key: 'cashflow', label: 'هزینه و شارژ', types: ['income', 'expense'] },
  { key: 'reminders', label: 'یادآوری' },
];

export function tabEvents(tab: DayTab, events: readonly FinancialEvent[]): FinancialEvent[] {
  const types = DAY_TABS.find((t) => t.key === tab)?.types ?? [];
  return events.filter((e) => types.includes(e.event_type));
}

export function tabCount(tab: DayTab, reminders: readonly CalendarReminder[], events: readonly FinancialEvent[]): number {
  return tab === 'reminders' ? reminders.length : tabEvents(tab, events).length;
}

// The first tab with something for the day; a day with nothing opens on its reminders, where a new
// one is added.
export function firstTabWithEntries(reminders: readonly CalendarReminder[], events: readonly FinancialEvent[]): DayTab {
  return DAY_TABS.find((t) => tabCount(t.key, reminders, events) > 0)?.key ?? 'reminders';
}

// ---- the month's commitments ----

const OPEN_STATUSES = new Set(['pending', 'در انتظار', 'unpaid', 'partial']);

export type CommitmentKey = 'receive' | 'pay' | 'sales' | 'purchases';

const COMMITMENT_RULES: Readonly<Record<CommitmentKey, (e: FinancialEvent) => boolean>> = {
  receive: (e) =>
    ['cheque_received', 'installment', 'receivable', 'manual_receivable'].includes(e.event_type) ||
    (e.event_type === 'income' && OPEN_STATUSES.has(e.status ?? '')),
  pay: (e) =>
    ['cheque_issued', 'payable', 'manual_payable'].includes(e.event_type) ||
    (e.event_type === 'expense' && OPEN_STATUSES.has(e.status ?? '')),
  sales: (e) => e.event_type === 'sale',
  purchases: (e) => e.event_type === 'purchase',
};

export function commitmentEvents(key: CommitmentKey, events: readonly FinancialEvent[]): FinancialEvent[] {
  return events.filter(COMMITMENT_RULES[key]);
}
