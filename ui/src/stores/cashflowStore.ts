// Expenses, incomes and their category trees, fetched together.

import { create } from 'zustand';
import { errorText, invokeCommand } from '../shell/commandClient';

export interface ExpenseRow {
  id: number;
  expense_number: string;
  expense_date: string;
  category_id: number;
  category_name: string;
  amount: number;
  total_amount: number;
  description: string | null;
  payment_method: string;
  payment_status: string;
  supplier_name: string | null;
  [key: string]: unknown;
}

export interface IncomeRow {
  id: number;
  income_number: string;
  income_date: string;
  [key: string]: unknown;
}

export interface CategoryRow {
  id: number;
  name: string;
  description: string | null;
  parent_id: number | null;
  parent_name: string | null;
  sort_order: number;
  is_active: boolean;
}

interface CashflowState {
  expenses: ExpenseRow[];
  incomes: IncomeRow[];
  expenseCategories: CategoryRow[];
  incomeCategories: CategoryRow[];
  loading: boolean;
  error: string | null;
  fetchAll: () => Promise<void>;
}

export const useCashflowStore = create<CashflowState>()((set) => ({
  expenses: [],
  incomes: [],
  expenseCategories: [],
  incomeCategories: [],
  loading: false,
  error: null,
  fetchAll: async () => {
    set({ loading: true });
    try {
      const [expenses, incomes, expenseCategories, incomeCategories] = await Promise.all([
        invokeCommand<ExpenseRow[] | null>('get_expenses'),
        invokeCommand<IncomeRow[] | null>('get_incomes'),
        invokeCommand<CategoryRow[] | null>('get_expense_categories'),
        invokeCommand<CategoryRow[] | null>('get_income_categories'),
      ]);
      set({
        expenses: expenses ?? [],
        incomes: incomes ?? [],
        expenseCategories: expenseCategories ?? [],
        incomeCategories: incomeCategories ?? [],
        loading: false,
        error: null,
      });
    } catch (error) {
      set({ loading: false, error: errorText(error) });
      throw error;
    }
  },
}));
