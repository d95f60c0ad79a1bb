// Imprest periods with their computed totals, and the lists of one period's expenses and top-ups.
// The store never patches its copy: every change is followed by a fresh read of the whole list,
// so the chips, the table and the cashflow screen's tab count always show what the book holds.

import { create } from 'zustand';
import { invokeCommand, onServerPcOnly, type CommandName, type CommandParams, type CommandResult } from '../kit/commandClient';
import { changeThenRead } from '../kit/storeChanges';
import { joinedRead } from '../kit/joinedRead';
import type { ImprestPeriod, ImprestPeriodExpense, ImprestPeriodIncome, ImprestPeriodInput } from '../contract/commands';

// A period as the back end reads it (spent, charged and remaining are summed from the linked
// expenses and top-ups at every read), the back end's short rows of its expenses and top-ups (not
// the cashflow store's full ones), and what the page sends to open or edit one.
export type { ImprestPeriod, ImprestPeriodExpense, ImprestPeriodIncome, ImprestPeriodInput } from '../contract/commands';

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
  const change = <K extends CommandName>(name: K, args: CommandParams<K>): Promise<CommandResult<K>> =>
    changeThenRead(name, args, get().fetchPeriods, 'Reading the imprest periods again failed:');

  // Never rejects: the shell polls this, and a failed read leaves the previous list in place.
  // On a PC in client mode the LAN server serves no imprest command: nothing is read (the tab and
  // the form say where the periods are kept).
  const periods = joinedRead(async () => {
    if (onServerPcOnly('get_imprest_periods')) return;
    set({ loading: true });
    try {
      const list = await invokeCommand('get_imprest_periods');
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
      const period = await invokeCommand('get_imprest_period', { id });
      set({ selectedPeriod: period });
      return period;
    },

    fetchPeriodExpenses: async (id) => {
      const expenses = (await invokeCommand('get_imprest_period_expenses', { id })) ?? [];
      set({ periodExpenses: expenses });
      return expenses;
    },

    fetchPeriodIncomes: async (id) =>
      (await invokeCommand('get_imprest_period_incomes', { id })) ?? [],

    addPeriod: (period) => change('add_imprest_period', { period }),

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
