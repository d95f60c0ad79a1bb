// The printed ledger of one account: a whole HTML document, A4 landscape, with the entries in date
// order and their running balance. Every text that comes from the book is escaped; the colours,
// sizes and headings are our own constants.

import type { AccountLedgerEntry, FinancialAccount } from './accountsStore';
import { formatDateTime, formatJalaliDate } from '../kit/dates';
import { formatNumber, type MoneyFormat } from '../kit/persian';
import { PRINT_FONT_FAMILY, escapeHtml, printDocument, printLayouts } from '../kit/print';
import { accountTypeLabel, amountHeading, balanceHeading, ledgerEntryTypeLabel, printedAmount, withRunningBalance } from './ledgerFigures';

const PRINT_GREEN = '#389e0d';
const PRINT_RED = '#cf1322';

function amountCell(amount: number, precision: 0 | 2): string {
  const color = amount > 0 ? PRINT_GREEN : amount < 0 ? PRINT_RED : 'inherit';
  return `<td class="num" style="font-weight:bold;color:${color}">${escapeHtml(printedAmount(amount, precision))}</td>`;
}

export function accountLedgerReportHtml(
  account: FinancialAccount,
  entries: AccountLedgerEntry[],
  format: MoneyFormat,
  now: Date = new Date(),
): string {
  const { currencyLabel, precision } = format;
  const title = `گردش حساب: ${account.name}`;
  const typeLine = `نوع: ${accountTypeLabel(account)}${account.bank_name ? ` · ${account.bank_name}` : ''}`;
  const balanceText = `${formatNumber(account.balance, precision)} ${currencyLabel}`;
  const headings = ['ردیف', 'تاریخ', 'نوع', amountHeading(currencyLabel), balanceHeading(currencyLabel), 'طرف', 'شرح'];

  const lines = withRunningBalance(entries);
  const rows = lines.length
    ? lines
        .map(({ entry: e, row, balance }) =>
          [
            '<tr>',
            `<td>${escapeHtml(formatNumber(row))}</td>`,
            `<td>${escapeHtml(formatJalaliDate(e.entry_date))}</td>`,
            `<td>${escapeHtml(ledgerEntryTypeLabel(e))}</td>`,
            amountCell(e.amount, precision),
            `<td class="num" style="font-weight:bold">${escapeHtml(formatNumber(balance, precision))}</td>`,
            `<td>${escapeHtml(e.counterparty_account_name || '—')}</td>`,
            `<td>${escapeHtml(e.description || '—')}</td>`,
            '</tr>',
          ].join(''),
        )
        .join('\n')
    : '<tr><td colspan="7" style="text-align:center">گردشی ثبت نشده</td></tr>';

  const style = `@page { size: A4 landscape; margin: 12mm; }
body { font-family: ${PRINT_FONT_FAMILY}; margin: 16px; color: #222; }
h1 { font-size: 17px; margin: 0 0 8px; }
.meta { font-size: 13px; margin: 2px 0; }
.balance { font-weight: bold; color: #1677ff; }
table.ledger { width: 100%; border-collapse: collapse; margin-top: 10px; }
table.ledger th, table.ledger td { font-size: 12.5px; border: 1px solid #d9d9d9; padding: 4px 6px; text-align: right; }
table.ledger thead th, table.ledger tfoot td { background: #fafafa; }
td.num { direction: ltr; text-align: left; }
.report-footer { margin-top: 10px; font-size: 11px; color: #666; }`;
  const body = `<div class="report-top">
<h1>${escapeHtml(title)}</h1>
<div class="meta">${escapeHtml(typeLine)}</div>
<div class="meta">موجودی فعلی: <span class="balance">${escapeHtml(balanceText)}</span></div>
</div>
<table class="ledger">
<thead><tr>${headings.map((h) => `<th>${escapeHtml(h)}</th>`).join('')}</tr></thead>
<tbody>
${rows}
</tbody>
<tfoot><tr><td colspan="4" style="font-weight:bold">موجودی نهایی</td><td class="num" style="font-weight:bold">${escapeHtml(formatNumber(account.balance, precision))}</td><td colspan="2"></td></tr></tfoot>
</table>
<div class="report-footer">تاریخ چاپ: ${escapeHtml(formatDateTime(now))}</div>`;
  return printDocument(printLayouts.a4_landscape, title, style, body);
}
