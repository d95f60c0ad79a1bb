// The printed statements of one contact: the full report (every row with its method and status),
// the compact one (no cancelled rows, a reference per row) and the summary (by month and by type).
// Each is one HTML page on A4 built from the contact, its ledger summary and all its rows, whatever
// the screen filters. Every text that comes from the book is escaped as it is put in, and the
// finished page is passed through DOMPurify before anything shows it.

import DOMPurify from 'dompurify';
import type { ContactLedgerSummary, ContactTransaction } from '../contract/commands';
import type { ContactRow } from '../contacts/contactsStore';
import { formatDateTime, formatJalaliDate, todayJalali } from '../kit/dates';
import { formatMoney, labelIn, toPersianDigits, type MoneyFormat } from '../kit/persian';
import { PRINT_FONT_FAMILY, escapeHtml, fileSafe, printDocument, printLayouts } from '../kit/print';
import {
  STATUS_LABELS, contactAddressLine, finalBalance, flowTotals, isInsideItsPayment, labelledStatus, ledgerAmount, lineDetails,
  monthlyFigures, rowReference, typeLabel, withRunningBalance, type LedgerLine,
} from './ledgerFigures';

export type ReportKey = 'full' | 'compact' | 'summary';
export type Orientation = 'landscape' | 'portrait';

export const REPORTS: ReadonlyArray<{ key: ReportKey; label: string; title: string; orientation: Orientation }> = [
  { key: 'full', label: 'گزارش کامل', title: 'گزارش حساب طرف‌حساب', orientation: 'landscape' },
  { key: 'compact', label: 'گزارش خلاصه', title: 'گزارش نیمه‌خلاصه حساب طرف‌حساب', orientation: 'landscape' },
  { key: 'summary', label: 'گزارش تجمعی', title: 'گزارش خلاصه حساب طرف‌حساب', orientation: 'portrait' },
];

export const reportOf = (key: ReportKey) => REPORTS.find((r) => r.key === key) ?? REPORTS[0];

export const previewTitle = (key: ReportKey) => `پیش‌نمایش ${reportOf(key).label} حساب طرف‌حساب`;

export const reportFileName = (key: ReportKey, contactName: string | null | undefined, contactId: number) =>
  `contact-ledger-${key}-${fileSafe(String(contactName ?? '')).trim() || contactId}.pdf`;

export interface StatementInput {
  contact: ContactRow | null;
  contactId: number;
  summary: ContactLedgerSummary | null;
  rows: readonly ContactTransaction[];
  format: MoneyFormat;
  now?: Date;
}

// The labels of the printed statuses: the screen's and those of cheques.
const PRINTED_STATUS_LABELS: Readonly<Record<string, string>> = {
  ...STATUS_LABELS,
  cashed: 'نقد شده',
  bounced: 'برگشتی',
  transferred: 'واگذار شده',
  issued: 'صادر شده',
  delivered: 'تحویل داده شده',
};

const PRINTED_METHOD_LABELS: Readonly<Record<string, string>> = { cash: 'نقد', card: 'کارت به کارت', transfer: 'واریز بانکی', other: 'سایر' };

// A status such as "active (مانده: 250000)": its known part labelled, the remark kept behind it.
export const printedStatus = (status: string | null | undefined) => labelledStatus(status, PRINTED_STATUS_LABELS);

const RED = '#cf1322';
const GREEN = '#389e0d';
const AMBER = '#d48806';

const badgeOf = (balance: number) => (balance > 0 ? 'طرف‌حساب بدهکار' : balance < 0 ? 'طرف‌حساب طلبکار' : 'تسویه');

// Figures, dates and labels of ours print with Persian digits; texts of the book (names, titles,
// addresses) print as they were typed. Both are escaped.
const t = (value: unknown) => escapeHtml(toPersianDigits(value));
const typed = (value: unknown) => escapeHtml(value);

interface Figures {
  money: (n: number) => string;
  amount: (n: number) => string;
  currency: string;
  precision: number;
}

function figuresOf(format: MoneyFormat): Figures {
  return {
    money: (n) => formatMoney(n, format),
    amount: (n) => formatMoney(n, { currencyLabel: '', precision: format.precision }),
    currency: format.currencyLabel,
    precision: format.precision,
  };
}

function header(title: string, input: StatementInput, now: Date): string {
  const address = input.contact ? contactAddressLine(input.contact) : '';
  return `<div class="report-top">
<h1>${t(title)}</h1>
<div class="contact">${typed(input.contact?.name || '—')}</div>
<div class="meta">تاریخ گزارش: ${t(todayJalali(undefined, now))}</div>
${address ? `<div class="meta">${typed(address)}</div>` : ''}
</div>`;
}

function summaryBox(summary: ContactLedgerSummary | null, balance: number, f: Figures): string {
  const receivable = summary?.total_receivable ?? Math.max(0, balance);
  const payable = summary?.total_payable ?? (balance < 0 ? -balance : 0);
  const secondLabel = receivable > 0 ? 'بدهی طرف حساب' : payable > 0 ? 'طلب طرف حساب' : 'مانده بدهی';
  const item = (label: string, value: string, extra = '') =>
    `<div class="summary-item"><div class="label">${t(label)}</div><div class="value">${t(value)}${extra}</div></div>`;
  return `<div class="summary-box">
${item('جمع پرداخت‌ها', f.money(summary?.total_paid ?? 0))}
${item(secondLabel, f.money(receivable > 0 ? receivable : payable))}
${item('تراز نهایی', f.money(Math.abs(balance)), ` <span class="badge">${t(badgeOf(balance))}</span>`)}
</div>`;
}

const footer = (count: number, now: Date) =>
  `<div class="report-footer"><span>تعداد تراکنش‌ها: ${t(count)}</span><span>تاریخ چاپ: ${t(formatDateTime(now))}</span></div>`;

const emptyRow = (columns: number) => `<tr><td colspan="${columns}" class="empty">تراکنشی ثبت نشده</td></tr>`;

const headings = (cells: string[]) => `<thead><tr>${cells.map((c) => `<th>${t(c)}</th>`).join('')}</tr></thead>`;

const amountHeadings = (currency: string) => [`بدهکار (${currency})`, `بستانکار (${currency})`];

// The debit and credit cells of a row: neutral rows print under debit, in amber; a credit inside
// its payment's line prints no amount.
function amountCells(row: ContactTransaction, f: Figures): string {
  if (isInsideItsPayment(row)) return '<td class="num">—</td><td class="num">—</td>';
  const amount = f.amount(ledgerAmount(row));
  if (row.flow === 'credit') return `<td class="num">—</td><td class="num credit">${t(amount)}</td>`;
  if (row.flow === 'debit') return `<td class="num debit">${t(amount)}</td><td class="num">—</td>`;
  return `<td class="num" style="color:${AMBER}">${t(amount)}</td><td class="num">—</td>`;
}

const balanceColor = (balance: number) => (balance > 0 ? RED : balance < 0 ? GREEN : 'inherit');

function fullBody(lines: LedgerLine[], f: Figures): string {
  const rows = lines.map(({ row, balance }, i) => {
    const method = row.payment_method ? ` (${labelIn(PRINTED_METHOD_LABELS, row.payment_method)})` : '';
    const details = lineDetails(row, f.precision);
    return `<tr><td>${t(i + 1)}</td><td>${t(formatJalaliDate(row.transaction_date))}</td><td>${t(typeLabel(row))}</td>`
      + `<td>${typed(row.title ?? '')}${t(method)}${details ? `<div class="details">${typed(details)}</div>` : ''}</td>${amountCells(row, f)}`
      + `<td class="num" style="color:${balanceColor(balance)}">${t(f.amount(balance))}</td><td>${t(printedStatus(row.status))}</td></tr>`;
  });
  const totals = flowTotals(lines);
  const balance = finalBalance(lines);
  return `<table class="ledger">
${headings(['ردیف', 'تاریخ', 'نوع', 'شرح', ...amountHeadings(f.currency), `مانده (${f.currency})`, 'وضعیت'])}
<tbody>
${rows.length ? rows.join('\n') : emptyRow(8)}
</tbody>
<tfoot><tr><td colspan="4">جمع کل</td><td class="num">${t(f.money(totals.debit))}</td><td class="num">${t(f.money(totals.credit))}</td>`
    + `<td class="num">${t(f.money(balance))}</td><td><span class="badge">${t(badgeOf(balance))}</span></td></tr></tfoot>
</table>`;
}

function compactReference(row: ContactTransaction): string {
  return row.source === 'manual' || row.source === 'manual_debt' ? rowReference(row) : typeLabel(row);
}

function compactBody(all: LedgerLine[], f: Figures): { html: string; count: number } {
  const lines = all.filter(({ row }) => !String(row.status ?? '').toLowerCase().includes('cancelled'));
  const side = (balance: number) => (balance > 0 ? ' بد' : balance < 0 ? ' بس' : '');
  const rows = lines.map(({ row, balance }, i) => {
    const title = row.title ? ` — ${typed(row.title)}` : '';
    return `<tr><td>${t(i + 1)}</td><td>${t(formatJalaliDate(row.transaction_date))}</td>`
      + `<td><b>${t(compactReference(row))}</b>${title}</td>${amountCells(row, f)}`
      + `<td class="num">${t(f.amount(Math.abs(balance)) + side(balance))}</td></tr>`;
  });
  const totals = flowTotals(lines);
  const balance = finalBalance(all);
  const html = `<table class="ledger">
${headings(['ردیف', 'تاریخ', 'شرح', ...amountHeadings(f.currency), `مانده (${f.currency})`])}
<tbody>
${rows.length ? rows.join('\n') : emptyRow(6)}
</tbody>
<tfoot><tr><td colspan="3">جمع کل</td><td class="num">${t(f.money(totals.debit))}</td><td class="num">${t(f.money(totals.credit))}</td>`
    + `<td class="num">${t(`${f.money(Math.abs(balance))} — ${badgeOf(balance)}`)}</td></tr></tfoot>
</table>`;
  return { html, count: lines.length };
}

const dashWhenZero = (n: number, f: Figures) => (n === 0 ? '—' : f.amount(n));

// What each type of row moved, the most frequent type first.
export function byType(lines: readonly LedgerLine[]) {
  const groups = new Map<string, { label: string; count: number; debit: number; credit: number }>();
  for (const { row } of lines) {
    const label = typeLabel(row);
    const g = groups.get(label) ?? { label, count: 0, debit: 0, credit: 0 };
    g.count += 1;
    if (row.flow === 'debit') g.debit += ledgerAmount(row);
    else if (row.flow === 'credit') g.credit += ledgerAmount(row);
    groups.set(label, g);
  }
  return [...groups.values()].sort((a, b) => b.count - a.count);
}

function summaryBody(lines: LedgerLine[], f: Figures): string {
  const months = monthlyFigures(lines);
  const monthRows = months.map(
    (m) => `<tr><td>${t(m.label)}</td><td>${t(m.count)}</td><td class="num">${t(dashWhenZero(m.debit, f))}</td>`
      + `<td class="num">${t(dashWhenZero(m.credit, f))}</td><td class="num">${t(f.amount(m.balance))}</td></tr>`,
  );
  const totals = flowTotals(lines);
  const types = byType(lines).map(
    (g) => `<tr><td>${t(g.label)}</td><td>${t(g.count)}</td><td class="num">${t(dashWhenZero(g.debit, f))}</td><td class="num">${t(dashWhenZero(g.credit, f))}</td></tr>`,
  );
  return `<h2>خلاصه ماهانه</h2>
<table class="ledger">
${headings(['ماه', 'تعداد تراکنش', ...amountHeadings(f.currency), `مانده پایان ماه (${f.currency})`])}
<tbody>
${monthRows.length ? monthRows.join('\n') : emptyRow(5)}
</tbody>
<tfoot><tr><td colspan="2">جمع کل</td><td class="num">${t(f.money(totals.debit))}</td><td class="num">${t(f.money(totals.credit))}</td>`
    + `<td class="num">${t(f.money(finalBalance(lines)))}</td></tr></tfoot>
</table>
<h2>خلاصه بر اساس نوع تراکنش</h2>
<table class="by-type">
${headings(['نوع تراکنش', 'تعداد', ...amountHeadings(f.currency)])}
<tbody>
${types.length ? types.join('\n') : emptyRow(4)}
</tbody>
</table>`;
}

// The totals carry the currency label: they are written right to left, as the summary items above
// the table are, so that the label sits on the same side of the figure in both, while the figures
// keep to the column's left edge.
function styleOf(orientation: Orientation): string {
  return `@page { size: A4 ${orientation}; margin: 8mm; }
body { font-family: ${PRINT_FONT_FAMILY}; margin: 0; padding: 8mm; color: #222; font-size: 12px; }
@media print { body { padding: 0; } }
.details { font-size: 10px; color: #666; }
h1 { font-size: 17px; margin: 0 0 4px; }
h2 { font-size: 14px; margin: 14px 0 4px; }
.contact { font-size: 15px; font-weight: bold; }
.meta { font-size: 12px; color: #555; margin: 2px 0; }
.summary-box { display: flex; gap: 10px; margin: 10px 0; }
.summary-item { flex: 1; border: 1px solid #d9d9d9; border-radius: 6px; padding: 6px 8px; }
.summary-item .label { color: #666; font-size: 11px; }
.summary-item .value { font-weight: bold; font-size: 13px; }
.badge { display: inline-block; border: 1px solid #999; border-radius: 4px; padding: 0 6px; font-size: 11px; }
table { width: 100%; border-collapse: collapse; margin-top: 6px; }
th, td { border: 1px solid #d9d9d9; padding: 3px 5px; text-align: right; }
thead th, tfoot td { background: #fafafa; font-weight: bold; }
td.num { direction: ltr; text-align: left; white-space: nowrap; }
tfoot td.num { direction: rtl; }
td.debit { color: ${RED}; }
td.credit { color: ${GREEN}; }
td.empty { text-align: center; color: #888; }
.report-footer { margin-top: 10px; font-size: 11px; color: #666; display: flex; justify-content: space-between; }`;
}

// The HTML page of one statement, sanitised.
export function statementHtml(key: ReportKey, orientation: Orientation, input: StatementInput): string {
  const now = input.now ?? new Date();
  const report = reportOf(key);
  const f = figuresOf(input.format);
  const lines = withRunningBalance(input.rows);
  let table: string;
  let count = lines.length;
  if (key === 'compact') {
    const compact = compactBody(lines, f);
    table = compact.html;
    count = compact.count;
  } else {
    table = key === 'summary' ? summaryBody(lines, f) : fullBody(lines, f);
  }
  const body = [header(report.title, input, now), summaryBox(input.summary, finalBalance(lines), f), table, footer(count, now)].join('\n');
  const layout = orientation === 'landscape' ? printLayouts.a4_landscape : printLayouts.a4_portrait;
  const html = printDocument(layout, `${report.title}: ${input.contact?.name ?? ''}`, styleOf(orientation), body);
  return sanitizeReport(html);
}

// A whole print document through DOMPurify: scripts, handlers and foreign elements go, while the
// page's own head (title, style) and the layout attributes of its <html> element stay.
export function sanitizeReport(html: string): string {
  return DOMPurify.sanitize(html, {
    WHOLE_DOCUMENT: true,
    ADD_TAGS: ['!doctype', 'meta', 'title', 'style'],
    ADD_ATTR: ['charset'],
  });
}
