// What the accounts screen derives from accounts and ledger entries: the labels of the source
// types, the running balance in date order, the search of the ledger panel, the rows of the two
// ledger workbooks, the copied account details and the money texts of the screen.

import type { AccountLedgerEntry, FinancialAccount } from './accountsStore';
import { formatDatePattern, formatJalaliDate } from '../kit/dates';
import { fieldsMatch, formatMoney, formatNumber, type MoneyFormat } from '../kit/persian';
import { runningLedger, type LedgerLine, type SheetRow } from '../kit/spreadsheetExport';

export const LEDGER_SOURCE_LABELS: Readonly<Record<string, string>> = {
  opening: 'موجودی اولیه',
  opening_adjustment: 'تعدیل موجودی اولیه',
  transfer: 'انتقال',
  document_payment: 'پرداخت فاکتور',
  manual_payment: 'دریافت/پرداخت طرف‌حساب',
  manual_debt_payment: 'وصول/پرداخت طلب و بدهی',
  manual_debt_opening: 'ثبت اولیه طلب/بدهی',
  expense: 'هزینه',
  income: 'درآمد',
  cheque_cashed: 'نقد شدن چک',
};

type LabelledEntry = Pick<AccountLedgerEntry, 'source_type' | 'linked_invoice_numbers'>;

export function ledgerEntryTypeLabel(entry: LabelledEntry): string {
  if (entry.source_type === 'manual_payment' && entry.linked_invoice_numbers) {
    return `پرداخت دستی — فاکتور ${entry.linked_invoice_numbers}`;
  }
  const own = Object.prototype.hasOwnProperty.call(LEDGER_SOURCE_LABELS, entry.source_type);
  return (own ? LEDGER_SOURCE_LABELS[entry.source_type] : '') || entry.source_type || '—';
}

export interface LedgerDeleteOption {
  fullText: string;
  detachable: boolean;
  detachText?: string;
}

const DEBT_OPTION: LedgerDeleteOption = {
  fullText: 'رکورد طلب/بدهی مربوطه به‌طور کامل حذف می‌شود.',
  detachable: true,
  detachText: 'فقط این ردیف از گردش این حساب حذف می‌شود؛ رکورد طلب/بدهی دست‌نخورده می‌ماند.',
};

export const LEDGER_DELETE_OPTIONS: Readonly<Record<string, LedgerDeleteOption>> = {
  document_payment: {
    fullText: 'خودِ پرداختِ روی فاکتور هم حذف می‌شود و مانده‌ی فاکتور به‌اندازه‌ی این مبلغ افزایش می‌یابد.',
    detachable: true,
    detachText: 'پرداخت روی فاکتور دست‌نخورده باقی می‌ماند؛ فقط اتصالش به این حساب بانکی قطع می‌شود.',
  },
  manual_payment: {
    fullText:
      'خلاصه‌ی «دریافت/پرداخت طرف‌حساب» و همه‌ی پرداخت‌های فاکتوریِ اعمال‌شده از دلِ این خلاصه حذف می‌شوند و مانده‌ی فاکتور(های) مربوطه به‌اندازه‌ی مبلغ برگشتی افزایش می‌یابد.',
    detachable: true,
    detachText: 'خلاصه‌ی دریافت/پرداخت و پرداخت‌های فاکتوریش نگه داشته می‌شوند و فقط اتصالش به این حساب بانکی قطع می‌شود.',
  },
  expense: {
    fullText: 'رکورد هزینه هم به‌طور کامل از دفتر هزینه‌ها حذف می‌شود.',
    detachable: true,
    detachText: 'رکورد هزینه باقی می‌ماند و فقط اتصالش به این حساب بانکی قطع می‌شود.',
  },
  income: {
    fullText: 'رکورد درآمد هم به‌طور کامل از دفتر درآمدها حذف می‌شود.',
    detachable: true,
    detachText: 'رکورد درآمد باقی می‌ماند و فقط اتصالش به این حساب بانکی قطع می‌شود.',
  },
  manual_debt_payment: DEBT_OPTION,
  manual_debt_opening: DEBT_OPTION,
  cheque_cashed: {
    fullText: 'چک از حالت «نقد شده» خارج و به وضعیت قبل بازمی‌گردد.',
    detachable: false,
  },
  transfer: {
    fullText: 'انتقال بین حساب‌ها لغو می‌شود و موجودی هر دو حساب اصلاح می‌گردد.',
    detachable: false,
  },
};

export const UNLISTED_FULL_DELETE_TEXT = 'رکورد منبع مرتبط با این تراکنش نیز حذف می‌شود.';

export function deleteOptionOf(sourceType: string): LedgerDeleteOption {
  return Object.prototype.hasOwnProperty.call(LEDGER_DELETE_OPTIONS, sourceType)
    ? LEDGER_DELETE_OPTIONS[sourceType]
    : { fullText: UNLISTED_FULL_DELETE_TEXT, detachable: false };
}

// What a ledger row offers: transfers are cancelled as a whole, opening balances change only
// through the account's form, everything else goes through the delete dialog.
export type LedgerRowAction = 'cancel_transfer' | 'delete' | 'none';

export function ledgerRowAction(entry: Pick<AccountLedgerEntry, 'source_type' | 'source_id'>): LedgerRowAction {
  if (entry.source_type === 'opening' || entry.source_type === 'opening_adjustment') return 'none';
  if (entry.source_type === 'transfer' && entry.source_id !== null && entry.source_id !== undefined) return 'cancel_transfer';
  return 'delete';
}

export type RunningLine = LedgerLine<AccountLedgerEntry>;

// The entries oldest first (by date text, then id), numbered from 1, each with the sum of its
// amount and all before it. Prints and workbooks use it; the screen lists newest first.
export const withRunningBalance = (entries: AccountLedgerEntry[]): RunningLine[] =>
  runningLedger(entries, (e) => String(e.entry_date));

// The ledger panel's search: trimmed, without regard to case, over the type label, the
// description and the other party's name.
export function searchLedger(entries: AccountLedgerEntry[], text: string): AccountLedgerEntry[] {
  const needle = text.trim();
  if (!needle) return entries;
  return entries.filter((e) => fieldsMatch([ledgerEntryTypeLabel(e), e.description, e.counterparty_account_name], needle));
}

export const GREEN = '#52c41a';
export const RED = '#ff4d4f';
export const MINUS = '\u2212';

// The amount of a ledger row on screen: money in (zero too) with "+", money out without a sign
// but in red.
export function screenAmount(amount: number, format: MoneyFormat): { text: string; color: string } {
  return amount >= 0
    ? { text: `+${formatMoney(amount, format)}`, color: GREEN }
    : { text: formatMoney(Math.abs(amount), format), color: RED };
}

// The amount of a ledger row in print: "—" for zero, else the sign and the grouped digits.
export function printedAmount(amount: number, precision: 0 | 2): string {
  if (amount === 0) return '—';
  return `${amount > 0 ? '+' : MINUS}${formatNumber(Math.abs(amount), precision)}`;
}

export const accountTypeLabel = (account: Pick<FinancialAccount, 'account_type'>) =>
  account.account_type === 'cash' ? 'صندوق' : 'بانک';

// ---- workbooks ----

export const amountHeading = (label: string) => `مبلغ (${label})`;
export const balanceHeading = (label: string) => `مانده (${label})`;

export const LEDGER_SHEET_NAME = 'گردش-حساب';
export const ALL_ACCOUNTS_SHEET_NAME = 'همه-حساب‌ها';

export function ledgerSheetColumns(currencyLabel: string): string[] {
  return ['ردیف', 'تاریخ', 'نوع', amountHeading(currencyLabel), balanceHeading(currencyLabel), 'طرف', 'شرح'];
}

// The ledger columns that hold money, in both ledger workbooks.
export const ledgerAmountColumns = (currencyLabel: string) => [amountHeading(currencyLabel), balanceHeading(currencyLabel)];

function lineCells(line: RunningLine, currencyLabel: string): SheetRow {
  const e = line.entry;
  return {
    'ردیف': line.row,
    'تاریخ': formatJalaliDate(e.entry_date),
    'نوع': ledgerEntryTypeLabel(e),
    [amountHeading(currencyLabel)]: e.amount,
    [balanceHeading(currencyLabel)]: line.balance,
    'طرف': e.counterparty_account_name ?? '',
    'شرح': e.description ?? '',
  };
}

export function ledgerSheetRows(entries: AccountLedgerEntry[], currencyLabel: string): SheetRow[] {
  const lines = withRunningBalance(entries);
  if (lines.length === 0) return [{ 'شرح': 'گردشی ثبت نشده' }];
  return lines.map((line) => lineCells(line, currencyLabel));
}

export function allAccountsSheetColumns(currencyLabel: string): string[] {
  return ['حساب', ...ledgerSheetColumns(currencyLabel)];
}

export function allAccountsSheetRows(
  ledgers: Array<{ account: Pick<FinancialAccount, 'name'>; entries: AccountLedgerEntry[] }>,
  currencyLabel: string,
): SheetRow[] {
  const rows: SheetRow[] = [];
  for (const { account, entries } of ledgers) {
    for (const line of withRunningBalance(entries)) rows.push({ 'حساب': account.name, ...lineCells(line, currencyLabel) });
  }
  return rows.length ? rows : [{ 'حساب': '', 'ردیف': '', 'تاریخ': '', 'نوع': '', 'شرح': 'هیچ تراکنشی ثبت نشده' }];
}

// ---- copied details ----

export function accountCopyText(account: FinancialAccount): string {
  const fields: Array<[string, string | null]> = [
    ['نام حساب: ', account.name],
    ['بانک: ', account.bank_name],
    ['شعبه: ', account.branch_name],
    ['شماره حساب: ', account.account_number],
    ['شماره کارت: ', account.card_number],
    ['شبا: ', account.iban],
  ];
  return fields
    .filter(([, value]) => value !== null && value !== undefined && value !== '')
    .map(([label, value]) => label + value)
    .join('\n');
}

// Today's local date as the back end stores dates.
export const todayIso = (now: Date = new Date()) => formatDatePattern(now, 'YYYY-MM-DD');
