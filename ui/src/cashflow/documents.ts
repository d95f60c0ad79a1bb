// Printable documents of the cashflow screen: the A5 payment voucher of one expense and the A4
// list report of the expenses or top-ups shown. Each is one complete right-to-left HTML text.
// Record text goes only into element content or double-quoted attributes, always escaped.

import { escapeHtml, getPrintLayout, pdfFileName, printDocument, printedDigits, printedText, PRINT_FONT_FAMILY } from '../kit/print';
import { EXPENSE_STATUS_LABELS, INCOME_STATUS_LABELS, formatMoney, labelIn, numberOrZero, paymentMethodCode, toPersianDigits } from '../kit/persian';
import { formatDateTime, formatJalaliDate } from '../kit/dates';
import type { CashflowKind, CashflowRecord, Category, Expense } from './cashflowStore';
import { sideOf } from './recordSide';
import type { ImprestPeriod } from '../imprest/imprestStore';
import { categoryPathLabel, childCategories } from './categories';

// ---- amounts in words ----

const UNITS = ['', 'یک', 'دو', 'سه', 'چهار', 'پنج', 'شش', 'هفت', 'هشت', 'نه'];
const TEENS = ['ده', 'یازده', 'دوازده', 'سیزده', 'چهارده', 'پانزده', 'شانزده', 'هفده', 'هجده', 'نوزده'];
const TENS = ['', '', 'بیست', 'سی', 'چهل', 'پنجاه', 'شصت', 'هفتاد', 'هشتاد', 'نود'];
const HUNDREDS = ['', 'صد', 'دویست', 'سیصد', 'چهارصد', 'پانصد', 'ششصد', 'هفتصد', 'هشتصد', 'نهصد'];
const SCALES = ['', ' هزار', ' میلیون', ' میلیارد', ' هزار میلیارد'];
const AND = ' و ';

function groupWords(n: number): string {
  const words: string[] = [];
  const h = Math.floor(n / 100);
  const rest = n % 100;
  if (h) words.push(HUNDREDS[h]);
  if (rest >= 10 && rest <= 19) words.push(TEENS[rest - 10]);
  else {
    if (Math.floor(rest / 10)) words.push(TENS[Math.floor(rest / 10)]);
    if (rest % 10) words.push(UNITS[rest % 10]);
  }
  return words.join(AND);
}

export function numberToPersianWords(value: unknown): string {
  const n = typeof value === 'number' ? value : Number(value);
  if (!Number.isFinite(n)) return 'صفر';
  const negative = n < 0;
  // Whole part as digits, so that amounts beyond 2^53 are still cut into exact groups.
  let digits = BigInt(Math.trunc(Math.abs(n))).toString();
  if (digits === '0') return 'صفر';
  const groups: number[] = [];
  while (digits.length) {
    groups.push(Number(digits.slice(-3)));
    digits = digits.slice(0, -3);
  }
  const parts: string[] = [];
  groups.forEach((g, i) => {
    if (g) parts.unshift(groupWords(g) + (SCALES[i] ?? ''));
  });
  return (negative ? 'منفی ' : '') + parts.join(AND);
}

// ---- shared pieces ----

const VOUCHER_METHODS: Record<string, string> = {
  cash: 'نقدی', card: 'کارت به کارت', transfer: 'واریز بانکی', cheque: 'چک', other: 'سایر',
};
const REPORT_METHODS: Record<string, string> = { ...VOUCHER_METHODS, cash: 'نقد' };
const EXPENSE_STATUSES: Record<string, string> = Object.fromEntries(EXPENSE_STATUS_LABELS);
const INCOME_STATUSES: Record<string, string> = Object.fromEntries(INCOME_STATUS_LABELS);

export const voucherMethodLabel = (code: unknown) => labelIn(VOUCHER_METHODS, paymentMethodCode(code));
export const reportMethodLabel = (code: unknown) => labelIn(REPORT_METHODS, paymentMethodCode(code));
export const reportStatusLabel = (kind: CashflowKind, code: unknown) =>
  labelIn(kind === 'income' ? INCOME_STATUSES : EXPENSE_STATUSES, code);

const isBlank = (v: unknown) => v === null || v === undefined || String(v).trim() === '';
const cell = printedText;
const digitsCell = printedDigits;

// A record's amount: its total, else its amount.
export const amountOf = (row: { total_amount?: unknown; amount?: unknown }) => numberOrZero(row.total_amount ?? row.amount ?? 0);

const money = (value: number, precision: number) => escapeHtml(formatMoney(value, { currencyLabel: '', precision }));

const printDateLine = () =>
  `<div class="print-date">تاریخ چاپ: ${escapeHtml(formatDateTime(new Date()))}</div>`;

const documentShell = (layoutKey: 'a5_portrait' | 'a4_portrait', title: string, style: string, body: string) =>
  printDocument(getPrintLayout(layoutKey), title, style, body);

// ---- payment voucher ----

export interface VoucherOptions {
  expense: Expense;
  categoryLabel?: string;
  periodTitle?: string;
  storeName?: string;
  currencyLabel?: string;
  currencyPrecision?: number;
}

const DOTS = '<span class="fill"></span>';

export function ExpensePaymentVoucher({
  expense,
  categoryLabel = '',
  periodTitle = '',
  storeName = '',
  currencyLabel = 'تومان',
  currencyPrecision = 0,
}: VoucherOptions): string {
  const amount = amountOf(expense);
  const precision = currencyPrecision === 2 ? 2 : 0;
  const orDots = (v: unknown) => (isBlank(v) ? DOTS : escapeHtml(v));
  const orDotsDigits = (v: unknown) => (isBlank(v) ? DOTS : escapeHtml(toPersianDigits(v)));
  const rows: Array<[string, string]> = [
    ['دریافت‌کننده وجه', orDots(expense.supplier_name)],
    [`مبلغ (${escapeHtml(currencyLabel)})`, `<span class="amount">${money(amount, precision)}</span>`],
    ['مبلغ به حروف', `${escapeHtml(numberToPersianWords(amount))} <span class="currency">${escapeHtml(currencyLabel)}</span>`],
    ['بابت (سرفصل)', cell(categoryLabel || expense.category_name)],
    ['شرح', cell(expense.description)],
    ['شماره فاکتور', orDotsDigits(expense.receipt_number)],
    ['روش پرداخت', cell(voucherMethodLabel(expense.payment_method))],
    ['شماره پیگیری', orDotsDigits(expense.reference_number)],
    ['دوره تنخواه', cell(periodTitle)],
  ];
  const style = `
@page { size: A5 portrait; margin: 8mm; }
* { box-sizing: border-box; }
/* A long text without blanks breaks anywhere rather than widening the A5 sheet. */
body { margin: 0; padding: 10mm 9mm; font-family: ${PRINT_FONT_FAMILY}; font-size: 10.5px; color: #1f1f1f; overflow-wrap: anywhere; }
@media print { body { padding: 2mm; } }
.store { text-align: center; font-size: 12px; font-weight: 600; }
h1 { text-align: center; font-size: 15px; font-weight: 700; margin: 4px 0 10px; }
.meta { display: flex; justify-content: space-between; gap: 12px; color: #595959; margin-bottom: 8px; }
.meta span { white-space: nowrap; }
table { width: 100%; border-collapse: collapse; table-layout: fixed; }
th, td { border: 1px solid #bfbfbf; padding: 5px 7px; vertical-align: middle; }
th { width: 30%; background: #f5f5f5; text-align: right; white-space: nowrap; font-weight: 600; }
.amount { direction: ltr; unicode-bidi: embed; display: inline-block; font-weight: 700; font-size: 13px; }
.currency { font-weight: 600; }
.fill { display: inline-block; min-width: 90px; height: 12px; border-bottom: 1px dotted #595959; }
.notes { border: 1px solid #bfbfbf; min-height: 34px; margin-top: 10px; padding: 5px 7px; }
.notes .label { color: #8c8c8c; }
.signs { display: flex; justify-content: space-between; gap: 24px; margin-top: 22px; }
.sign { flex: 1; text-align: center; }
.sign .line { margin-top: 40px; border-bottom: 1px dotted #595959; }
.sign .caption { margin-top: 4px; }
.print-date { margin-top: 14px; text-align: center; font-size: 9px; color: #8c8c8c; }`;
  const body = `${storeName ? `<div class="store">${escapeHtml(storeName)}</div>` : ''}
<h1>سند پرداخت وجه</h1>
<div class="meta"><span>شماره سند: ${digitsCell(expense.expense_number)}</span><span>تاریخ: ${cell(formatJalaliDate(expense.expense_date))}</span></div>
<table>
<tbody>
${rows.map(([h, v]) => `<tr><th>${h}</th><td>${v}</td></tr>`).join('\n')}
</tbody>
</table>
<div class="notes"><span class="label">توضیحات:</span> ${isBlank(expense.notes) ? '' : escapeHtml(expense.notes)}</div>
<div class="signs">
<div class="sign"><div class="line"></div><div class="caption">امضای پرداخت‌کننده (تنخواه‌گردان)</div></div>
<div class="sign"><div class="line"></div><div class="caption">امضای دریافت‌کننده وجه</div></div>
</div>
${printDateLine()}`;
  return documentShell('a5_portrait', `سند پرداخت ${expense.expense_number ?? ''}`, style, body);
}

// ---- list report ----

export interface ReportFilters {
  dateFrom: string | null;
  dateTo: string | null;
  categoryId: number | 'all';
  paymentMethod: string;
  paymentStatus: string;
  searchText: string;
}

export interface ListReportOptions {
  kind: CashflowKind;
  rows: CashflowRecord[];
  categories: Category[];
  periods: ReadonlyArray<Pick<ImprestPeriod, 'id' | 'title'>>;
  filters: ReportFilters;
  storeName?: string;
  currencyLabel?: string;
  currencyPrecision?: number;
}

function dateRangeText(from: string | null, to: string | null): string {
  const f = from ? formatJalaliDate(from) : '';
  const t = to ? formatJalaliDate(to) : '';
  if (from && to) return `از ${f} تا ${t}`;
  if (from) return `از ${f}`;
  if (to) return `تا ${t}`;
  return 'همهٔ تاریخ‌ها';
}

export function CashflowListReport({
  kind,
  rows,
  categories,
  periods,
  filters,
  storeName = '',
  currencyLabel = 'تومان',
  currencyPrecision = 0,
}: ListReportOptions): string {
  const precision = currencyPrecision === 2 ? 2 : 0;
  const income = kind === 'income';
  const title = income ? 'گزارش شارژ تنخواه' : 'گزارش هزینه‌ها';

  const chips: Array<[string, string]> = [['بازه تاریخ', dateRangeText(filters.dateFrom, filters.dateTo)]];
  if (filters.categoryId !== 'all') {
    const isRootWithChildren =
      categories.some((c) => c.id === filters.categoryId && (c.parent_id === null || c.parent_id === undefined)) &&
      childCategories(categories, filters.categoryId).length > 0;
    chips.push(['سرفصل', categoryPathLabel(categories, filters.categoryId) + (isRootWithChildren ? ' (با همهٔ زیرسرفصل‌ها)' : '')]);
  }
  if (filters.paymentMethod !== 'all') chips.push(['روش پرداخت', reportMethodLabel(filters.paymentMethod)]);
  if (filters.paymentStatus !== 'all') chips.push(['وضعیت', reportStatusLabel(kind, filters.paymentStatus)]);
  if (filters.searchText) chips.push(['جستجو', filters.searchText]);

  const total = rows.reduce((sum, r) => sum + amountOf(r), 0);
  const periodTitle = (id: unknown) => {
    if (id === null || id === undefined) return '';
    const p = periods.find((x) => x.id === id);
    return p && p.title !== null && p.title !== undefined ? String(p.title) : '';
  };

  const body = rows.length
    ? rows
        .map((e, i) => {
          const { number, date, partyName: party } = sideOf(e);
          const category = categoryPathLabel(categories, e.category_id, String(e.category_name ?? ''));
          return `<tr>
<td>${escapeHtml(toPersianDigits(i + 1))}</td>
<td class="number">${digitsCell(number)}</td>
<td>${cell(formatJalaliDate(date))}</td>
<td class="text">${cell(category)}</td>
<td class="text">${cell(e.description)}</td>
<td>${cell(party)}</td>
<td>${cell(reportMethodLabel(e.payment_method))}</td>
<td>${cell(reportStatusLabel(kind, e.payment_status))}</td>
<td>${cell(periodTitle(e.imprest_period_id))}</td>
<td class="amount">${money(amountOf(e), precision)}</td>
</tr>`;
        })
        .join('\n')
    : '<tr><td colspan="10" class="empty">با این فیلترها سندی یافت نشد.</td></tr>';

  const style = `
@page { size: A4 portrait; margin: 10mm; }
* { box-sizing: border-box; }
body { margin: 0; padding: 10mm; font-family: ${PRINT_FONT_FAMILY}; font-size: 10px; color: #262626; }
@media print { body { padding: 2mm; } }
.store { text-align: center; font-size: 12px; font-weight: 600; }
h1 { text-align: center; font-size: 16px; font-weight: 700; margin: 4px 0 10px; }
.chips { display: flex; flex-wrap: wrap; gap: 6px; margin-bottom: 8px; }
.chip { border: 1px solid #d9d9d9; border-radius: 4px; padding: 3px 8px; }
.chip .label { color: #8c8c8c; margin-left: 4px; }
.chip .value { font-weight: 700; }
.summary-box { display: flex; gap: 10px; margin-bottom: 10px; }
.summary-box .box { flex: 1; border: 1px solid #d9d9d9; border-radius: 4px; padding: 6px 10px; }
.summary-box .label { color: #8c8c8c; }
.summary-box .value { font-weight: 700; font-size: 13px; }
table.ledger { width: 100%; border-collapse: collapse; }
table.ledger thead { display: table-header-group; }
table.ledger tr { page-break-inside: avoid; break-inside: avoid; }
table.ledger th, table.ledger td { border: 1px solid #d9d9d9; padding: 4px 5px; text-align: center; }
table.ledger th { background: #fafafa; font-weight: 600; }
table.ledger td.text { text-align: right; max-width: 150px; }
table.ledger td.amount { direction: ltr; white-space: nowrap; font-weight: 600; }
table.ledger td.number { white-space: nowrap; }
table.ledger td.empty { color: #8c8c8c; padding: 12px; }
table.ledger tfoot td { font-weight: 700; background: #fafafa; }
.print-date { margin-top: 12px; text-align: center; font-size: 9px; color: #8c8c8c; }`;

  const html = `<div class="report-top">
${storeName ? `<div class="store">${escapeHtml(storeName)}</div>` : ''}
<h1>${title}</h1>
<div class="chips">${chips.map(([l, v]) => `<span class="chip"><span class="label">${l}</span><span class="value">${escapeHtml(v)}</span></span>`).join('')}</div>
</div>
<div class="summary-box">
<div class="box"><div class="label">تعداد اسناد</div><div class="value">${escapeHtml(toPersianDigits(rows.length))}</div></div>
<div class="box"><div class="label">جمع کل (${escapeHtml(currencyLabel)})</div><div class="value">${money(total, precision)}</div></div>
</div>
<table class="ledger">
<thead><tr><th>ردیف</th><th>شماره</th><th>تاریخ</th><th>سرفصل</th><th>شرح</th><th>${income ? 'پرداخت‌کننده' : 'دریافت‌کننده'}</th><th>روش</th><th>وضعیت</th><th>دوره تنخواه</th><th>مبلغ</th></tr></thead>
<tbody>
${body}
</tbody>
<tfoot><tr><td colspan="9">جمع کل</td><td class="amount">${money(total, precision)}</td></tr></tfoot>
</table>
<div class="report-footer">${printDateLine()}</div>`;
  return documentShell('a4_portrait', title, style, html);
}

// ---- file names ----

export function voucherFileName(expenseNumber: unknown): string {
  const raw = expenseNumber === null || expenseNumber === undefined || expenseNumber === '' ? 'expense-voucher' : String(expenseNumber);
  return pdfFileName(raw, 'expense-voucher');
}

export function reportFileName(kind: CashflowKind, now: Date = new Date()): string {
  return `${kind === 'income' ? 'incomes' : 'expenses'}-report-${now.toISOString().slice(0, 10)}.pdf`;
}
