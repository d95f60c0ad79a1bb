// Expenses, incomes (imprest top-ups) and their two category trees. Every change goes to the back
// end first and the lists are read again afterwards; the store never patches its copies.
//
// A change whose command succeeded resolves as a success even when the refresh after it fails:
// the record is stored, and a caller that saw a rejection would offer to do it again. The failed
// refresh leaves its text in `error` and on the console.

import { create } from 'zustand';
import { errorText, invokeCommand } from '../shell/commandClient';
import { changeThenRead } from '../shell/storeChanges';
import { joinedRead } from '../shell/joinedRead';
import { useAccountsStore } from '../accounts/accountsStore';

// Which of the two twin records: an expense, or an income (an imprest top-up).
export type CashflowKind = 'expense' | 'income';

// The fields an expense and an income share, under the same names.
interface CashflowRecordFields {
  id: number;
  category_id: number;
  category_name: string;
  amount: number;
  total_amount: number;
  description: string | null;
  payment_method: string;
  payment_status: string;
  reference_number?: string | null;
  receipt_number?: string | null;
  tax_amount?: number;
  notes?: string | null;
  created_at?: string;
  imprest_period_id?: number | null;
  account_id?: number | null;
  [key: string]: unknown;
}

export interface ExpenseRow extends CashflowRecordFields {
  expense_number: string;
  expense_date: string;
  supplier_name: string | null;
  supplier_phone?: string | null;
  supplier_address?: string | null;
}

export interface IncomeRow extends CashflowRecordFields {
  income_number: string;
  income_date: string;
  customer_name?: string | null;
  customer_phone?: string | null;
  customer_address?: string | null;
}

export type CashflowRecord = ExpenseRow | IncomeRow;

export interface CategoryRow {
  id: number;
  name: string;
  description: string | null;
  parent_id: number | null;
  parent_name: string | null;
  sort_order: number;
  is_active: boolean;
}

export interface CategoryInput {
  name: string;
  description: string | null;
  parent_id: number | null;
  is_active?: boolean;
  sort_order?: number | null;
}

// What the form sends for a new or changed record; the party keys are the side's own.
export type CashflowInput = Record<string, string | number | null | undefined>;

export interface CashflowState {
  expenses: ExpenseRow[];
  incomes: IncomeRow[];
  expenseCategories: CategoryRow[];
  incomeCategories: CategoryRow[];
  loading: boolean;
  error: string | null;
  fetchAll: () => Promise<void>;
  // The lists for the shell's start and a screen's opening: joins a fetchAll on its way.
  loadAll: () => Promise<void>;
  refreshWithAccounts: () => Promise<void>;
  generateExpenseNumber: () => Promise<string>;
  generateIncomeNumber: () => Promise<string>;
  addExpense: (expense: CashflowInput) => Promise<number>;
  updateExpense: (id: number, expense: CashflowInput) => Promise<void>;
  deleteExpense: (id: number) => Promise<void>;
  addIncome: (income: CashflowInput) => Promise<number>;
  updateIncome: (id: number, income: CashflowInput) => Promise<void>;
  deleteIncome: (id: number) => Promise<void>;
  addExpenseCategory: (category: CategoryInput) => Promise<number>;
  addIncomeCategory: (category: CategoryInput) => Promise<number>;
  updateExpenseCategory: (id: number, category: CategoryInput) => Promise<void>;
  updateIncomeCategory: (id: number, category: CategoryInput) => Promise<void>;
  deleteExpenseCategory: (id: number) => Promise<void>;
  deleteIncomeCategory: (id: number) => Promise<void>;
  getExpenseById: (id: number | null | undefined) => ExpenseRow | undefined;
  getIncomeById: (id: number | null | undefined) => IncomeRow | undefined;
}

// The moment the lists are in the store, for measuring tools (a performance mark of the page).
export const LISTS_LOADED_MARK = 'varqesh:cashflow-lists-loaded';

export const useCashflowStore = create<CashflowState>()((set, get) => {
  // Runs a change command, then reads the lists again (and the accounts, whose balances a record
  // moves), and answers the command's result.
  function change<T>(name: string, args: Record<string, unknown>, withAccounts: boolean): Promise<T> {
    const read = withAccounts ? get().refreshWithAccounts : get().fetchAll;
    return changeThenRead<T>(name, args, read, 'Refreshing the cashflow lists failed:');
  }

  const lists = joinedRead(async () => {
    set({ loading: true, error: null });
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
      performance.mark?.(LISTS_LOADED_MARK);
    } catch (error) {
      set({ loading: false, error: errorText(error) });
      throw error;
    }
  });

  return {
    expenses: [],
    incomes: [],
    expenseCategories: [],
    incomeCategories: [],
    loading: false,
    error: null,

    fetchAll: lists.read,
    loadAll: lists.load,

    refreshWithAccounts: async () => {
      await get().fetchAll();
      try {
        await useAccountsStore.getState().fetchAccounts();
      } catch {
        // the accounts store keeps its own error text
      }
    },

    generateExpenseNumber: () => invokeCommand<string>('generate_expense_number'),
    generateIncomeNumber: () => invokeCommand<string>('generate_income_number'),

    addExpense: (expense) => change<number>('add_expense', { expense }, true),
    updateExpense: async (id, expense) => {
      await change('update_expense', { id, expense }, true);
    },
    deleteExpense: async (id) => {
      await change('delete_expense', { id }, true);
    },
    addIncome: (income) => change<number>('add_income', { income }, true),
    updateIncome: async (id, income) => {
      await change('update_income', { id, income }, true);
    },
    deleteIncome: async (id) => {
      await change('delete_income', { id }, true);
    },

    addExpenseCategory: (category) => change<number>('add_expense_category', { category }, false),
    addIncomeCategory: (category) => change<number>('add_income_category', { category }, false),
    updateExpenseCategory: async (id, category) => {
      await change('update_expense_category', { id, category }, false);
    },
    updateIncomeCategory: async (id, category) => {
      await change('update_income_category', { id, category }, false);
    },
    deleteExpenseCategory: async (id) => {
      await change('delete_expense_category', { id }, false);
    },
    deleteIncomeCategory: async (id) => {
      await change('delete_income_category', { id }, false);
    },

    getExpenseById: (id) => (id === null || id === undefined ? undefined : get().expenses.find((e) => e.id === id)),
    getIncomeById: (id) => (id === null || id === undefined ? undefined : get().incomes.find((i) => i.id === id)),
  };
});
