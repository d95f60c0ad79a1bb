// The two ledger workbooks: the full ledger of one account, and the ledgers of all accounts on one
// sheet. Both are built in the page, saved through the save dialog, and report how it went.

import {
  accountLedgerExportName,
  allAccountsExportName,
  buildWorkbook,
  saveSpreadsheet,
} from '../kit/spreadsheetExport';
import { useAccountsStore, type AccountLedgerEntry, type FinancialAccount } from './accountsStore';
import {
  ALL_ACCOUNTS_SHEET_NAME,
  LEDGER_SHEET_NAME,
  allAccountsSheetColumns,
  allAccountsSheetRows,
  ledgerAmountColumns,
  ledgerSheetColumns,
  ledgerSheetRows,
} from './ledgerFigures';

const EXPORT_FAILED = 'خروجی اکسل انجام نشد';

// The suggested name of one account's workbook; a name of only blanks or unsafe characters
// becomes "account".
export const ledgerWorkbookName = (accountName: string, now?: Date) => accountLedgerExportName(accountName.trim(), now);

export function exportLedgerWorkbook(account: FinancialAccount, entries: AccountLedgerEntry[], currencyLabel: string) {
  return saveSpreadsheet(
    () =>
      buildWorkbook([
        {
          name: LEDGER_SHEET_NAME,
          columns: ledgerSheetColumns(currencyLabel),
          rows: ledgerSheetRows(entries, currencyLabel),
          widths: 'fit',
          amountColumns: ledgerAmountColumns(currencyLabel),
        },
      ]),
    ledgerWorkbookName(account.name),
    'فایل اکسل ذخیره شد',
    EXPORT_FAILED,
  );
}

// Reads the accounts' ledgers one after the other (the back end serves one at a time anyway); the
// first failure ends the export with its text.
export function exportAllAccountsWorkbook(accounts: FinancialAccount[], currencyLabel: string) {
  return saveSpreadsheet(
    async () => {
      const ledgers = [];
      for (const account of accounts) {
        ledgers.push({ account, entries: await useAccountsStore.getState().readLedger(account.id) });
      }
      return buildWorkbook([
        {
          name: ALL_ACCOUNTS_SHEET_NAME,
          columns: allAccountsSheetColumns(currencyLabel),
          rows: allAccountsSheetRows(ledgers, currencyLabel),
          widths: 'fit',
          amountColumns: ledgerAmountColumns(currencyLabel),
        },
      ]);
    },
    allAccountsExportName(),
    'فایل اکسل همه حساب‌ها ذخیره شد',
    EXPORT_FAILED,
  );
}
