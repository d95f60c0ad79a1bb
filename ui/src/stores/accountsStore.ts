// Cash boxes and bank accounts with their summary (total balance, number of accounts).

import { create } from 'zustand';
import { errorText, invokeCommand } from '../shell/commandClient';

export interface FinancialAccountRow {
  id: number;
  name: string;
  [key: string]: unknown;
}

interface AccountsState {
  accounts: FinancialAccountRow[];
  totalBalance: number;
  accountCount: number;
  loading: boolean;
  error: string | null;
  fetchAccounts: () => Promise<void>;
}

export const useAccountsStore = create<AccountsState>()((set) => ({
  accounts: [],
  totalBalance: 0,
  accountCount: 0,
  loading: false,
  error: null,
  fetchAccounts: async () => {
    set({ loading: true });
    try {
      const [accounts, summary] = await Promise.all([
        invokeCommand<FinancialAccountRow[] | null>('get_financial_accounts'),
        invokeCommand<[number, number] | null>('get_accounts_summary'),
      ]);
      const [totalBalance, accountCount] = summary ?? [0, 0];
      set({ accounts: accounts ?? [], totalBalance, accountCount, loading: false, error: null });
    } catch (error) {
      set({ loading: false, error: errorText(error) });
      throw error;
    }
  },
}));
