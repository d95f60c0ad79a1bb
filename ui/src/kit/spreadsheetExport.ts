// Spreadsheet exports: workbooks built in the page from rows of plain objects (one sheet per
// list), saved through the save dialog and written by the back end from base64.

import { message } from 'antd';
import { errorText } from './commandClient';
import { utcDateStamp } from './backupFiles';
import { BEYOND_EXACT_AMOUNT, isBeyondExactAmount } from './persian';
import { fileSafe } from './print';
import { askPathAndWrite } from './saveFile';

export type SheetRow = Record<string, string | number | null | undefined>;

export interface SheetSpec {
  name: string;
  rows: SheetRow[];
  // Headings in order; by default the keys of the first row.
  columns?: string[];
  // Character widths per column; 'fit' sizes each column to its longest text.
  widths?: number[] | 'fit';
  // The headings whose cells are amounts of money.
  amountColumns?: readonly string[];
}

// How an amount cell shows its number: in groups of three, as an accountant reads a figure, while
// the cell still holds the number itself for sums and formulas.
const AMOUNT_FORMAT = '#,##0';

// What an amount cell holds: the number, or, beyond the whole numbers the page holds exactly, the
// text the printed reports show in its place, since no digit of a rounded figure can be trusted.
function amountCell(value: SheetRow[string]): SheetRow[string] {
  return typeof value === 'number' && isBeyondExactAmount(value) ? BEYOND_EXACT_AMOUNT : value;
}

// An amount as the grouped format shows it, for the width of its column.
const groupedLength = (n: number) => Math.trunc(n).toString().replace(/\B(?=(\d{3})+(?!\d))/g, ',').length;

// Longest text in the column, its heading included, plus 2, kept within 10 to 42 characters; an
// amount counts as it shows, with its group separators.
export function fittedColumnWidths(columns: string[], rows: SheetRow[], amountColumns: readonly string[] = []): number[] {
  return columns.map((column) => {
    const amounts = amountColumns.includes(column);
    let longest = column.length;
    for (const row of rows) {
      const v = amounts ? amountCell(row[column]) : row[column];
      const len = v === null || v === undefined ? 0 : typeof v === 'number' && amounts ? groupedLength(v) : String(v).length;
      if (len > longest) longest = len;
    }
    return Math.min(42, Math.max(10, longest + 2));
  });
}

export async function buildWorkbook(sheets: SheetSpec[]): Promise<Uint8Array> {
  const ExcelJS = (await import('exceljs')).default;
  const workbook = new ExcelJS.Workbook();
  for (const sheet of sheets) {
    // Right to left, as a Persian reader expects the columns.
    const ws = workbook.addWorksheet(sheet.name, { views: [{ rightToLeft: true }] });
    const columns = sheet.columns ?? Object.keys(sheet.rows[0] ?? {});
    const amountColumns = sheet.amountColumns ?? [];
    const widths = sheet.widths === 'fit' ? fittedColumnWidths(columns, sheet.rows, amountColumns) : sheet.widths;
    ws.columns = columns.map((header, i) => ({ header, key: header, ...(widths?.[i] ? { width: widths[i] } : {}) }));
    const amounts = columns.map((c) => amountColumns.includes(c));
    for (const row of sheet.rows) {
      const added = ws.addRow(columns.map((c, i) => (amounts[i] ? amountCell(row[c]) : row[c]) ?? null));
      amounts.forEach((amount, i) => {
        const cell = added.getCell(i + 1);
        if (amount && typeof cell.value === 'number') cell.numFmt = AMOUNT_FORMAT;
      });
    }
  }
  const buffer = await workbook.xlsx.writeBuffer();
  return new Uint8Array(buffer as ArrayBuffer);
}

// Asks where to save and writes the workbook. Answers the written path, or null when cancelled.
export function writeSpreadsheet(bytes: Uint8Array, proposedName: string): Promise<string | null> {
  return askPathAndWrite({ dialog: 'save_excel_file_dialog', extension: '.xlsx', proposedName, bytes, form: 'base64' });
}

// The export steps of a screen: build, save, and tell the user how it went. A cancelled dialog
// shows nothing.
export async function saveSpreadsheet(
  build: Uint8Array | (() => Promise<Uint8Array>),
  proposedName: string,
  successMessage: string,
  fallbackError: string,
): Promise<string | null> {
  try {
    const bytes = typeof build === 'function' ? await build() : build;
    const path = await writeSpreadsheet(bytes, proposedName);
    if (path) message.success(successMessage);
    return path;
  } catch (error) {
    message.error(errorText(error, fallbackError));
    return null;
  }
}

// ---- proposed file names ----

export function cashflowExportName(filtered: boolean, now: Date = new Date()): string {
  return `imprest-transactions-${filtered ? 'filtered-' : ''}${utcDateStamp(now)}.xlsx`;
}

export function accountLedgerExportName(accountName: string, now: Date = new Date()): string {
  const safe = fileSafe(accountName) || 'account';
  return `ledger-${safe}-${utcDateStamp(now)}.xlsx`;
}

export function allAccountsExportName(now: Date = new Date()): string {
  return `all-accounts-${utcDateStamp(now)}.xlsx`;
}

// ---- ledger rows ----

export interface LedgerLine<T> {
  entry: T;
  row: number;
  balance: number;
}

// A running sum of amounts, added as whole numbers of any size so that no partial sum is rounded:
// each sum it answers is exact while it lies within the whole numbers the page holds exactly, and
// lies beyond them when the true sum does (an amount cell then shows BEYOND_EXACT_AMOUNT), never a
// nearby figure. The book keeps whole amounts; anything else counts as its nearest whole number.
function exactRunningSum(): (amount: number) => number {
  let sum = 0n;
  return (amount) => {
    if (Number.isFinite(amount)) sum += BigInt(Math.round(amount));
    return Number(sum);
  };
}

// Entries oldest first (by date, then id), numbered from 1, each with the running sum of the
// signed amounts as its balance.
export function runningLedger<T extends { id: number; amount: number }>(entries: T[], dateOf: (e: T) => string): LedgerLine<T>[] {
  const sorted = [...entries].sort((a, b) => {
    const da = dateOf(a);
    const db = dateOf(b);
    return da < db ? -1 : da > db ? 1 : a.id - b.id;
  });
  const add = exactRunningSum();
  return sorted.map((entry, i) => ({ entry, row: i + 1, balance: add(entry.amount) }));
}

// Groups rows by kind, category and sub-category with their count and total, ordered in Persian
// collation.
export function summarizeByCategory<T>(
  rows: T[],
  keyOf: (r: T) => { kind: string; category: string; subCategory: string },
  amountOf: (r: T) => number,
) {
  const groups = new Map<string, { kind: string; category: string; subCategory: string; count: number; total: number }>();
  const sums = new Map<string, (amount: number) => number>();
  for (const r of rows) {
    const k = keyOf(r);
    const id = JSON.stringify([k.kind, k.category, k.subCategory]);
    const g = groups.get(id) ?? { ...k, count: 0, total: 0 };
    const add = sums.get(id) ?? exactRunningSum();
    g.count += 1;
    g.total = add(amountOf(r));
    groups.set(id, g);
    sums.set(id, add);
  }
  const collator = new Intl.Collator('fa');
  return [...groups.values()].sort(
    (a, b) => collator.compare(a.kind, b.kind) || collator.compare(a.category, b.category) || collator.compare(a.subCategory, b.subCategory),
  );
}
