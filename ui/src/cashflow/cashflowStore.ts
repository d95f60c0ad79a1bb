// Expenses, incomes (imprest top-ups) and their two category trees. The store holds one page of
// each kind (the rows its current query asks for, with their count), the trees and the pending
// expenses' total; longer lists are read when asked for and handed to the caller. Every change goes
// to the back end first and the pages are read again afterwards; the store never patches its copies.
//
// A change whose command succeeded resolves as a success even when the refresh after it fails:
// the record is stored, and a caller that saw a rejection would offer to do it again. The failed
// refresh leaves its text in `error` and on the console.

import { create } from 'zustand';
import { errorText, invokeCommand, type CommandName, type CommandParams, type CommandResult } from '../kit/commandClient';
import { changeThenRead } from '../kit/storeChanges';
import { joinedRead } from '../kit/joinedRead';
import { useAccountsStore } from '../accounts/accountsStore';
import type {
  CashflowQuery, Category, CategoryInput, Expense, ExpenseInput, Income, IncomeInput, PendingExpenseTotal,
} from '../contract/commands';

export type { CashflowQuery, Category, CategoryInput, Expense, ExpenseInput, Income, IncomeInput } from '../contract/commands';

// The name the search dialog knows an expense row by.
export type ExpenseRow = Expense;

// Which of the two twin records: an expense, or an income (an imprest top-up).
export type CashflowKind = 'expense' | 'income';

export type CashflowRecord = Expense | Income;

// One page of rows and the count of every row the query matches.
export interface CashflowPage<T> {
  rows: T[];
  total: number;
}

export const FIRST_PAGE: CashflowQuery = { offset: 0, limit: 20 };

export interface CashflowState {
  expenseQuery: CashflowQuery;
  incomeQuery: CashflowQuery;
  expensePage: CashflowPage<Expense>;
  incomePage: CashflowPage<Income>;
  pendingTotal: PendingExpenseTotal;
  expenseCategories: Category[];
  incomeCategories: Category[];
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
  fetchRecord: {
    (kind: 'expense', id: number): Promise<Expense | null>;
    (kind: 'income', id: number): Promise<Income | null>;
    (kind: CashflowKind, id: number): Promise<CashflowRecord | null>;
  };
  // Every row the query's filters match, whatever its page.
  fetchMatching: {
    (kind: 'expense', query: CashflowQuery): Promise<Expense[]>;
    (kind: 'income', query: CashflowQuery): Promise<Income[]>;
    (kind: CashflowKind, query: CashflowQuery): Promise<CashflowRecord[]>;
  };
  fetchWholeLists: () => Promise<{ expenses: Expense[]; incomes: Income[] }>;
  fetchPendingExpenses: () => Promise<Expense[]>;
  searchExpenses: (text: string, limit: number) => Promise<Expense[]>;
  generateExpenseNumber: () => Promise<string>;
  generateIncomeNumber: () => Promise<string>;
  addExpense: (expense: ExpenseInput) => Promise<number>;
  updateExpense: (id: number, expense: ExpenseInput) => Promise<void>;
  deleteExpense: (id: number) => Promise<void>;
  addIncome: (income: IncomeInput) => Promise<number>;
  updateIncome: (id: number, income: IncomeInput) => Promise<void>;
  deleteIncome: (id: number) => Promise<void>;
  addExpenseCategory: (category: CategoryInput) => Promise<number>;
  addIncomeCategory: (category: CategoryInput) => Promise<number>;
  updateExpenseCategory: (id: number, category: CategoryInput) => Promise<void>;
  updateIncomeCategory: (id: number, category: CategoryInput) => Promise<void>;
  deleteExpenseCategory: (id: number) => Promise<void>;
  deleteIncomeCategory: (id: number) => Promise<void>;
  // The record when it is on the kind's current page.
  getExpenseById: (id: number | null | undefined) => Expense | undefined;
  getIncomeById: (id: number | null | undefined) => Income | undefined;
}

// The moment the first pages are in the store, for measuring tools (a performance mark of the page).
export const LISTS_LOADED_MARK = 'varqesh:cashflow-lists-loaded';

const EMPTY_PAGE = { rows: [], total: 0 };

const pageOf = <T,>(answer: CashflowPage<T> | null | undefined): CashflowPage<T> => ({
  rows: answer?.rows ?? [],
  total: Number(answer?.total ?? 0),
});

// The page of each kind that `query` asks for.
const askExpenses = async (query: CashflowQuery) => pageOf(await invokeCommand('get_expenses_page', { query }));
const askIncomes = async (query: CashflowQuery) => pageOf(await invokeCommand('get_incomes_page', { query }));

// Every row of each kind the filters of `query` match.
const everyMatching = (query: CashflowQuery): CashflowQuery => ({ ...query, offset: 0, limit: null });
const matchingExpenses = async (query: CashflowQuery) => (await askExpenses(everyMatching(query))).rows;
const matchingIncomes = async (query: CashflowQuery) => (await askIncomes(everyMatching(query))).rows;

function fetchRecord(kind: 'expense', id: number): Promise<Expense | null>;
function fetchRecord(kind: 'income', id: number): Promise<Income | null>;
function fetchRecord(kind: CashflowKind, id: number): Promise<CashflowRecord | null>;
async function fetchRecord(kind: CashflowKind, id: number): Promise<CashflowRecord | null> {
  const record = kind === 'expense' ? await invokeCommand('get_expense', { id }) : await invokeCommand('get_income', { id });
  return record ?? null;
}

function fetchMatching(kind: 'expense', query: CashflowQuery): Promise<Expense[]>;
function fetchMatching(kind: 'income', query: CashflowQuery): Promise<Income[]>;
function fetchMatching(kind: CashflowKind, query: CashflowQuery): Promise<CashflowRecord[]>;
function fetchMatching(kind: CashflowKind, query: CashflowQuery): Promise<CashflowRecord[]> {
  return kind === 'expense' ? matchingExpenses(query) : matchingIncomes(query);
}

export const useCashflowStore = create<CashflowState>()((set, get) => {
  // Runs a change command, then reads the pages again (and the accounts, whose balances a record
  // moves), and answers the command's result.
  function change<K extends CommandName>(name: K, args: CommandParams<K>, withAccounts: boolean): Promise<CommandResult<K>> {
    const read = withAccounts ? get().refreshWithAccounts : get().fetchAll;
    return changeThenRead(name, args, read, 'Refreshing the cashflow lists failed:');
  }

  const queryOf = (kind: CashflowKind) => (kind === 'expense' ? get().expenseQuery : get().incomeQuery);

  // The number of the latest page read of each kind, and of the latest fetchAll: an answer that
  // comes back after a newer request was made is dropped.
  const latest = { expense: 0, income: 0, all: 0 };

  const setReading = (kind: CashflowKind, on: boolean) => set((s) => ({ reading: { ...s.reading, [kind]: on } }));

  // Reads the kind's page for its current query with `ask`, and keeps it with `keep`. A page past
  // the end (its last rows deleted, here or by another user) moves back to the last page there is.
  // Answers whether this read is still the latest; a dropped answer changes nothing.
  async function readPage<T>(
    kind: CashflowKind, ask: (query: CashflowQuery) => Promise<CashflowPage<T>>, keep: (page: CashflowPage<T>) => void,
  ): Promise<boolean> {
    const mine = ++latest[kind];
    setReading(kind, true);
    try {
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
      keep(page);
      return true;
    } finally {
      if (mine === latest[kind]) setReading(kind, false);
    }
  }

  const readKind = (kind: CashflowKind) =>
    kind === 'expense'
      ? readPage(kind, askExpenses, (expensePage) => set({ expensePage }))
      : readPage(kind, askIncomes, (incomePage) => set({ incomePage }));

  const lists = joinedRead(async () => {
    const mine = ++latest.all;
    set({ loading: true, error: null });
    try {
      const [, , expenseCategories, incomeCategories, pendingTotal] = await Promise.all([
        readKind('expense'),
        readKind('income'),
        invokeCommand('get_expense_categories'),
        invokeCommand('get_income_categories'),
        invokeCommand('get_pending_expense_total'),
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
        await readKind(kind);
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

    generateExpenseNumber: () => invokeCommand('generate_expense_number'),
    generateIncomeNumber: () => invokeCommand('generate_income_number'),

    addExpense: (expense) => change('add_expense', { expense }, true),
    updateExpense: async (id, expense) => {
      await change('update_expense', { id, expense }, true);
    },
    deleteExpense: async (id) => {
      await change('delete_expense', { id }, true);
    },
    addIncome: (income) => change('add_income', { income }, true),
    updateIncome: async (id, income) => {
      await change('update_income', { id, income }, true);
    },
    deleteIncome: async (id) => {
      await change('delete_income', { id }, true);
    },

    addExpenseCategory: (category) => change('add_expense_category', { category }, false),
    addIncomeCategory: (category) => change('add_income_category', { category }, false),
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

    fetchRecord,
    fetchMatching,
    fetchWholeLists: async () => {
      const [expenses, incomes] = await Promise.all([invokeCommand('get_expenses'), invokeCommand('get_incomes')]);
      return { expenses: expenses ?? [], incomes: incomes ?? [] };
    },
    fetchPendingExpenses: () => matchingExpenses({ payment_status: 'pending' }),
    searchExpenses: async (text, limit) => (await askExpenses({ search: text, limit, match_date: true })).rows,

    getExpenseById: (id) => (id === null || id === undefined ? undefined : get().expensePage.rows.find((e) => e.id === id)),
    getIncomeById: (id) => (id === null || id === undefined ? undefined : get().incomePage.rows.find((i) => i.id === id)),
  };
});
