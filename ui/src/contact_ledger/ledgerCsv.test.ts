import { ledgerCsv, ledgerCsvName, saveLedgerCsv, textCell } from './ledgerCsv';
import { withRunningBalance } from './ledgerFigures';
import { creditRow, debtRow, paymentRow, txRow } from './testRows';
import { fakeBridge } from '../test/fakeBridge';

test.each([
  ['=HYPERLINK("http://x")', '\'=HYPERLINK("http://x")'],
  ['+98 912', "'+98 912"],
  ['-2+3', "'-2+3"],
  ['@SUM(A1)', "'@SUM(A1)"],
  ['وام = قرض', 'وام = قرض'],
  ['', ''],
])('text cell %j is written %j', (text, cell) => {
  expect(textCell(text)).toBe(cell);
});

test('the export: a byte-order mark, quoted cells, the amount in its column and the plain signed balance', () => {
  const lines = withRunningBalance([
    debtRow(2, '2024-01-10', 900, 'وام "کوتاه"'),
    paymentRow(9, '2024-02-01', 1000, 200),
    txRow({ row_key: 'doc-3', transaction_date: '2024-02-05', title: '=cmd|calc', amount: 50, status: 'paid' }),
    // The credit the payment left is inside the payment's amount: no amount of its own.
    creditRow(10, 9, '2024-02-01', 200, 200),
  ]);
  const text = ledgerCsv(lines, 'ریال');
  expect(text.startsWith('\ufeff')).toBe(true);
  expect(text.endsWith('\n')).toBe(false);
  expect(text.slice(1).split('\n')).toEqual([
    '"ردیف","تاریخ","نوع تراکنش","شرح","بدهکار (ریال)","بستانکار (ریال)","مانده (ریال)","وضعیت"',
    '"1","۱۴۰۲/۱۰/۲۰","سند بدهی","وام ""کوتاه""","","900","-900","فعال (مانده: ۹۰۰)"',
    '"2","۱۴۰۲/۱۱/۱۲","اعتبار مازاد","اعتبار مازاد پرداختی (طلب از طرف‌حساب)","","","-900","فعال (مانده: ۲۰۰)"',
    '"3","۱۴۰۲/۱۱/۱۲","پرداخت به طرف‌حساب","پرداخت به مشتری","1000","","100","تسویه‌شده (مانده: ۲۰۰)"',
    '"4","۱۴۰۲/۱۱/۱۶","عملیات دستی","\'=cmd|calc","50","","150","تسویه"',
  ]);
});

test('the file name falls back to the id and takes no path characters', () => {
  expect(ledgerCsvName('شرکت/آلفا', 7)).toBe('دفترکل-شرکت-آلفا.csv');
  expect(ledgerCsvName('  ', 7)).toBe('دفترکل-7.csv');
});

test.each([
  [null, null, ['save_text_file_dialog']],
  ['/home/u/ledger', '/home/u/ledger.csv', ['save_text_file_dialog', 'write_file_base64']],
  ['/home/u/L.CSV', '/home/u/L.CSV', ['save_text_file_dialog', 'write_file_base64']],
])('the save dialog answering %j writes %j as UTF-8', async (answer, path, names) => {
  const calls = fakeBridge({ save_text_file_dialog: () => answer, write_file_base64: () => null });
  expect(await saveLedgerCsv('\ufeff"وام"', 'دفترکل-7.csv')).toBe(path);
  expect(calls.map(([n]) => n)).toEqual(names);
  expect(calls[0][1]).toEqual({ defaultPath: 'دفترکل-7.csv' });
  if (path) {
    const bytes = Uint8Array.from(atob(calls[1][1].base64Data as string), (c) => c.charCodeAt(0));
    expect(calls[1][1].path).toBe(path);
    expect(new TextDecoder('utf-8', { ignoreBOM: true }).decode(bytes)).toBe('\ufeff"وام"');
  }
});
