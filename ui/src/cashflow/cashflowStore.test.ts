import { FIRST_PAGE, useCashflowStore, type ExpenseInput, type IncomeInput } from './cashflowStore';
import { answering, fakeBridge, namesOf, type Handlers } from '../test/fakeBridge';
import { heldCalls } from '../test/answers';
import { expenseRow } from '../test/rows';
import type { CommandName, Expense, Income } from '../contract/commands';

// A page of rows and the count of all of them.
const page = <Row extends Expense | Income>(rows: Row[], total = rows.length) => ({ rows, total });

const lists: Handlers = {
  get_expenses_page: () => page([expenseRow({ id: 1, expense_number: 'EXP-000001' })]),
  get_incomes_page: () => page([]),
  get_expense_categories: () => [],
  get_income_categories: () => [],
  get_pending_expense_total: () => ({ count: 2, total: 3500 }),
  get_financial_accounts: () => [],
  get_accounts_summary: () => [0, 0],
};

const failingList = (): never => {
  throw 'database is locked';
};

const s = () => useCashflowStore.getState();

const expense = (amount: number): ExpenseInput => ({ expense_date: '2024-03-20', category_id: 1, amount });
const income = (amount: number): IncomeInput => ({ income_date: '2024-03-20', category_id: 1, amount });

beforeEach(() => {
  useCashflowStore.setState({
    expenseQuery: FIRST_PAGE, incomeQuery: FIRST_PAGE, expensePage: page([]), incomePage: page([]),
    pendingTotal: { count: 0, total: 0 }, expenseCategories: [], incomeCategories: [], error: null, loading: false,
    reading: { expense: false, income: false },
  });
  vi.spyOn(console, 'error').mockImplementation(() => {});
});

afterEach(() => {
  vi.restoreAllMocks();
});

test('a change whose command succeeded resolves although the refresh after it fails', async () => {
  const cases: Array<[string, () => Promise<unknown>, CommandName, number | undefined]> = [
    ['addExpense', () => s().addExpense(expense(5)), 'add_expense', 7],
    ['updateExpense', () => s().updateExpense(7, expense(5)), 'update_expense', undefined],
    ['deleteIncome', () => s().deleteIncome(7), 'delete_income', undefined],
    ['addExpenseCategory', () => s().addExpenseCategory({ name: 'a', description: null, parent_id: null }), 'add_expense_category', 9],
  ];
  for (const [label, run, command, answer] of cases) {
    const calls = fakeBridge({ ...lists, get_expenses_page: failingList, ...answering(command, answer ?? null) });
    await expect(run(), label).resolves.toBe(answer ?? undefined);
    expect(namesOf(calls)[0], label).toBe(command);
    expect(namesOf(calls), label).toContain('get_expenses_page');
    expect(s().error, label).toBe('database is locked');
  }
});

test('a refused change rejects with the command text and reads nothing again', async () => {
  const calls = fakeBridge({ ...lists, add_expense: () => { throw 'مبلغ باید بیشتر از صفر باشد'; } });
  await expect(s().addExpense(expense(0))).rejects.toBe('مبلغ باید بیشتر از صفر باشد');
  expect(namesOf(calls)).toEqual(['add_expense']);
});

test('record changes read the accounts again, category changes only the pages, trees and pending total', async () => {
  const calls = fakeBridge({ ...lists, update_income: () => null, delete_expense_category: () => null });
  await s().updateIncome(3, income(1));
  expect(namesOf(calls)).toEqual(expect.arrayContaining(['get_financial_accounts', 'get_accounts_summary']));
  calls.length = 0;
  await s().deleteExpenseCategory(3);
  expect(namesOf(calls).sort()).toEqual([
    'delete_expense_category', 'get_expense_categories', 'get_expenses_page', 'get_income_categories', 'get_incomes_page',
    'get_pending_expense_total',
  ]);
  expect(s().pendingTotal).toEqual({ count: 2, total: 3500 });
  expect(s().getExpenseById(1)?.expense_number).toBe('EXP-000001');
  calls.length = 0;
  expect(s().getExpenseById(2)).toBeUndefined();
  expect(namesOf(calls)).toEqual([]);
});

test('a read sends each kind\'s current query; setting a query reads that kind\'s page alone', async () => {
  const expenseQuery = { search: 'taxi', category_ids: [1, 2], payment_method: null, payment_status: 'pending', date_from: '2024-03-01', date_to: null, offset: 40, limit: 20 };
  useCashflowStore.setState({ expenseQuery });
  const calls = fakeBridge({ ...lists, get_expenses_page: () => page([expenseRow({ id: 9 })], 57) });
  await s().fetchAll();
  expect(calls).toContainEqual(['get_expenses_page', { query: expenseQuery }]);
  expect(calls).toContainEqual(['get_incomes_page', { query: FIRST_PAGE }]);
  expect(s().expensePage).toEqual(page([expenseRow({ id: 9 })], 57));

  calls.length = 0;
  const next = { ...FIRST_PAGE, payment_method: 'card' };
  await s().setQuery('income', next);
  expect(calls).toEqual([['get_incomes_page', { query: next }]]);
  expect(s().incomeQuery).toEqual(next);
});

test('a page past the end (its last rows deleted) moves back to the last page there is', async () => {
  useCashflowStore.setState({ expenseQuery: { offset: 40, limit: 20 } });
  const calls = fakeBridge({
    ...lists,
    get_expenses_page: ({ query }) => ((query as { offset: number }).offset >= 40 ? page([], 40) : page([expenseRow({ id: 21 })], 40)),
  });
  await s().setQuery('expense', { offset: 40, limit: 20 });
  expect(calls.map(([, args]) => (args.query as { offset: number }).offset)).toEqual([40, 20]);
  expect(s().expenseQuery.offset).toBe(20);
  expect(s().expensePage).toEqual(page([expenseRow({ id: 21 })], 40));
});

test('only the answer of the latest request of a kind is kept', async () => {
  const { held, handler } = heldCalls();
  fakeBridge({ ...lists, get_expenses_page: handler });
  // A query set while a fetchAll is on its way, and two queries one after the other.
  const all = s().fetchAll();
  const first = s().setQuery('expense', { search: 'a', offset: 0, limit: 20 });
  const second = s().setQuery('expense', { search: 'ab', offset: 0, limit: 20 });
  await vi.waitFor(() => expect(held).toHaveLength(3));
  held[2].answer(page([expenseRow({ id: 3 })]));
  await second;
  expect(s().reading.expense).toBe(false);
  held[1].answer(page([expenseRow({ id: 2 })]));
  held[0].answer(page([expenseRow({ id: 1 })]));
  await Promise.all([first, all]);
  expect(s().expensePage.rows).toEqual([expenseRow({ id: 3 })]);
  expect(s().expenseQuery.search).toBe('ab');
});

test('a failed read keeps the pages, stores the text and rejects', async () => {
  useCashflowStore.setState({ expensePage: page([expenseRow({ id: 4 })]) });
  fakeBridge({ ...lists, get_incomes_page: failingList });
  await expect(s().fetchAll()).rejects.toBe('database is locked');
  expect(s()).toMatchObject({ loading: false, error: 'database is locked' });
  fakeBridge({ ...lists, get_expenses_page: failingList });
  await expect(s().setQuery('expense', { search: 'x', offset: 0, limit: 20 })).rejects.toBe('database is locked');
  expect(s()).toMatchObject({ error: 'database is locked', expensePage: page([expenseRow({ id: 1, expense_number: 'EXP-000001' })]) });
  expect(s().reading.expense).toBe(false);
});

test('the reads on demand ask for every matching row, a record by id, the whole lists or the pending expenses', async () => {
  const calls = fakeBridge({
    ...lists,
    get_expense: ({ id }) => (id === 1 ? { id: 1 } : null),
    get_incomes: () => [{ id: 5 }],
    get_expenses: () => [{ id: 6 }],
  });
  const query = { search: 'x', payment_method: 'cash', offset: 40, limit: 20 };
  const cases: Array<[() => Promise<unknown>, unknown, unknown[]]> = [
    [() => s().fetchMatching('income', query), [], [['get_incomes_page', { query: { ...query, offset: 0, limit: null } }]]],
    [() => s().fetchPendingExpenses(), [expenseRow({ id: 1, expense_number: 'EXP-000001' })],
      [['get_expenses_page', { query: { payment_status: 'pending', offset: 0, limit: null } }]]],
    [() => s().fetchRecord('expense', 1), { id: 1 }, [['get_expense', { id: 1 }]]],
    [() => s().fetchRecord('expense', 2), null, [['get_expense', { id: 2 }]]],
    [() => s().fetchWholeLists(), { expenses: [{ id: 6 }], incomes: [{ id: 5 }] }, [['get_expenses', {}], ['get_incomes', {}]]],
    [() => s().searchExpenses('۱۴۰۳/05', 6), [expenseRow({ id: 1, expense_number: 'EXP-000001' })],
      [['get_expenses_page', { query: { search: '۱۴۰۳/05', limit: 6, match_date: true } }]]],
  ];
  for (const [run, answer, sent] of cases) {
    calls.length = 0;
    await expect(run()).resolves.toEqual(answer);
    expect(calls.map(([n, a]) => [n, a ?? {}])).toEqual(sent);
  }
  // None of them changes what the store holds.
  expect(s().expenseQuery).toEqual(FIRST_PAGE);
  expect(s().expensePage).toEqual(page([]));
});
