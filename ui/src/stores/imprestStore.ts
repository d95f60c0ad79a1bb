// Imprest periods with their computed totals.

import { create } from 'zustand';
import { invokeCommand } from '../shell/commandClient';

export interface ImprestPeriodRow {
  id: number;
  [key: string]: unknown;
}

interface ImprestState {
  periods: ImprestPeriodRow[];
  fetchPeriods: () => Promise<void>;
}

export const useImprestStore = create<ImprestState>()((set) => ({
  periods: [],
  fetchPeriods: async () => {
    try {
      const periods = await invokeCommand<ImprestPeriodRow[] | null>('get_imprest_periods');
      set({ periods: periods ?? [] });
    } catch (error) {
      console.error('fetchPeriods failed:', error);
    }
  },
}));
