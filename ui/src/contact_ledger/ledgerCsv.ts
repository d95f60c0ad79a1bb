// The contact ledger as comma-separated text for a spreadsheet: the rows the screen shows, with
// their running balance. The window has no browser downloads, so the text is saved where the save
// dialog says and written by the back end.

import { formatJalaliDate } from '../kit/dates';
import { fileSafe } from '../kit/print';
import { askPathAndWrite } from '../kit/saveFile';
import { isInsideItsPayment, ledgerAmount, statusLabel, typeLabel, type LedgerLine } from './ledgerFigures';

// A text cell that a spreadsheet would read as a formula gets a leading apostrophe, so that a
// title typed as "=HYPERLINK(...)" stays the text it was.
const FORMULA_START = /^[=+\-@]/;

export const textCell = (value: unknown) => {
  const text = value === null || value === undefined ? '' : String(value);
  return FORMULA_START.test(text) ? `'${text}` : text;
};

const quoted = (cell: string) => `"${cell.replaceAll('"', '""')}"`;

export function ledgerCsv(lines: readonly LedgerLine[], currencyLabel: string): string {
  const header = ['ردیف', 'تاریخ', 'نوع تراکنش', 'شرح', `بدهکار (${currencyLabel})`, `بستانکار (${currencyLabel})`, `مانده (${currencyLabel})`, 'وضعیت'];
  const body = lines.map(({ row, balance }, i) => {
    const amount = isInsideItsPayment(row) ? '' : String(ledgerAmount(row));
    const isCredit = row.flow === 'credit';
    return [
      String(i + 1),
      formatJalaliDate(row.transaction_date),
      textCell(typeLabel(row)),
      textCell(row.title),
      isCredit ? '' : amount,
      isCredit ? amount : '',
      String(balance),
      textCell(statusLabel(row.status)),
    ];
  });
  return '\ufeff' + [header.map(textCell), ...body].map((cells) => cells.map(quoted).join(',')).join('\n');
}

export const ledgerCsvName = (contactName: string | null | undefined, contactId: number) =>
  `دفترکل-${fileSafe(String(contactName ?? '')).trim() || contactId}.csv`;

// Asks where to save and writes the text as UTF-8. Answers the written path, or null when the
// dialog was cancelled.
export function saveLedgerCsv(text: string, proposedName: string): Promise<string | null> {
  return askPathAndWrite({
    dialog: 'save_text_file_dialog', extension: '.csv', proposedName, bytes: new TextEncoder().encode(text), form: 'base64',
  });
}
