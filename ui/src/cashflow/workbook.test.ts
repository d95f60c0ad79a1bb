// @vitest-environment node
import ExcelJS from 'exceljs';
import { CashflowWorkbook, workbookSheets } from './workbook';
import type { Category } from './cashflowStore';
import { plain } from '../test/text';
import { inTimeZone } from '../test/timeZone';
import { expenseRow, incomeRow } from '../test/rows';
import { offContract } from '../test/offContract';

async function readBack(bytes: Uint8Array) {
  const wb = new ExcelJS.Workbook();
  await wb.xlsx.load(bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength) as ArrayBuffer);
  return wb;
}

const cat = (id: number, name: string, parent_id: number | null = null): Category =>
  ({ id, name, description: null, parent_id, parent_name: null, sort_order: 0, is_active: true });

test('empty lists give four empty sheets without widths', async () => {
  const wb = await readBack(await CashflowWorkbook({}));
  expect(wb.worksheets.map((w) => plain(w.name))).toEqual(['همه تراکنشها', 'هزینهها', 'شارژ تنخواه', 'خلاصه سرفصلها']);
  for (const ws of wb.worksheets) {
    expect(ws.rowCount).toBe(0);
    expect(ws.columns ?? []).toHaveLength(0);
  }
});

test('rows, categories, periods, order and summary', async () => {
  const expenses = [
    expenseRow({ id: 1, expense_number: 'EXP-000001', expense_date: '2024-03-20', category_id: 2, category_name: 'پیک', amount: 1000, total_amount: 1200, tax_amount: 200, payment_method: 'card', payment_status: 'pending', imprest_period_id: 7, description: 'x'.repeat(80) }),
    // An older book's row: no total and no tax amount.
    expenseRow({ id: 2, expense_number: 'EXP-000002', expense_date: '2024-03-19', category_id: 99, category_name: 'حذف‌شده', amount: 500, total_amount: offContract(undefined), tax_amount: offContract(undefined), payment_method: 'cash', payment_status: 'paid', imprest_period_id: null }),
  ];
  const incomes = [
    incomeRow({ id: 1, income_number: 'INC-000001', income_date: '2024-03-20', category_id: 10, category_name: 'شارژ', amount: 9000, total_amount: 9000, payment_method: 'transfer', payment_status: 'received', imprest_period_id: 8 }),
  ];
  const sheets = workbookSheets({
    expenses,
    incomes,
    expenseCategories: [cat(1, 'ایاب'), cat(2, 'پیک', 1)],
    incomeCategories: [cat(10, 'شارژ')],
    imprestPeriods: [{ id: 8, title: 'دوره یک' }],
  });
  const all = sheets[0].rows;
  expect(all.map((r) => r['شماره'])).toEqual(['EXP-000001', 'INC-000001', 'EXP-000002']);
  expect(all[0]).toMatchObject({ 'سرفصل': 'ایاب', 'زیرسرفصل': 'پیک', 'مبلغ': 1200, 'مالیات': 200, 'دوره تنخواه': '#7', 'روش پرداخت': 'کارت به کارت', 'وضعیت': 'در انتظار پرداخت', 'تاریخ': '۱۴۰۳/۰۱/۰۱' });
  expect(all[1]).toMatchObject({ 'نوع': 'شارژ تنخواه', 'سرفصل': 'شارژ', 'زیرسرفصل': '', 'دوره تنخواه': 'دوره یک' });
  expect(all[2]).toMatchObject({ 'سرفصل': 'حذف‌شده', 'زیرسرفصل': '', 'مبلغ': 500, 'مالیات': 0, 'دوره تنخواه': '' });
  expect(sheets[3].rows).toHaveLength(3);

  const wb = await readBack(await CashflowWorkbook({ expenses, incomes, expenseCategories: [cat(1, 'ایاب'), cat(2, 'پیک', 1)] }));
  const ws = wb.worksheets[0];
  expect(ws.rowCount).toBe(4);
  expect(ws.getRow(1).getCell(7).value).toBe('مبلغ');
  expect(ws.getRow(2).getCell(7).value).toBe(1200);
  expect(typeof ws.getRow(2).getCell(8).value).toBe('number');
  const widths = ws.columns.map((c) => c.width ?? 0);
  expect(Math.min(...widths)).toBeGreaterThanOrEqual(10);
  expect(Math.max(...widths)).toBe(42);
  const summary = wb.worksheets[3];
  expect(summary.getRow(1).values).toEqual([undefined, 'نوع', 'سرفصل', 'زیرسرفصل', 'تعداد', 'جمع مبلغ']);
});

describe('as an accountant reads it', () => {
  // The book stamps records in UTC; the sheet shows this PC's time, here Tehran's (UTC+03:30).
  inTimeZone('Asia/Tehran');

  const largest = Number.MAX_SAFE_INTEGER;
  const expense = (id: number, amount: number, created_at: string | null) =>
    expenseRow({ id, expense_number: `EXP-${id}`, expense_date: '2024-03-19', category_id: 1, amount, total_amount: amount, tax_amount: 0, payment_method: 'cash', payment_status: 'paid', created_at: offContract<string>(created_at) });

  test('amounts are grouped numbers, the stamp is the local Jalali moment, a total past the exact numbers is refused', async () => {
    const expenses = [expense(1, 2350000, '2024-03-19 22:00:00'), expense(2, largest - 1, null), expense(3, 2, '')];
    const wb = await readBack(await CashflowWorkbook({ expenses, expenseCategories: [cat(1, 'اداری')] }));
    const sheet = wb.worksheets[1];
    const heading = (name: string) => (sheet.getRow(1).values as unknown[]).indexOf(name);
    const first = sheet.getRow(2);
    expect(first.getCell(heading('مبلغ')).value).toBe(2350000);
    expect(first.getCell(heading('مبلغ')).numFmt).toBe('#,##0');
    expect(first.getCell(heading('مالیات')).numFmt).toBe('#,##0');
    expect(first.getCell(heading('ثبت در سامانه')).value).toBe('۱۴۰۳/۰۱/۰۱، ۰۱:۳۰:۰۰');
    expect(sheet.getRow(3).getCell(heading('ثبت در سامانه')).value).toBe('');
    expect(sheet.getRow(4).getCell(heading('ثبت در سامانه')).value).toBe('');
    // The column is wide enough for the grouped figure of 9,007,199,254,740,990.
    expect(sheet.getColumn(heading('مبلغ')).width).toBe(23);

    // 2,350,000 + (2^53 − 2) + 2 is past 2^53: the sum says so instead of a rounded figure.
    const summary = wb.worksheets[3];
    expect(summary.getRow(1).getCell(5).value).toBe('جمع مبلغ');
    expect(summary.getRow(2).getCell(4).value).toBe(3);
    expect(summary.getRow(2).getCell(4).numFmt).toBeUndefined();
    expect(summary.getRow(2).getCell(5).value).toBe('بیش از حد قابل نمایش');

    const within = await readBack(await CashflowWorkbook({ expenses: [expense(1, largest - 2, null), expense(2, 2, null)] }));
    expect(within.worksheets[3].getRow(2).getCell(5).value).toBe(largest);
    expect(within.worksheets[3].getRow(2).getCell(5).numFmt).toBe('#,##0');
  });
});
