// Cash boxes and bank accounts: the list with its summary (total balance, number of accounts), the
// ledger of the one account whose ledger is open, and the commands that change them.
//
// A change whose command succeeded resolves as a success even when the reading of the lists after
// it fails: the change is done, and the store keeps the failed reading's text for its screen.

import { create } from 'zustand';
import { errorText, invokeCommand } from '../kit/commandClient';
import { changeThenRead, readAfterChange } from '../kit/storeChanges';
import { joinedRead } from '../kit/joinedRead';
import type { AccountLedgerEntry, AccountTransferInput, FinancialAccount, FinancialAccountInput } from '../contract/commands';

export type { AccountLedgerEntry, AccountTransferInput, FinancialAccount, FinancialAccountInput } from '../contract/commands';

export interface AccountsState {
  accounts: FinancialAccount[];
  totalBalance: number;
  accountCount: number;
  ledger: AccountLedgerEntry[];
  ledgerAccountId: number | null;
  loading: boolean;
  ledgerLoading: boolean;
  error: string | null;
  fetchAccounts: () => Promise<void>;
  // The accounts for the shell's start and a screen's opening: joins a fetchAccounts on its way.
  loadAccounts: () => Promise<void>;
  addAccount: (account: FinancialAccountInput) => Promise<number>;
  updateAccount: (id: number, account: FinancialAccountInput) => Promise<void>;
  deleteAccount: (id: number) => Promise<void>;
  transfer: (transfer: AccountTransferInput) => Promise<void>;
  cancelTransfer: (transferId: number) => Promise<void>;
  deleteLedgerEntry: (entryId: number, cascade: boolean) => Promise<void>;
  readAfterLedgerDelete: () => Promise<void>;
  fetchLedger: (accountId: number) => Promise<void>;
  clearLedger: () => void;
  getDefaultAccountId: () => Promise<number | null>;
  readLedger: (accountId: number) => Promise<AccountLedgerEntry[]>;
}

const ACCOUNTS_READ_FAILED = 'Reading the accounts again failed:';
const LEDGER_READ_FAILED = 'Reading the ledger again failed:';

export const useAccountsStore = create<AccountsState>()((set, get) => {
  // Counts ledger readings so that only the latest one fills the panel: a slow answer for an
  // account the user has already left must not replace the ledger now shown.
  let ledgerRequest = 0;

  const readAccounts = () => readAfterChange(get().fetchAccounts, ACCOUNTS_READ_FAILED);

  const accounts = joinedRead(async () => {
    set({ loading: true, error: null });
    try {
      const [list, summary] = await Promise.all([
        invokeCommand('get_financial_accounts'),
        invokeCommand('get_accounts_summary'),
      ]);
      const [totalBalance, accountCount] = summary ?? [0, 0];
      set({ accounts: list ?? [], totalBalance: totalBalance ?? 0, accountCount: accountCount ?? 0, loading: false });
    } catch (error) {
      set({ loading: false, error: errorText(error) });
      throw error;
    }
  });

  // Reads the open ledger again; only when it is the ledger of `onlyFor`, if that is given.
  async function readOpenLedger(onlyFor?: number) {
    const open = get().ledgerAccountId;
    if (open === null || (onlyFor !== undefined && open !== onlyFor)) return;
    await readAfterChange(() => get().fetchLedger(open), LEDGER_READ_FAILED);
  }

  return {
    accounts: [],
    totalBalance: 0,
    accountCount: 0,
    ledger: [],
    ledgerAccountId: null,
    loading: false,
    ledgerLoading: false,
    error: null,

    fetchAccounts: accounts.read,
    loadAccounts: accounts.load,

    addAccount: (account) => changeThenRead('add_financial_account', { account }, get().fetchAccounts, ACCOUNTS_READ_FAILED),

    updateAccount: async (id, account) => {
      await changeThenRead('update_financial_account', { id, account }, get().fetchAccounts, ACCOUNTS_READ_FAILED);
      await readOpenLedger(id);
    },

    deleteAccount: async (id) => {
      await invokeCommand('delete_financial_account', { id });
      if (get().ledgerAccountId === id) get().clearLedger();
      await readAccounts();
    },

    transfer: async (transfer) => {
      await changeThenRead('transfer_between_accounts', { transfer }, get().fetchAccounts, ACCOUNTS_READ_FAILED);
      await readOpenLedger();
    },

    cancelTransfer: async (transferId) => {
      await changeThenRead('cancel_account_transfer', { transferId }, get().fetchAccounts, ACCOUNTS_READ_FAILED);
      await readOpenLedger();
    },

    // Deletes one ledger entry, with its source record when `cascade`, else only from this account.
    // The dialog closes before the lists are read again (readAfterLedgerDelete).
    deleteLedgerEntry: async (entryId, cascade) => {
      await invokeCommand('delete_account_ledger_entry', { entryId, cascade });
    },

    readAfterLedgerDelete: async () => {
      await readOpenLedger();
      await readAccounts();
    },

    fetchLedger: async (accountId) => {
      const request = ++ledgerRequest;
      // Another account's rows never show under this account's heading; a reading of the same
      // account keeps its rows until the new ones come.
      if (get().ledgerAccountId !== accountId) set({ ledger: [] });
      set({ ledgerAccountId: accountId, ledgerLoading: true });
      try {
        // The contract does not type this answer yet.
        const ledger = await invokeCommand('get_account_ledger', { accountId });
        if (request === ledgerRequest) set({ ledger: ledger ?? [], ledgerLoading: false });
      } catch (error) {
        if (request === ledgerRequest) set({ ledgerLoading: false });
        throw error;
      }
    },

    clearLedger: () => {
      ledgerRequest += 1;
      set({ ledger: [], ledgerAccountId: null, ledgerLoading: false });
    },

    getDefaultAccountId: async () => {
      const id = await invokeCommand('get_default_financial_account_id');
      return id ?? null;
    },

    // One account's ledger for a workbook, leaving the open ledger as it is.
    readLedger: async (accountId) =>
      // The contract does not type this answer yet.
      (await invokeCommand('get_account_ledger', { accountId })) ?? [],
  };
});
