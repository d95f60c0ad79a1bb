// The figures of a contact's statement as the ledger screen, its export and its printed reports
// show them: what each row moves, its labels, the running balance over the whole account, the
// filters, the summary cards and the six-month trend. Pure functions of the rows and a clock.

import type { ContactTransaction } from './contactLedgerStore';
import { JALALI_MONTHS, formatDatePattern, formatJalaliDate, jalaliPartsOf, readDate } from '../shell/dates';
import { fieldsMatch, labelIn, toPersianDigits } from '../shell/persian';

const finite = (value: unknown): number | null => {
  if (value === null || value === undefined || value === '') return null;
  const n = typeof value === 'number' ? value : Number(value);
  return Number.isFinite(n) ? n : null;
};

export const isCancelled = (row: Pick<ContactTransaction, 'status'>) => String(row.status ?? '').includes('cancelled');

// What a row moves in the running balance, the monthly figures and the payments card: what the
// net balance counts of it. A manual payment moves by what it put on invoices (its allocations,
// which are then no rows of their own) and what is still open of it; nothing once cancelled.
export function ledgerAmount(row: ContactTransaction): number {
  if (row.source !== 'manual') return finite(row.amount) ?? 0;
  if (isCancelled(row)) return 0;
  const allocated = (row.allocations ?? []).reduce((sum, a) => sum + (finite(a.amount) ?? 0), 0);
  const remaining = finite(row.remaining_amount);
  const open = remaining === null ? finite(row.amount) ?? 0 : remaining;
  return allocated + Math.max(0, open);
}

// What the debit and credit columns show: a manual payment's whole amount, unless cancelled.
export function displayAmount(row: ContactTransaction): number {
  if (row.source === 'manual') return isCancelled(row) ? 0 : finite(row.amount) ?? 0;
  return ledgerAmount(row);
}

export interface TypeTag {
  label: string;
  color: string;
}

export function typeTag(row: Pick<ContactTransaction, 'source' | 'manual_payment_type'>): TypeTag {
  if (row.source === 'manual' && row.manual_payment_type === 'pay_to_customer') return { label: 'پرداخت به طرف‌حساب', color: '#13c2c2' };
  if (row.source === 'manual_debt') return { label: 'سند بدهی', color: '#eb2f96' };
  return { label: 'عملیات دستی', color: '#fa8c16' };
}

export const typeLabel = (row: Pick<ContactTransaction, 'source' | 'manual_payment_type'>) => typeTag(row).label;

export const STATUS_LABELS: Readonly<Record<string, string>> = {
  paid: 'تسویه',
  unpaid: 'پرداخت‌نشده',
  partial: 'ناتمام',
  completed: 'تکمیل',
  pending: 'در انتظار',
  active: 'فعال',
  settled: 'تسویه‌شده',
  cancelled: 'لغو شده',
  overdue: 'معوق',
  received: 'دریافت‌شده',
};

// A status labelled from a table. The back end writes the open remainder behind some statuses
// ("active (مانده: 250000)"): the part before the "(" is labelled and the remark kept behind it.
// A status the table does not name shows as stored; none shows as empty.
export function labelledStatus(status: string | null | undefined, labels: Readonly<Record<string, string>>): string {
  const text = String(status ?? '');
  if (!text) return '';
  const cut = text.indexOf('(');
  if (cut < 0) return labelIn(labels, text.trim());
  return `${labelIn(labels, text.slice(0, cut).trim())} ${text.slice(cut)}`;
}

export const statusLabel = (status: string | null | undefined) => labelledStatus(status, STATUS_LABELS);

// ---- running balance ----

export interface LedgerLine {
  row: ContactTransaction;
  balance: number;
}

const byText = (a: string, b: string) => (a < b ? -1 : a > b ? 1 : 0);

// Every row oldest first (by date text, then row key), each with the balance after itself: debit
// rows add what they move, credit rows take it away, neutral rows leave it.
export function withRunningBalance(rows: readonly ContactTransaction[]): LedgerLine[] {
  const sorted = [...rows].sort(
    (a, b) => byText(String(a.transaction_date ?? ''), String(b.transaction_date ?? '')) || byText(String(a.row_key), String(b.row_key)),
  );
  let balance = 0;
  return sorted.map((row) => {
    if (row.flow === 'debit') balance += ledgerAmount(row);
    else if (row.flow === 'credit') balance -= ledgerAmount(row);
    return { row, balance };
  });
}

export const finalBalance = (lines: readonly LedgerLine[]) => (lines.length ? lines[lines.length - 1].balance : 0);

// The sums of what the debit and the credit rows move.
export function flowTotals(lines: readonly LedgerLine[], amountOf: (row: ContactTransaction) => number = ledgerAmount) {
  let debit = 0;
  let credit = 0;
  for (const { row } of lines) {
    if (row.flow === 'debit') debit += amountOf(row);
    else if (row.flow === 'credit') credit += amountOf(row);
  }
  return { debit, credit };
}

// ---- filters ----

export type Period = 'all' | 'month' | 'three_months' | 'six_months' | 'year';

export const PERIOD_OPTIONS: ReadonlyArray<{ value: Period; label: string }> = [
  { value: 'all', label: 'همه' },
  { value: 'month', label: 'این ماه' },
  { value: 'three_months', label: '۳ ماه اخیر' },
  { value: 'six_months', label: '۶ ماه اخیر' },
  { value: 'year', label: 'امسال' },
];

// The first day a period keeps, as "YYYY-MM-DD" on this computer's calendar; null keeps all.
export function periodStart(period: Period, now: Date = new Date()): string | null {
  const monthsBack = { month: 0, three_months: 2, six_months: 5 } as const;
  if (period === 'all') return null;
  const start = period === 'year' ? new Date(now.getFullYear(), 0, 1) : new Date(now.getFullYear(), now.getMonth() - monthsBack[period], 1);
  return formatDatePattern(start, 'YYYY-MM-DD');
}

export type Tab = 'all' | 'payments' | 'debts';

export const inTab = (row: ContactTransaction, tab: Tab) =>
  tab === 'all' || (tab === 'payments' ? row.source === 'manual' : row.source === 'manual_debt');

export function tabCounts(rows: readonly ContactTransaction[]): Record<Tab, number> {
  return {
    all: rows.length,
    payments: rows.filter((r) => inTab(r, 'payments')).length,
    debts: rows.filter((r) => inTab(r, 'debts')).length,
  };
}

export function matchesSearch(row: ContactTransaction, text: string): boolean {
  const query = text.trim().toLowerCase();
  if (!query) return true;
  return fieldsMatch(
    [String(row.title ?? '').toLowerCase(), typeLabel(row), row.transaction_date, formatJalaliDate(row.transaction_date), String(row.amount ?? '')],
    query,
  );
}

export interface LedgerFilter {
  period: Period;
  tab: Tab;
  search: string;
}

// The lines that stay under the period, the tab and the search, in that order; each keeps the
// balance it has within the whole account.
export function filterLines(lines: readonly LedgerLine[], filter: LedgerFilter, now: Date = new Date()): LedgerLine[] {
  const start = periodStart(filter.period, now);
  return lines.filter(
    ({ row }) => (start === null || String(row.transaction_date ?? '') >= start) && inTab(row, filter.tab) && matchesSearch(row, filter.search),
  );
}

// ---- balances in words ----

export function balancePhrase(netBalance: number): string {
  if (netBalance > 0) return 'طرف‌حساب به شما بدهکار است';
  if (netBalance < 0) return 'شما به طرف‌حساب بدهکارید';
  return 'حساب تسویه است';
}

// ---- summary cards ----

// The sum and count of the credit rows, what the contact was paid or credited.
export function paymentsCard(rows: readonly ContactTransaction[]): { total: number; count: number } | null {
  const credit = rows.filter((r) => r.flow === 'credit');
  if (credit.length === 0) return null;
  return { total: credit.reduce((sum, r) => sum + ledgerAmount(r), 0), count: credit.length };
}

// The newest row's date and the whole days from that date's midnight (UTC) to now.
export function lastTransaction(rows: readonly ContactTransaction[], now: Date = new Date()): { date: string; days: number } | null {
  let latest: string | null = null;
  for (const r of rows) {
    const d = String(r.transaction_date ?? '');
    if (latest === null || d > latest) latest = d;
  }
  if (latest === null) return null;
  const m = /^(\d{4})-(\d{2})-(\d{2})/.exec(latest);
  const midnight = m ? Date.UTC(Number(m[1]), Number(m[2]) - 1, Number(m[3])) : NaN;
  const days = Number.isFinite(midnight) ? Math.max(0, Math.floor((now.getTime() - midnight) / 86400000)) : 0;
  return { date: latest, days };
}

export const daysAgoText = (days: number) => (days === 0 ? 'امروز' : `${toPersianDigits(days)} روز پیش`);

// ---- months ----

export interface MonthFigures {
  year: number;
  month: number;
  label: string;
  count: number;
  debit: number;
  credit: number;
  // The running balance after the month's last row (the monthly report's closing balance).
  balance: number;
}

export const jalaliMonthLabel = (year: number, month: number) => `${JALALI_MONTHS[month - 1]} ${toPersianDigits(year)}`;

function jalaliMonthOf(date: string): { year: number; month: number } | null {
  const d = readDate(date);
  if (!d) return null;
  const j = jalaliPartsOf(d);
  return Number.isFinite(j.year) && j.month >= 1 && j.month <= 12 ? { year: j.year, month: j.month } : null;
}

const monthKey = (y: number, m: number) => y * 100 + m;

// The lines grouped by Jalali month, oldest month first: their count, what the debit and the credit
// rows moved, and the balance after the month. Lines whose date gives no month are left out.
export function monthlyFigures(lines: readonly LedgerLine[], includeNeutral = true): MonthFigures[] {
  const months = new Map<number, MonthFigures>();
  for (const { row, balance } of lines) {
    if (!includeNeutral && row.flow !== 'debit' && row.flow !== 'credit') continue;
    const jm = jalaliMonthOf(String(row.transaction_date ?? ''));
    if (!jm) continue;
    const key = monthKey(jm.year, jm.month);
    const m = months.get(key) ?? { ...jm, label: jalaliMonthLabel(jm.year, jm.month), count: 0, debit: 0, credit: 0, balance: 0 };
    m.count += 1;
    if (row.flow === 'debit') m.debit += ledgerAmount(row);
    else if (row.flow === 'credit') m.credit += ledgerAmount(row);
    m.balance = balance;
    months.set(key, m);
  }
  return [...months.entries()].sort((a, b) => a[0] - b[0]).map(([, m]) => m);
}

export interface ChartPoint {
  label: string;
  debit: number;
  credit: number;
  x: number;
  debitY: number;
  creditY: number;
}

// The last six Jalali months of debit and credit movement, the current month always among them,
// placed in a 100 × 100 box: x across the months, y down from the largest value shown.
export function sixMonthTrend(rows: readonly ContactTransaction[], now: Date = new Date()): ChartPoint[] {
  const months = monthlyFigures(rows.map((row) => ({ row, balance: 0 })), false);
  const today = jalaliPartsOf(now);
  if (!months.some((m) => m.year === today.year && m.month === today.month)) {
    months.push({ year: today.year, month: today.month, label: jalaliMonthLabel(today.year, today.month), count: 0, debit: 0, credit: 0, balance: 0 });
    months.sort((a, b) => monthKey(a.year, a.month) - monthKey(b.year, b.month));
  }
  const shown = months.slice(-6);
  const largest = Math.max(1, ...shown.map((m) => Math.max(m.debit, m.credit)));
  const y = (v: number) => 96 - (88 * Math.max(0, v)) / largest;
  return shown.map((m, i) => ({
    label: m.label,
    debit: m.debit,
    credit: m.credit,
    x: shown.length === 1 ? 50 : 2 + (96 * i) / (shown.length - 1),
    debitY: y(m.debit),
    creditY: y(m.credit),
  }));
}

// ---- one payment over several rows ----

// For every manual payment id that more than one row carries: how many rows and the sum of their
// amounts. The credit a payment to the contact left is a row of the other type under the payment's
// id; its amount is already inside the payment's own, so it is not added again.
export function splitPayments(rows: readonly ContactTransaction[]): Map<number, { count: number; total: number }> {
  const members = new Map<number, ContactTransaction[]>();
  for (const r of rows) {
    if (r.manual_payment_id === null || r.manual_payment_id === undefined) continue;
    const list = members.get(r.manual_payment_id) ?? [];
    list.push(r);
    members.set(r.manual_payment_id, list);
  }
  const groups = new Map<number, { count: number; total: number }>();
  for (const [id, list] of members) {
    if (list.length < 2) continue;
    const own = list.find((r) => r.row_key === `manual-${id}`);
    const isCredit = (r: ContactTransaction) =>
      own?.manual_payment_type === 'pay_to_customer' && r.manual_payment_type === 'receive_from_customer';
    const counted = list.filter((r) => !isCredit(r));
    groups.set(id, { count: list.length, total: counted.reduce((sum, r) => sum + (finite(r.amount) ?? 0), 0) });
  }
  return groups;
}

// The bold reference of a row's description: the payment or the debt it stands for.
export function rowReference(row: ContactTransaction): string {
  if (row.source === 'manual') return `پرداخت #${row.manual_payment_id ?? ''}`;
  if (row.source === 'manual_debt') return row.manual_debt_id !== null && row.manual_debt_id !== undefined ? `سند #${row.manual_debt_id}` : 'سند';
  return '';
}

// ---- the contact ----

export { contactAddressLine } from '../contacts/contactFields';
