// Expenses, incomes (imprest top-ups) and their two category trees. The store holds one page of
// each kind (the rows its current query asks for, with their count), the trees and the pending
// expenses' total; longer lists are read when asked for and handed to the caller. Every change goes
// to the back end first and the pages are read again afterwards; the store never patches its copies.
//
// A change whose command succeeded resolves as a success even when the refresh after it fails:
// the record is stored, and a caller that saw a rejection would offer to do it again. The failed
// refresh leaves its text in `error` and on the console.

import { create } from 'zustand';
import { errorText, invokeUntyped } from '../kit/commandClient';
import { changeThenReadUntyped } from '../kit/storeChanges';
import { joinedRead } from '../kit/joinedRead';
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

// Which rows of one kind the back end answers: the filters (every key absent or null = no bound),
// then `offset` and `limit` (null = every matching row) over them, newest first.
export interface CashflowQuery {
  search?: string | null;
  category_ids?: number[] | null;
  payment_method?: string | null;
  payment_status?: string | null;
  // Gregorian "YYYY-MM-DD" days, both inclusive.
  date_from?: string | null;
  date_to?: string | null;
  offset?: number;
  limit?: number | null;
  // Also match the record's day written as the Jalali "jYYYY/jMM/jDD".
  match_date?: boolean;
}

// One page of rows and the count of every row the query matches.
export interface CashflowPage<T> {
  rows: T[];
  total: number;
}

export interface PendingTotal {
  count: number;
  total: number;
}

export const FIRST_PAGE: CashflowQuery = { offset: 0, limit: 20 };

export interface CashflowState {
  expenseQuery: CashflowQuery;
  incomeQuery: CashflowQuery;
  expensePage: CashflowPage<ExpenseRow>;
  incomePage: CashflowPage<IncomeRow>;
  pendingTotal: PendingTotal;
  expenseCategories: CategoryRow[];
  incomeCategories: CategoryRow[];
  // A read of the kind's page is on its way.
  reading: Record<CashflowKind, boolean>;
  loading: boolean;
  error: string | null;
  // Makes the query the kind's current one and reads its page.
  setQuery: (kind: CashflowKind, query: CashflowQuery) => Promise<void>;
  // Both current pages, both category trees and the pending total, side by side.
  fetchAll: () => Promise<void>;
  // The reads for the shell's start and a screen's opening: joins a fetchAll on its way.
  loadAll: () => Promise<void>;
  refreshWithAccounts: () => Promise<void>;
  // Reads on demand, kept out of the store.
  fetchRecord: (kind: CashflowKind, id: number) => Promise<CashflowRecord | null>;
  fetchMatching: (kind: CashflowKind, query: CashflowQuery) => Promise<CashflowRecord[]>;
  fetchWholeLists: () => Promise<{ expenses: ExpenseRow[]; incomes: IncomeRow[] }>;
  fetchPendingExpenses: () => Promise<ExpenseRow[]>;
  searchExpenses: (text: string, limit: number) => Promise<ExpenseRow[]>;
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
  // The record when it is on the kind's current page.
  getExpenseById: (id: number | null | undefined) => ExpenseRow | undefined;
  getIncomeById: (id: number | null | undefined) => IncomeRow | undefined;
}

// The moment the first pages are in the store, for measuring tools (a performance mark of the page).
export const LISTS_LOADED_MARK = 'varqesh:cashflow-lists-loaded';

const PAGE_COMMAND = { expense: 'get_expenses_page', income: 'get_incomes_page' } as const;
const RECORD_COMMAND = { expense: 'get_expense', income: 'get_income' } as const;
const EMPTY_PAGE = { rows: [], total: 0 };

const pageOf = <T,>(answer: CashflowPage<T> | null | undefined): CashflowPage<T> => ({
  rows: answer?.rows ?? [],
  total: Number(answer?.total ?? 0),
});

export const useCashflowStore = create<CashflowState>()((set, get) => {
  // Runs a change command, then reads the pages again (and the accounts, whose balances a record
  // moves), and answers the command's result.
  function change<T>(name: string, args: Record<string, unknown>, withAccounts: boolean): Promise<T> {
    const read = withAccounts ? get().refreshWithAccounts : get().fetchAll;
    return changeThenReadUntyped<T>(name, args, read, 'Refreshing the cashflow lists failed:');
  }

  const queryOf = (kind: CashflowKind) => (kind === 'expense' ? get().expenseQuery : get().incomeQuery);

  // The number of the latest page read of each kind, and of the latest fetchAll: an answer that
  // comes back after a newer request was made is dropped.
  const latest = { expense: 0, income: 0, all: 0 };

  const setReading = (kind: CashflowKind, on: boolean) => set((s) => ({ reading: { ...s.reading, [kind]: on } }));

  // Reads the kind's page for its current query. A page past the end (its last rows deleted, here
  // or by another user) moves back to the last page there is. Answers whether this read is still
  // the latest; a dropped answer changes nothing.
  async function readPage(kind: CashflowKind): Promise<boolean> {
    const mine = ++latest[kind];
    setReading(kind, true);
    try {
      const ask = async (query: CashflowQuery) =>
        pageOf(await invokeUntyped<CashflowPage<CashflowRecord> | null>(PAGE_COMMAND[kind], { query }));
      let query = queryOf(kind);
      let page = await ask(query);
      const offset = query.offset ?? 0;
      const limit = query.limit ?? null;
      if (mine === latest[kind] && page.rows.length === 0 && offset > 0 && page.total > 0 && limit) {
        query = { ...query, offset: Math.floor((page.total - 1) / limit) * limit };
        set(kind === 'expense' ? { expenseQuery: query } : { incomeQuery: query });
        page = await ask(query);
      }
      if (mine !== latest[kind]) return false;
      set(kind === 'expense' ? { expensePage: page as CashflowPage<ExpenseRow> } : { incomePage: page as CashflowPage<IncomeRow> });
      return true;
    } finally {
      if (mine === latest[kind]) setReading(kind, false);
    }
  }

  const lists = joinedRead(async () => {
    const mine = ++latest.all;
    set({ loading: true, error: null });
    try {
      const [, , expenseCategories, incomeCategories, pendingTotal] = await Promise.all([
        readPage('expense'),
        readPage('income'),
        invokeUntyped<CategoryRow[] | null>('get_expense_categories'),
        invokeUntyped<CategoryRow[] | null>('get_income_categories'),
        invokeUntyped<PendingTotal | null>('get_pending_expense_total'),
      ]);
      if (mine !== latest.all) return;
      set({
        expenseCategories: expenseCategories ?? [],
        incomeCategories: incomeCategories ?? [],
        pendingTotal: { count: Number(pendingTotal?.count ?? 0), total: Number(pendingTotal?.total ?? 0) },
        loading: false,
        error: null,
      });
      performance.mark?.(LISTS_LOADED_MARK);
    } catch (error) {
      if (mine === latest.all) set({ loading: false, error: errorText(error) });
      throw error;
    }
  });

  return {
    expenseQuery: FIRST_PAGE,
    incomeQuery: FIRST_PAGE,
    expensePage: EMPTY_PAGE,
    incomePage: EMPTY_PAGE,
    pendingTotal: { count: 0, total: 0 },
    expenseCategories: [],
    incomeCategories: [],
    reading: { expense: false, income: false },
    loading: false,
    error: null,

    setQuery: async (kind, query) => {
      set(kind === 'expense' ? { expenseQuery: query } : { incomeQuery: query });
      try {
        await readPage(kind);
      } catch (error) {
        set({ error: errorText(error) });
        throw error;
      }
    },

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

    generateExpenseNumber: () => invokeUntyped<string>('generate_expense_number'),
    generateIncomeNumber: () => invokeUntyped<string>('generate_income_number'),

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

    fetchRecord: (kind, id) => invokeUntyped<CashflowRecord | null>(RECORD_COMMAND[kind], { id }).then((r) => r ?? null),
    fetchMatching: async (kind, query) => {
      const answer = await invokeUntyped<CashflowPage<CashflowRecord> | null>(PAGE_COMMAND[kind], {
        query: { ...query, offset: 0, limit: null },
      });
      return answer?.rows ?? [];
    },
    fetchWholeLists: async () => {
      const [expenses, incomes] = await Promise.all([
        invokeUntyped<ExpenseRow[] | null>('get_expenses'),
        invokeUntyped<IncomeRow[] | null>('get_incomes'),
      ]);
      return { expenses: expenses ?? [], incomes: incomes ?? [] };
    },
    fetchPendingExpenses: async () =>
      (await get().fetchMatching('expense', { payment_status: 'pending' })) as ExpenseRow[],
    searchExpenses: async (text, limit) => {
      const answer = await invokeUntyped<CashflowPage<ExpenseRow> | null>(PAGE_COMMAND.expense, {
        query: { search: text, limit, match_date: true },
      });
      return answer?.rows ?? [];
    },

    getExpenseById: (id) => (id === null || id === undefined ? undefined : get().expensePage.rows.find((e) => e.id === id)),
    getIncomeById: (id) => (id === null || id === undefined ? undefined : get().incomePage.rows.find((i) => i.id === id)),
  };
});
