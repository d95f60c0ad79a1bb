// The cashflow workbook: all transactions, expenses, top-ups and a summary by category, one sheet
// each, built in the page from the lists it holds.

import { buildWorkbook, summarizeByCategory, type SheetRow } from '../kit/spreadsheetExport';
import { formatDatabaseTime, formatJalaliDate } from '../kit/dates';
import { expenseStatusLabel, incomeStatusLabel, numberOrZero, paymentMethodLabel } from '../kit/persian';
import { amountOf } from './documents';
import type { CashflowKind, CashflowRecord, Category, Expense, Income } from './cashflowStore';
import { sideOf } from './recordSide';
import type { ImprestPeriod } from '../imprest/imprestStore';

type PeriodTitle = Pick<ImprestPeriod, 'id' | 'title'>;

export interface WorkbookInput {
  expenses?: Expense[];
  incomes?: Income[];
  expenseCategories?: Category[];
  incomeCategories?: Category[];
  imprestPeriods?: PeriodTitle[];
}

export const SHEET_NAMES = ['همه تراکنش‌ها', 'هزینه‌ها', 'شارژ تنخواه', 'خلاصه سرفصل‌ها'] as const;

const TRANSACTION_AMOUNTS = ['مبلغ', 'مالیات'];
const SUMMARY_AMOUNTS = ['جمع مبلغ'];

const text = (v: unknown) => (v === null || v === undefined ? '' : String(v));

function categoryParts(list: Category[], id: unknown, storedName: unknown): [string, string] {
  const row = list.find((c) => c.id === id);
  if (!row) return [text(storedName), ''];
  if (row.parent_id === null || row.parent_id === undefined) return [row.name, ''];
  return [list.find((c) => c.id === row.parent_id)?.name ?? '', row.name];
}

function periodText(periods: readonly PeriodTitle[], id: unknown): string {
  if (id === null || id === undefined) return '';
  const p = periods.find((x) => x.id === id);
  return p && !!p.title ? String(p.title) : `#${id}`;
}

// One transaction row; the keys are the column headings, in order.
export function transactionRow(kind: CashflowKind, r: CashflowRecord, categories: Category[], periods: readonly PeriodTitle[]): SheetRow {
  const income = kind === 'income';
  const side = sideOf(r);
  const [root, sub] = categoryParts(categories, r.category_id, r.category_name);
  const date = side.date;
  return {
    'نوع': income ? 'شارژ تنخواه' : 'هزینه',
    'شماره': text(side.number),
    'تاریخ': date ? formatJalaliDate(date) : '',
    'تاریخ میلادی': text(date),
    'سرفصل': root,
    'زیرسرفصل': sub,
    'مبلغ': amountOf(r),
    'مالیات': numberOrZero(r.tax_amount),
    'روش پرداخت': paymentMethodLabel(r.payment_method),
    'وضعیت': income ? incomeStatusLabel(r.payment_status) : expenseStatusLabel(r.payment_status),
    'دوره تنخواه': periodText(periods, r.imprest_period_id),
    'طرف حساب': text(side.partyName),
    'تلفن طرف حساب': text(side.partyPhone),
    'شرح': text(r.description),
    'شماره پیگیری': text(r.reference_number),
    'شماره رسید': text(r.receipt_number),
    'یادداشت': text(r.notes),
    // The book stamps a record in UTC; the sheet shows the moment as the page does, in this PC's time.
    'ثبت در سامانه': r.created_at ? formatDatabaseTime(r.created_at) : '',
  };
}

export function workbookSheets(input: WorkbookInput) {
  const periods = input.imprestPeriods ?? [];
  const expenseRows = (input.expenses ?? []).map((e) => transactionRow('expense', e, input.expenseCategories ?? [], periods));
  const incomeRows = (input.incomes ?? []).map((i) => transactionRow('income', i, input.incomeCategories ?? [], periods));
  const dateKey = (r: SheetRow) => String(r['تاریخ میلادی'] ?? '');
  // Array.prototype.sort is stable: equal dates keep expenses ahead of top-ups.
  const all = [...expenseRows, ...incomeRows].sort((a, b) => (dateKey(a) < dateKey(b) ? 1 : dateKey(a) > dateKey(b) ? -1 : 0));
  const summary: SheetRow[] = summarizeByCategory(
    all,
    (r) => ({ kind: String(r['نوع']), category: String(r['سرفصل']), subCategory: String(r['زیرسرفصل']) }),
    (r) => Number(r['مبلغ']) || 0,
  ).map((g) => ({ 'نوع': g.kind, 'سرفصل': g.category, 'زیرسرفصل': g.subCategory, 'تعداد': g.count, 'جمع مبلغ': g.total }));
  const transactions = { widths: 'fit' as const, amountColumns: TRANSACTION_AMOUNTS };
  return [
    { name: SHEET_NAMES[0], rows: all, ...transactions },
    { name: SHEET_NAMES[1], rows: expenseRows, ...transactions },
    { name: SHEET_NAMES[2], rows: incomeRows, ...transactions },
    { name: SHEET_NAMES[3], rows: summary, widths: 'fit' as const, amountColumns: SUMMARY_AMOUNTS },
  ];
}

export function CashflowWorkbook(input: WorkbookInput): Promise<Uint8Array> {
  return buildWorkbook(workbookSheets(input));
}
