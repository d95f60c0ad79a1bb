import ExcelJS from 'exceljs';
import { message } from 'antd';
import type { AccountLedgerEntry, FinancialAccount } from './accountsStore';
import { exportLedgerWorkbook } from './ledgerExports';
import { fakeBridge } from '../test/fakeBridge';

const largest = Number.MAX_SAFE_INTEGER;

const entry = (id: number, entry_date: string, amount: number) => ({
  id, account_id: 1, entry_date, amount, direction: amount < 0 ? 'out' : 'in', source_type: 'expense', source_id: id,
  counterparty_account_id: null, counterparty_account_name: null, description: null, created_at: '', linked_invoice_numbers: null,
}) as AccountLedgerEntry;

// The workbook the export wrote, read back from what it sent to the back end.
async function exported(entries: AccountLedgerEntry[]) {
  let written = '';
  // The saved message is no part of the file.
  vi.spyOn(message, 'success').mockImplementation((() => {}) as never);
  fakeBridge({
    save_excel_file_dialog: () => '/home/u/ledger.xlsx',
    write_file_base64: ({ base64Data }) => {
      written = base64Data;
    },
  });
  expect(await exportLedgerWorkbook({ id: 1, name: 'صندوق' } as FinancialAccount, entries, 'تومان')).toBe('/home/u/ledger.xlsx');
  const wb = new ExcelJS.Workbook();
  await wb.xlsx.load(Uint8Array.from(atob(written), (c) => c.charCodeAt(0)).buffer as ArrayBuffer);
  return wb.worksheets[0];
}

test('a ledger sheet writes its amounts and balances grouped, each balance summed exactly', async () => {
  // A balance one past the exact whole numbers and back: summed in floating point it would come back
  // two short of 2^53 − 1.
  const sheet = await exported([entry(1, '2024-01-01', largest), entry(2, '2024-01-02', 2), entry(3, '2024-01-03', -2)]);
  expect(sheet.getRow(1).values).toEqual([undefined, 'ردیف', 'تاریخ', 'نوع', 'مبلغ (تومان)', 'مانده (تومان)', 'طرف', 'شرح']);
  const rows = [2, 3, 4].map((r) => sheet.getRow(r));
  expect(rows.map((row) => [row.getCell(1).value, row.getCell(4).value, row.getCell(5).value])).toEqual([
    [1, largest, largest],
    [2, 2, 'بیش از حد قابل نمایش'],
    [3, -2, largest],
  ]);
  expect(rows.map((row) => [row.getCell(1).numFmt, row.getCell(4).numFmt, row.getCell(5).numFmt])).toEqual([
    [undefined, '#,##0', '#,##0'],
    [undefined, '#,##0', undefined],
    [undefined, '#,##0', '#,##0'],
  ]);
});
