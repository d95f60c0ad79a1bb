// The printed report of one imprest period: an A4 landscape HTML document with the period's
// figures, its expense documents and top-ups with their sums, the notes and three signature places.
// Every text that comes from the book is escaped and stands only in element content.

import type { ImprestPeriod, ImprestPeriodExpense, ImprestPeriodIncome } from './imprestStore';
import { escapeHtml, printDocument, printedDigits, printedText, printLayouts, PRINT_FONT_FAMILY } from '../kit/print';
import { formatMoney, labelIn, numberOrZero, toPersianDigits } from '../kit/persian';
import { formatDateTime, formatJalaliDate } from '../kit/dates';

const DASH = '—';

const REPORT_METHOD_LABELS: Record<string, string> = {
  cash: 'نقدی',
  card: 'کارت',
  transfer: 'انتقال بانکی',
  bank_transfer: 'انتقال بانکی',
  cheque: 'چک',
};

const REPORT_STATUS_LABELS: Record<string, string> = {
  paid: 'پرداخت‌شده',
  received: 'دریافت شده',
  pending: 'در انتظار',
  cancelled: 'لغوشده',
};

export const reportMethodLabel = (code: string | null | undefined) => labelIn(REPORT_METHOD_LABELS, code);
export const reportStatusLabel = (code: string | null | undefined) => labelIn(REPORT_STATUS_LABELS, code);

const cell = printedText;
const digitsCell = printedDigits;
const dateCell = (value: unknown) => cell(formatJalaliDate(value));

export interface ImprestPeriodReportInput {
  period: ImprestPeriod;
  expenses: ReadonlyArray<ImprestPeriodExpense>;
  incomes: ReadonlyArray<ImprestPeriodIncome>;
  holderName: string;
  accountName: string;
  currencyLabel?: string;
  currencyPrecision?: number;
  // The moment printed as the print date; now unless given.
  printedAt?: Date;
}

const sumOf = (rows: ReadonlyArray<{ total_amount: number }>) => rows.reduce((s, r) => s + numberOrZero(r.total_amount), 0);

const STYLE = `
@page { size: A4 landscape; margin: 10mm; }
* { box-sizing: border-box; }
html, body { background: #fff; }
body { margin: 10mm; font-family: ${PRINT_FONT_FAMILY}; font-size: 11px; color: #262626; }
@media print { body { margin: 2mm; } }
h1 { font-size: 18px; text-align: center; margin: 0 0 4px; }
.subtitle { text-align: center; color: #8c8c8c; margin-bottom: 10px; }
table.info { width: 100%; border-collapse: collapse; border: 1px solid #d9d9d9; margin-bottom: 12px; table-layout: fixed; }
table.info td { border: 1px solid #d9d9d9; padding: 5px 8px; vertical-align: top; }
table.info .label { color: #8c8c8c; font-size: 10px; }
table.info .value { font-weight: 600; margin-top: 2px; }
h2 { font-size: 13px; margin: 12px 0 6px; }
table.ledger { width: 100%; border-collapse: collapse; }
table.ledger th, table.ledger td { border: 1px solid #d9d9d9; padding: 4px 6px; text-align: center; }
table.ledger th { background: #fafafa; }
table.ledger thead { display: table-header-group; }
table.ledger tr { page-break-inside: avoid; break-inside: avoid; }
table.ledger td.desc { text-align: right; max-width: 190px; word-wrap: break-word; }
table.ledger td.money { text-align: left; white-space: nowrap; font-weight: 600; }
table.ledger tfoot td { font-weight: 700; background: #fafafa; }
table.ledger td.empty { color: #8c8c8c; padding: 10px; }
.notes { border: 1px solid #d9d9d9; min-height: 36px; padding: 6px 8px; margin-top: 12px; }
.signatures { display: flex; gap: 24px; margin-top: 18px; }
.signature { flex: 1; text-align: center; padding-top: 34px; }
.signature .line { border-top: 1px dotted #595959; margin-bottom: 4px; }
.printed-at { margin-top: 12px; font-size: 9px; color: #8c8c8c; }
`;

export function ImprestPeriodReport(input: ImprestPeriodReportInput): string {
  const { period, expenses, incomes } = input;
  const money = (value: unknown) =>
    cell(formatMoney(value, { currencyLabel: input.currencyLabel ?? 'تومان', precision: input.currencyPrecision ?? 0 }));
  const expenseSum = sumOf(expenses);
  const incomeSum = sumOf(incomes);
  const title = `گزارش دوره تنخواه — ${period.title ?? ''}`;

  const info: Array<[string, string]> = [
    ['تنخواه‌گردان', cell(input.holderName)],
    ['حساب منبع', cell(input.accountName)],
    ['تاریخ شروع', dateCell(period.start_date)],
    ['تاریخ پایان', dateCell(period.end_date || period.settled_at)],
    ['وضعیت', period.status === 'settled' ? 'تسویه‌شده' : 'باز'],
    ['مانده اولیه', money(period.opening_amount)],
    ['مجموع شارژ', money(incomeSum)],
    ['مجموع اسناد هزینه', money(expenseSum)],
    ['باقی‌مانده', money(period.remaining_amount)],
    ['تاریخ تسویه', dateCell(period.settled_at)],
    ['مبلغ تسویه', period.settlement_amount === null || period.settlement_amount === undefined ? DASH : money(period.settlement_amount)],
  ];
  const infoRows: string[] = [];
  for (let i = 0; i < info.length; i += 4) {
    const cells = info.slice(i, i + 4).map(([label, value]) => `<td><div class="label">${label}</div><div class="value">${value}</div></td>`);
    while (cells.length < 4) cells.push('<td></td>');
    infoRows.push(`<tr>${cells.join('')}</tr>`);
  }

  const expenseRows = expenses.length
    ? expenses.map((e, i) => `<tr>
<td>${digitsCell(i + 1)}</td><td>${digitsCell(e.expense_number)}</td><td>${dateCell(e.expense_date)}</td>
<td>${cell(e.category_name)}</td><td>${cell(e.supplier_name)}</td><td class="desc">${cell(e.description)}</td>
<td>${cell(reportMethodLabel(e.payment_method))}</td><td>${cell(reportStatusLabel(e.payment_status))}</td>
<td class="money">${money(e.total_amount)}</td></tr>`).join('\n')
    : '<tr><td class="empty" colspan="9">سند هزینه‌ای برای این دوره ثبت نشده است.</td></tr>';

  const incomeRows = incomes.length
    ? incomes.map((r, i) => `<tr>
<td>${digitsCell(i + 1)}</td><td>${digitsCell(r.income_number)}</td><td>${dateCell(r.income_date)}</td>
<td>${cell(r.category_name)}</td><td class="desc">${cell(r.description)}</td>
<td>${cell(reportMethodLabel(r.payment_method))}</td><td>${cell(reportStatusLabel(r.payment_status))}</td>
<td class="money">${money(r.total_amount)}</td></tr>`).join('\n')
    : '<tr><td class="empty" colspan="8">سند شارژی برای این دوره ثبت نشده است.</td></tr>';

  const body = `<div class="report-top">
<h1>${escapeHtml(title)}</h1>
<div class="subtitle">شماره دوره: ${digitsCell(period.period_number)}</div>
<table class="info"><tbody>
${infoRows.join('\n')}
</tbody></table>
</div>
<h2>اسناد هزینه (${toPersianDigits(expenses.length)} سند)</h2>
<table class="ledger expenses">
<thead><tr><th>ردیف</th><th>شماره سند</th><th>تاریخ</th><th>دسته</th><th>پرداخت به</th><th>شرح</th><th>روش پرداخت</th><th>وضعیت</th><th>مبلغ</th></tr></thead>
<tbody>
${expenseRows}
</tbody>
<tfoot><tr><td colspan="8">جمع اسناد هزینه</td><td class="money">${money(expenseSum)}</td></tr></tfoot>
</table>
<h2>اسناد شارژ تنخواه (${toPersianDigits(incomes.length)} سند)</h2>
<table class="ledger incomes">
<thead><tr><th>ردیف</th><th>شماره سند</th><th>تاریخ</th><th>دسته</th><th>شرح</th><th>روش دریافت</th><th>وضعیت</th><th>مبلغ</th></tr></thead>
<tbody>
${incomeRows}
</tbody>
<tfoot><tr><td colspan="7">جمع شارژها</td><td class="money">${money(incomeSum)}</td></tr></tfoot>
</table>
<div class="report-footer">
<div class="notes"><b>یادداشت دوره:</b> ${period.notes ? escapeHtml(period.notes) : ''}</div>
<div class="signatures">
<div class="signature"><div class="line"></div>تنخواه‌گردان</div>
<div class="signature"><div class="line"></div>تأیید مسئول مالی</div>
<div class="signature"><div class="line"></div>تأیید مدیریت</div>
</div>
<div class="printed-at">تاریخ چاپ: ${escapeHtml(formatDateTime(input.printedAt ?? new Date()))}</div>
</div>`;
  return printDocument(printLayouts.a4_landscape, title, STYLE.trim(), body);
}
