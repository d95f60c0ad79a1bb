// The figures of a contact's statement as the ledger screen, its export and its printed reports
// show them: what each row moves, its labels, the running balance over the whole account, the
// filters, the summary cards and the six-month trend. Pure functions of the rows and a clock.

import type { ContactTransaction } from '../contract/commands';
import { JALALI_MONTHS, formatDatePattern, formatJalaliDate, jalaliPartsOf, readDate } from '../kit/dates';
import { fieldsMatch, formatMoney, formatNumber, labelIn, toPersianDigits } from '../kit/persian';

const finite = (value: unknown): number | null => {
  if (value === null || value === undefined || value === '') return null;
  const n = typeof value === 'number' ? value : Number(value);
  return Number.isFinite(n) ? n : null;
};

export const isCancelled = (row: Pick<ContactTransaction, 'status'>) => String(row.status ?? '').includes('cancelled');

// The automatic credit a payment to the contact left: a manual row of the payment's id that is not
// the payment's own row.
export const isAutoCredit = (row: Pick<ContactTransaction, 'source' | 'row_key' | 'manual_payment_id' | 'manual_payment_type'>) =>
  row.source === 'manual' && row.manual_payment_type !== 'pay_to_customer' && row.manual_payment_id !== null &&
  row.manual_payment_id !== undefined && row.row_key !== `manual-${row.manual_payment_id}`;

// A credit whose amount is inside the line of the payment that left it: its own line shows no
// amount anywhere, so nothing reads as paid twice.
export const isInsideItsPayment = (row: ContactTransaction) => row.flow === 'neutral' && isAutoCredit(row);

// What a row moves in the running balance and shows in its debit or credit column, the one figure
// that the columns' totals, the monthly figures and the printed statements add up, as the net
// balance counts it. A manual payment moves by what it put on invoices (its allocations, which are
// then no rows of their own), what is still open of it and what the book recorded of it besides
// (paid_amount: what a payment took back of receipts and paid of debts and the credit it left;
// what payments took of a receipt); nothing once cancelled. So a payment moves the balance by all
// it did, and the debts and receipts it settled keep what they were.
export function ledgerAmount(row: ContactTransaction): number {
  if (row.source !== 'manual') return finite(row.amount) ?? 0;
  if (isCancelled(row)) return 0;
  const allocated = (row.allocations ?? []).reduce((sum, a) => sum + (finite(a.amount) ?? 0), 0);
  const remaining = finite(row.remaining_amount);
  const open = remaining === null ? finite(row.amount) ?? 0 : remaining;
  return allocated + Math.max(0, open) + (finite(row.paid_amount) ?? 0);
}

export interface TypeTag {
  label: string;
  color: string;
}

type TypedRow = Pick<ContactTransaction, 'source' | 'manual_payment_type' | 'row_key' | 'manual_payment_id'>;

export function typeTag(row: TypedRow): TypeTag {
  if (row.source === 'manual' && row.manual_payment_type === 'pay_to_customer') return { label: 'پرداخت به طرف‌حساب', color: '#13c2c2' };
  if (isAutoCredit(row)) return { label: 'اعتبار مازاد', color: '#722ed1' };
  if (row.source === 'manual_debt') return { label: 'سند بدهی', color: '#eb2f96' };
  return { label: 'عملیات دستی', color: '#fa8c16' };
}

export const typeLabel = (row: TypedRow) => typeTag(row).label;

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
// ("active (مانده: 250000)"): the part before the "(" is labelled and the remark kept behind it,
// the remainder grouped by thousands in Persian digits ("(مانده: ۲۵۰٬۰۰۰)"). A status the table
// does not name shows as stored; none shows as empty.
export function labelledStatus(status: string | null | undefined, labels: Readonly<Record<string, string>>): string {
  const text = String(status ?? '');
  if (!text) return '';
  const cut = text.indexOf('(');
  if (cut < 0) return labelIn(labels, text.trim());
  const remark = text.slice(cut).replace(/(مانده: )(-?\d+)/g, (_, label, digits) => label + formatNumber(Number(digits), 0));
  return `${labelIn(labels, text.slice(0, cut).trim())} ${remark}`;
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

// The Jalali date is looked for as the ledger shows it ("۱۴۰۵/۰۹/۲۰") and as a clerk types it,
// without the zeros of its month and day ("۱۴۰۵/۹/۲۰").
export function matchesSearch(row: ContactTransaction, text: string): boolean {
  const query = text.trim().toLowerCase();
  if (!query) return true;
  return fieldsMatch(
    [
      String(row.title ?? '').toLowerCase(), typeLabel(row), row.transaction_date, formatJalaliDate(row.transaction_date),
      formatJalaliDate(row.transaction_date, 'jYYYY/jM/jD'), String(row.amount ?? ''),
    ],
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

// A payment made to the contact: a payment to the contact that is not cancelled, an invoice
// payment of ours (on the debit side) and a cheque paid out to it; the ledger's total_paid.
export const isPaymentToContact = (row: ContactTransaction) =>
  row.source === 'manual'
    ? row.manual_payment_type === 'pay_to_customer' && !isCancelled(row)
    : (row.source === 'document_payment' || row.source === 'cheque_issued') && row.flow === 'debit';

// The sum and count of the payments made to the contact, by what each paid; none when there are none.
export function paymentsCard(rows: readonly ContactTransaction[]): { total: number; count: number } | null {
  const payments = rows.filter(isPaymentToContact);
  if (payments.length === 0) return null;
  return { total: payments.reduce((sum, r) => sum + (finite(r.amount) ?? 0), 0), count: payments.length };
}

// What a payment's line holds besides its title: the invoices it paid and the credit still open of
// it (or, on a credit's own line, of the credit), as "فاکتور 17: ۲۰۰ · اعتبار مازاد: ۳۰۰"; empty
// for other rows.
export function lineDetails(row: ContactTransaction, precision = 0): string {
  if (row.source !== 'manual' || isCancelled(row)) return '';
  const money = (n: unknown) => formatMoney(n, { currencyLabel: '', precision });
  const parts = (row.allocations ?? []).map((a) => `فاکتور ${a.invoice_number ?? a.document_id}: ${money(a.amount)}`);
  const credit = finite(row.credit_portion);
  if (credit !== null && credit > 0 && (row.manual_payment_type === 'pay_to_customer' || isAutoCredit(row)))
    parts.push(`اعتبار مازاد: ${money(credit)}`);
  return parts.join(' · ');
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
