import ExcelJS from 'exceljs';
import {
  fittedColumnWidths, buildWorkbook, writeSpreadsheet, cashflowExportName, accountLedgerExportName,
  allAccountsExportName, runningLedger, summarizeByCategory,
} from './spreadsheetExport';
import { savePdf, sliceHeights, splitRowsIntoPages, pageHeightInImagePixels } from './pdfExport';
import { bytesToBase64, withExtension } from './saveFile';
import { fakeBridge } from '../test/fakeBridge';

const at = new Date(Date.UTC(2024, 6, 22, 22, 30));

// A back end that answers each command from a table of values, anything else with null.
const answering = (answers: Record<string, unknown>) => fakeBridge({}, (name) => answers[name] ?? null);

test.each([
  ['/x/report', '.pdf', '/x/report.pdf'],
  ['/x/REPORT.PDF', '.pdf', '/x/REPORT.PDF'],
  ['/x/t.XLSX', '.xlsx', '/x/t.XLSX'],
  ['/x/t', '.xlsx', '/x/t.xlsx'],
])('withExtension(%j, %j) = %j', (path, ext, expected) => {
  expect(withExtension(path, ext)).toBe(expected);
});

test('proposed file names', () => {
  expect(cashflowExportName(false, at)).toBe('imprest-transactions-2024-07-22.xlsx');
  expect(cashflowExportName(true, at)).toBe('imprest-transactions-filtered-2024-07-22.xlsx');
  expect(accountLedgerExportName('صندوق: اصلی/شعبه*1', at)).toBe('ledger-صندوق- اصلی-شعبه-1-2024-07-22.xlsx');
  expect(accountLedgerExportName('', at)).toBe('ledger-account-2024-07-22.xlsx');
  expect(allAccountsExportName(at)).toBe('all-accounts-2024-07-22.xlsx');
});

test('fitted column widths stay within 10 and 42 characters', () => {
  const rows = [{ شرح: 'x'.repeat(100), مبلغ: 5, نوع: 'هزینه' }];
  expect(fittedColumnWidths(['شرح', 'مبلغ', 'نوع'], rows)).toEqual([42, 10, 10]);
  expect(fittedColumnWidths(['a'], [{ a: 'x'.repeat(15) }])).toEqual([17]);
});

test('a workbook reads back with its sheets, headings, cells and widths', async () => {
  const bytes = await buildWorkbook([
    { name: 'هزینه‌ها', rows: [{ شماره: 'EXP-000001', مبلغ: 1500000 }, { شماره: 'EXP-000002', مبلغ: 20 }], widths: 'fit' },
    { name: 'خلاصه سرفصل‌ها', columns: ['نوع', 'تعداد'], rows: [] },
  ]);
  const wb = new ExcelJS.Workbook();
  await wb.xlsx.load(bytes.buffer as ArrayBuffer);
  expect(wb.worksheets.map((w) => w.name)).toEqual(['هزینه‌ها', 'خلاصه سرفصل‌ها']);
  const first = wb.worksheets[0];
  expect(first.getRow(1).values).toEqual([undefined, 'شماره', 'مبلغ']);
  expect(first.getRow(2).getCell(2).value).toBe(1500000);
  expect(first.getColumn(1).width).toBe(12);
  expect(wb.worksheets[1].getRow(1).values).toEqual([undefined, 'نوع', 'تعداد']);
  // A Persian reader's sheets open right to left.
  expect(wb.worksheets.map((w) => w.views?.[0]?.rightToLeft ?? false)).toEqual([true, true]);
});

test('base64 of every byte value round-trips', () => {
  const bytes = new Uint8Array(70000).map((_, i) => i % 256);
  const back = Uint8Array.from(atob(bytesToBase64(bytes)), (c) => c.charCodeAt(0));
  expect(back).toEqual(bytes);
});

describe('saving', () => {
  test.each([
    [null, null, []],
    ['/home/u/out', '/home/u/out.xlsx', ['save_excel_file_dialog', 'write_file_base64']],
  ])('spreadsheet dialog answer %j writes %j', async (answer, path, names) => {
    const calls = answering({ save_excel_file_dialog: answer });
    expect(await writeSpreadsheet(new Uint8Array([1, 2, 3]), 'x.xlsx')).toBe(path);
    expect(calls.map(([n]) => n)).toEqual(names.length ? names : ['save_excel_file_dialog']);
    if (path) expect(calls[1][1]).toEqual({ path, base64Data: 'AQID' });
  });

  test.each([
    [null, { saved: false, cancelled: true }],
    ['/d/report', { saved: true, path: '/d/report.pdf' }],
    ['/d/R.PDF', { saved: true, path: '/d/R.PDF' }],
  ])('PDF dialog answer %j saves %j', async (answer, result) => {
    const calls = answering({ save_pdf_file_dialog: answer });
    expect(await savePdf(new Uint8Array([37, 80, 255]), '  ')).toEqual(result);
    expect(calls[0]).toEqual(['save_pdf_file_dialog', { defaultPath: 'invoice.pdf' }]);
    if (answer) expect(calls[1][1]).toEqual({ path: result.path, bytes: [37, 80, 255] });
    else expect(calls).toHaveLength(1);
  });
});

describe('pages of a PDF', () => {
  test('a tall document is cut into page-high slices, the last holding the rest', () => {
    expect(sliceHeights(2500, 1000)).toEqual([1000, 1000, 500]);
    expect(sliceHeights(800, 1000)).toEqual([800]);
    // An A5 page is 793.7 CSS pixels high and its frame 794: the rounding is no second page.
    expect(sliceHeights(1588, 1587.4, 2)).toEqual([1587.4]);
    expect(sliceHeights(1590, 1587.4, 2)).toHaveLength(2);
    expect(pageHeightInImagePixels(1588, 210, 297)).toBe(2246);
  });

  test('rows are split at the breaks, never leaving a page empty', () => {
    expect(splitRowsIntoPages([1, 2, 3, 4, 5], [3, 5])).toEqual([[1, 2], [3, 4], [5]]);
    expect(splitRowsIntoPages([1, 2], [1])).toEqual([[1, 2]]);
  });
});

test('a ledger runs oldest first with a running balance', () => {
  const lines = runningLedger(
    [{ id: 3, amount: -200, d: '2024-02-01' }, { id: 1, amount: 1000, d: '2024-01-05' }, { id: 2, amount: 50, d: '2024-02-01' }],
    (e) => e.d,
  );
  expect(lines.map((l) => [l.row, l.entry.id, l.balance])).toEqual([[1, 1, 1000], [2, 2, 1050], [3, 3, 850]]);
});

test('the category summary groups and totals', () => {
  const rows = [
    { k: 'هزینه', c: 'اداری', s: 'کاغذ', a: 10 },
    { k: 'هزینه', c: 'اداری', s: 'کاغذ', a: 5 },
    { k: 'شارژ تنخواه', c: '', s: '', a: 100 },
  ];
  const summary = summarizeByCategory(rows, (r) => ({ kind: r.k, category: r.c, subCategory: r.s }), (r) => r.a);
  expect(summary.map((g) => [g.kind, g.count, g.total])).toEqual([['شارژ تنخواه', 1, 100], ['هزینه', 2, 15]]);
});
