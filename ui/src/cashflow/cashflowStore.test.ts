import { useCashflowStore } from './cashflowStore';
import { fakeBridge, namesOf, type Handler } from '../test/fakeBridge';

const lists: Record<string, Handler> = {
  get_expenses: () => [{ id: 1, expense_number: 'EXP-000001' }],
  get_incomes: () => [],
  get_expense_categories: () => [],
  get_income_categories: () => [],
  get_financial_accounts: () => [],
  get_accounts_summary: () => [0, 0],
};

const failingList: Handler = () => {
  throw 'database is locked';
};

beforeEach(() => {
  useCashflowStore.setState({ expenses: [], incomes: [], expenseCategories: [], incomeCategories: [], error: null, loading: false });
  vi.spyOn(console, 'error').mockImplementation(() => {});
});

afterEach(() => {
  vi.restoreAllMocks();
});

test('a change whose command succeeded resolves although the refresh after it fails', async () => {
  const s = () => useCashflowStore.getState();
  const cases: Array<[string, () => Promise<unknown>, string, unknown]> = [
    ['addExpense', () => s().addExpense({ amount: 5 }), 'add_expense', 7],
    ['updateExpense', () => s().updateExpense(7, { amount: 5 }), 'update_expense', undefined],
    ['deleteIncome', () => s().deleteIncome(7), 'delete_income', undefined],
    ['addExpenseCategory', () => s().addExpenseCategory({ name: 'a', description: null, parent_id: null }), 'add_expense_category', 9],
  ];
  for (const [label, run, command, answer] of cases) {
    const calls = fakeBridge({ ...lists, get_expenses: failingList, [command]: () => answer ?? null });
    await expect(run(), label).resolves.toBe(answer ?? undefined);
    expect(namesOf(calls)[0], label).toBe(command);
    expect(namesOf(calls), label).toContain('get_expenses');
    expect(s().error, label).toBe('database is locked');
  }
});

test('a refused change rejects with the command text and reads nothing again', async () => {
  const calls = fakeBridge({ ...lists, add_expense: () => { throw 'مبلغ باید بیشتر از صفر باشد'; } });
  await expect(useCashflowStore.getState().addExpense({ amount: 0 })).rejects.toBe('مبلغ باید بیشتر از صفر باشد');
  expect(namesOf(calls)).toEqual(['add_expense']);
});

test('record changes read the accounts again, category changes only the lists', async () => {
  const calls = fakeBridge({ ...lists, update_income: () => null, delete_expense_category: () => null });
  await useCashflowStore.getState().updateIncome(3, { amount: 1 });
  expect(namesOf(calls)).toEqual(expect.arrayContaining(['get_financial_accounts', 'get_accounts_summary']));
  calls.length = 0;
  await useCashflowStore.getState().deleteExpenseCategory(3);
  expect(namesOf(calls)).toContain('get_expense_categories');
  expect(namesOf(calls)).not.toContain('get_financial_accounts');
  expect(useCashflowStore.getState().getExpenseById(1)?.expense_number).toBe('EXP-000001');
  calls.length = 0;
  expect(useCashflowStore.getState().getExpenseById(2)).toBeUndefined();
  expect(namesOf(calls)).toEqual([]);
});

test('a failed load keeps the lists, stores the text and rejects; overlapping loads keep the last to finish', async () => {
  useCashflowStore.setState({ expenses: [{ id: 4 } as never] });
  fakeBridge({ ...lists, get_incomes: failingList });
  await expect(useCashflowStore.getState().fetchAll()).rejects.toBe('database is locked');
  expect(useCashflowStore.getState()).toMatchObject({ loading: false, error: 'database is locked', expenses: [{ id: 4 }] });

  const releases: Array<() => void> = [];
  let round = 0;
  fakeBridge({
    ...lists,
    get_expenses: () => {
      const mine = ++round;
      return new Promise((resolve) => releases.push(() => resolve([{ id: mine }])));
    },
  });
  const first = useCashflowStore.getState().fetchAll();
  const second = useCashflowStore.getState().fetchAll();
  await vi.waitFor(() => expect(releases).toHaveLength(2));
  releases[1]();
  await second;
  releases[0]();
  await first;
  expect(useCashflowStore.getState().expenses).toEqual([{ id: 1 }]);
});
