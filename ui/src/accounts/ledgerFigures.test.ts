// @vitest-environment node
import type { AccountLedgerEntry, FinancialAccount } from './accountsStore';
import {
  accountCopyText,
  allAccountsSheetRows,
  deleteOptionOf,
  ledgerEntryTypeLabel,
  ledgerRowAction,
  ledgerSheetRows,
  printedAmount,
  screenAmount,
  searchLedger,
  withRunningBalance,
} from './ledgerFigures';
import { ledgerWorkbookName } from './ledgerExports';
import { plain } from '../test/text';

function entry(id: number, entry_date: string, amount: number, extra: Partial<AccountLedgerEntry> = {}): AccountLedgerEntry {
  return {
    id, account_id: 1, entry_date, amount, direction: amount < 0 ? 'out' : 'in', source_type: 'expense', source_id: id,
    counterparty_account_id: null, counterparty_account_name: null, description: null, created_at: '2024-01-01 00:00:00',
    linked_invoice_numbers: null, ...extra,
  };
}

// Newest first, as the ledger command answers; ids out of date order on purpose.
const ledger = [
  entry(2, '2024-03-10', -300),
  entry(5, '2024-03-10', 50),
  entry(9, '2024-02-01', 1000),
  entry(1, '2024-02-15', -200),
  entry(7, '2024-02-15', 0),
];

test('the running balance follows the date order, then the id, from zero', () => {
  const lines = withRunningBalance(ledger).map((l) => [l.row, l.entry.id, l.balance]);
  expect(lines).toEqual([
    [1, 9, 1000],
    [2, 1, 800],
    [3, 7, 800],
    [4, 2, 500],
    [5, 5, 550],
  ]);
  expect(withRunningBalance([])).toEqual([]);
  expect(ledger.map((e) => e.id)).toEqual([2, 5, 9, 1, 7]);
});

test('type labels: the table, invoice numbers of a manual payment, unknown and empty types', () => {
  const cases: Array<[Partial<AccountLedgerEntry>, string]> = [
    [{ source_type: 'opening' }, 'موجودی اولیه'],
    [{ source_type: 'manual_payment' }, 'دریافت/پرداخت طرفحساب'],
    [{ source_type: 'manual_payment', linked_invoice_numbers: 'F-1,F-2' }, 'پرداخت دستی — فاکتور F-1,F-2'],
    [{ source_type: 'transfer', linked_invoice_numbers: 'F-1' }, 'انتقال'],
    [{ source_type: 'bonus' }, 'bonus'],
    [{ source_type: '' }, '—'],
    [{ source_type: 'constructor' }, 'constructor'],
  ];
  for (const [fields, label] of cases) {
    expect(plain(ledgerEntryTypeLabel(entry(1, '2024-01-01', 1, fields))), JSON.stringify(fields)).toBe(label);
  }
});

test('search trims, ignores case and digit script, and looks at the label, description and other party', () => {
  const rows = [
    entry(1, '2024-01-01', 5, { description: 'Rent for office ۱۲' }),
    entry(2, '2024-01-01', 5, { source_type: 'transfer', counterparty_account_name: 'بانک ملت' }),
    entry(3, '2024-01-01', 5, { source_type: 'income', description: null }),
  ];
  const cases: Array<[string, number[]]> = [
    ['  OFFICE ', [1]],
    ['ملت', [2]],
    ['انتقال', [2]],
    ['درآمد', [3]],
    ['   ', [1, 2, 3]],
    ['nothing', []],
    ['12', [1]],
  ];
  for (const [text, ids] of cases) expect(searchLedger(rows, text).map((e) => e.id), text).toEqual(ids);
});

test('amounts: on screen zero counts as money in; in print zero is a dash and the minus is U+2212', () => {
  const format = { currencyLabel: 'ریال', precision: 0 as const };
  expect(screenAmount(0, format)).toEqual({ text: '+۰ ریال', color: '#52c41a' });
  expect(screenAmount(-1500, format)).toEqual({ text: '۱٬۵۰۰ ریال', color: '#ff4d4f' });
  expect(screenAmount(1500, format).text).toBe('+۱٬۵۰۰ ریال');
  const printed: Array<[number, 0 | 2, string]> = [
    [0, 0, '—'],
    [1500, 0, '+۱٬۵۰۰'],
    [-1500, 0, '\u2212۱٬۵۰۰'],
    [-1500, 2, '\u2212۱٬۵۰۰'],
  ];
  for (const [amount, precision, text] of printed) expect(printedAmount(amount, precision), String(amount)).toBe(text);
});

test('row actions and delete options: transfers cancel, openings offer nothing, cheques only delete in full', () => {
  const actions: Array<[string, number | null, string]> = [
    ['transfer', 4, 'cancel_transfer'],
    ['transfer', null, 'delete'],
    ['opening', null, 'none'],
    ['opening_adjustment', null, 'none'],
    ['cheque_cashed', 3, 'delete'],
    ['expense', 3, 'delete'],
  ];
  for (const [source_type, source_id, action] of actions) {
    expect(ledgerRowAction({ source_type, source_id }), `${source_type} ${source_id}`).toBe(action);
  }
  expect(deleteOptionOf('cheque_cashed').detachable).toBe(false);
  expect(deleteOptionOf('expense').detachable).toBe(true);
  expect(deleteOptionOf('manual_debt_opening').detachable).toBe(true);
  expect(plain(deleteOptionOf('something_new').fullText)).toBe('رکورد منبع مرتبط با این تراکنش نیز حذف میشود.');
  expect(deleteOptionOf('something_new').detachable).toBe(false);
});

test('workbook rows: running balance in date order, empty ledgers as one marked row', () => {
  const rows = ledgerSheetRows([entry(2, '2024-02-02', -40, { description: 'x' }), entry(1, '2024-02-01', 100)], 'تومان');
  expect(rows.map((r) => [r['ردیف'], r['مبلغ (تومان)'], r['مانده (تومان)'], r['طرف'], r['شرح']])).toEqual([
    [1, 100, 100, '', ''],
    [2, -40, 60, '', 'x'],
  ]);
  expect(rows[0]['تاریخ']).toBe('۱۴۰۲/۱۱/۱۲');
  expect(ledgerSheetRows([], 'تومان')).toEqual([{ 'شرح': 'گردشی ثبت نشده' }]);

  const all = allAccountsSheetRows(
    [
      { account: { name: 'صندوق' }, entries: [entry(3, '2024-01-05', 10), entry(4, '2024-01-01', 5)] },
      { account: { name: 'بانک' }, entries: [] },
      { account: { name: 'ملت' }, entries: [entry(8, '2024-01-01', -1)] },
    ],
    'تومان',
  );
  expect(all.map((r) => [r['حساب'], r['ردیف'], r['مانده (تومان)']])).toEqual([
    ['صندوق', 1, 5],
    ['صندوق', 2, 15],
    ['ملت', 1, -1],
  ]);
  expect(allAccountsSheetRows([{ account: { name: 'a' }, entries: [] }], 'تومان')).toEqual([
    { 'حساب': '', 'ردیف': '', 'تاریخ': '', 'نوع': '', 'شرح': 'هیچ تراکنشی ثبت نشده' },
  ]);
});

test('the suggested workbook name replaces unsafe characters and falls back to "account"', () => {
  const now = new Date(Date.UTC(2024, 6, 5, 23, 30));
  const cases: Array<[string, string]> = [
    ['بانک/ملت:جاری', 'ledger-بانک-ملت-جاری-2024-07-05.xlsx'],
    ['  صندوق  ', 'ledger-صندوق-2024-07-05.xlsx'],
    ['   ', 'ledger-account-2024-07-05.xlsx'],
    ['a*b?c"d<e>f|g\\h', 'ledger-a-b-c-d-e-f-g-h-2024-07-05.xlsx'],
  ];
  for (const [name, file] of cases) expect(ledgerWorkbookName(name, now), name).toBe(file);
});

test('copied details list only the fields that are present, in order', () => {
  const account = {
    id: 1, name: 'ملت', account_type: 'bank', initial_balance: 0, balance: 0, bank_name: 'ملت', account_number: null,
    card_number: '6104', iban: '', branch_name: 'مرکزی', color: null, is_default: false, is_active: true, notes: null,
    created_at: '',
  } satisfies FinancialAccount;
  expect(accountCopyText(account)).toBe('نام حساب: ملت\nبانک: ملت\nشعبه: مرکزی\nشماره کارت: 6104');
});
