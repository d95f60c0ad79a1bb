// Imprest periods with their computed totals, and the lists of one period's expenses and top-ups.
// The store never patches its copy: every change is followed by a fresh read of the whole list,
// so the chips, the table and the cashflow screen's tab count always show what the book holds.

import { create } from 'zustand';
import { invokeUntyped, onServerPcOnly } from '../kit/commandClient';
import { changeThenReadUntyped } from '../kit/storeChanges';
import { joinedRead } from '../kit/joinedRead';

// One period as the back end reads it; spent, charged and remaining are summed from the linked
// expenses and top-ups at every read.
export interface ImprestPeriod {
  id: number;
  period_number: string | null;
  title: string;
  holder_contact_id: number | null;
  holder_name: string | null;
  account_id: number | null;
  start_date: string;
  end_date: string | null;
  cap_amount: number;
  opening_amount: number;
  status: string;
  settled_at: string | null;
  settlement_amount: number | null;
  notes: string | null;
  created_at: string | null;
  spent_amount: number;
  charged_amount: number;
  remaining_amount: number;
  expense_count: number;
}

// The fields a period's expense and top-up share. They are the back end's short rows of the period's
// records, not the cashflow store's full ones.
interface PeriodRecordFields {
  id: number;
  category_name: string;
  amount: number;
  total_amount: number;
  description: string | null;
  payment_method: string;
  payment_status: string;
}

export interface ImprestPeriodExpense extends PeriodRecordFields {
  expense_number: string;
  expense_date: string;
  supplier_name: string | null;
}

export interface ImprestPeriodIncome extends PeriodRecordFields {
  income_number: string;
  income_date: string;
}

// What the page sends to open or edit a period. The number is never sent: the back end issues it.
export interface ImprestPeriodInput {
  title: string;
  holder_contact_id: number | null;
  holder_name: string | null;
  account_id: number | null;
  start_date: string | null;
  end_date: string | null;
  cap_amount: number;
  opening_amount: number;
  notes: string | null;
}

interface ImprestState {
  periods: ImprestPeriod[];
  loading: boolean;
  selectedPeriod: ImprestPeriod | null;
  periodExpenses: ImprestPeriodExpense[];
  fetchPeriods: () => Promise<void>;
  // The periods for the shell's start and a screen's opening: joins a fetchPeriods on its way.
  loadPeriods: () => Promise<void>;
  fetchPeriod: (id: number) => Promise<ImprestPeriod>;
  fetchPeriodExpenses: (id: number) => Promise<ImprestPeriodExpense[]>;
  fetchPeriodIncomes: (id: number) => Promise<ImprestPeriodIncome[]>;
  addPeriod: (period: ImprestPeriodInput) => Promise<number>;
  updatePeriod: (id: number, period: ImprestPeriodInput) => Promise<void>;
  settlePeriod: (id: number, settledAt: string, settlementAmount?: number | null) => Promise<void>;
  reopenPeriod: (id: number) => Promise<void>;
  deletePeriod: (id: number) => Promise<void>;
}

export const useImprestStore = create<ImprestState>()((set, get) => {
  // Runs a change command, then reads the list again, and answers the command's result.
  const change = <T>(name: string, args: Record<string, unknown>) =>
    changeThenReadUntyped<T>(name, args, get().fetchPeriods, 'Reading the imprest periods again failed:');

  // Never rejects: the shell polls this, and a failed read leaves the previous list in place.
  // On a PC in client mode the LAN server serves no imprest command: nothing is read (the tab and
  // the form say where the periods are kept).
  const periods = joinedRead(async () => {
    if (onServerPcOnly('get_imprest_periods')) return;
    set({ loading: true });
    try {
      const list = await invokeUntyped<ImprestPeriod[] | null>('get_imprest_periods');
      set({ periods: list ?? [], loading: false });
    } catch (error) {
      set({ loading: false });
      console.error('fetchPeriods failed:', error);
    }
  });

  return {
    periods: [],
    loading: false,
    selectedPeriod: null,
    periodExpenses: [],

    fetchPeriods: periods.read,
    loadPeriods: periods.load,

    fetchPeriod: async (id) => {
      const period = await invokeUntyped<ImprestPeriod>('get_imprest_period', { id });
      set({ selectedPeriod: period });
      return period;
    },

    fetchPeriodExpenses: async (id) => {
      const expenses = (await invokeUntyped<ImprestPeriodExpense[] | null>('get_imprest_period_expenses', { id })) ?? [];
      set({ periodExpenses: expenses });
      return expenses;
    },

    fetchPeriodIncomes: async (id) =>
      (await invokeUntyped<ImprestPeriodIncome[] | null>('get_imprest_period_incomes', { id })) ?? [],

    addPeriod: (period) => change<number>('add_imprest_period', { period }),

    updatePeriod: async (id, period) => {
      await change('update_imprest_period', { id, period });
    },

    settlePeriod: async (id, settledAt, settlementAmount) => {
      await change('settle_imprest_period', { id, settledAt, settlementAmount: settlementAmount ?? null });
    },

    reopenPeriod: async (id) => {
      await change('reopen_imprest_period', { id });
    },

    deletePeriod: async (id) => {
      await change('delete_imprest_period', { id });
    },
  };
});
