// The expense form at the keyboard: Enter on a list opens or picks and never saves (typing in the
// category list and Enter picks the active match), Escape closes an untouched form whatever section
// is open, and a field typed into keeps its text when the proposed values come.
import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { ExpenseIncomeForm } from './ExpenseIncomeForm';
import { FIRST_PAGE, useCashflowStore } from './cashflowStore';
import { useAccountsStore } from '../accounts/accountsStore';
import { fakeBridge, type Handlers } from '../test/fakeBridge';
import { heldAnswer } from '../test/answers';

const row = (id: number, name: string, parent: { id: number; name: string } | null) => ({
  id, name, description: null, parent_id: parent?.id ?? null, parent_name: parent?.name ?? null, sort_order: id, is_active: true,
});
const travel = row(1, 'ایاب و ذهاب', null);
const catering = row(4, 'پذیرایی', null);
const CATEGORIES = [travel, row(2, 'اسنپ / تپسی', travel), row(3, 'تاکسی', travel), catering, row(5, 'ناهار و غذای پرسنل', catering)];

function bridge(extra: Handlers = {}) {
  return fakeBridge({
    get_expenses_page: () => ({ rows: [], total: 0 }),
    get_incomes_page: () => ({ rows: [], total: 0 }),
    get_pending_expense_total: () => ({ count: 0, total: 0 }),
    get_expense_categories: () => CATEGORIES,
    get_income_categories: () => [],
    get_financial_accounts: () => [{ id: 1, name: 'صندوق', balance: 0, is_default: true }, { id: 2, name: 'بانک', balance: 0 }],
    get_accounts_summary: () => [0, 2],
    get_attachments: () => [],
    get_imprest_periods: () => [],
    generate_expense_number: () => 'EXP-000001',
    get_default_financial_account_id: () => 1,
    add_expense: () => 9,
    ...extra,
  });
}

beforeEach(() => {
  useCashflowStore.setState({
    expenseQuery: FIRST_PAGE, incomeQuery: FIRST_PAGE, expensePage: { rows: [], total: 0 }, incomePage: { rows: [], total: 0 },
    expenseCategories: CATEGORIES, incomeCategories: [], loading: false, error: null,
  });
  useAccountsStore.setState({ accounts: [] });
});

const field = (id: string) => document.querySelector(`#${id}`) as HTMLInputElement;
const shownCategory = () => field('category_id').closest('.ant-select')?.querySelector('.ant-select-selection-item')?.textContent;
const sent = (calls: ReturnType<typeof bridge>) => calls.filter(([name]) => name === 'add_expense').map(([, args]) => args.expense);

async function openNewExpense(extra: Handlers = {}) {
  const calls = bridge(extra);
  const closed = vi.fn();
  render(<ExpenseIncomeForm open kind="expense" recordId={null} onClose={closed} />);
  await waitFor(() => expect(field('number').value).toBe('EXP-000001'));
  await waitFor(() => expect(shownCategory()).toBe('ایاب و ذهاب / اسنپ / تپسی'));
  return { calls, closed };
}

test.each([
  ['category', 'category_id'],
  ['method', 'payment_method'],
  ['status', 'payment_status'],
  ['account', 'financial_account_id'],
])('Enter on the closed %s list opens it and saves nothing', async (_list, id) => {
  const { calls } = await openNewExpense();
  fireEvent.change(field('amount'), { target: { value: '5000' } });
  fireEvent.keyDown(field(id), { key: 'Enter', keyCode: 13, which: 13 });
  await waitFor(() => expect(field(id).getAttribute('aria-expanded')).toBe('true'));
  expect(sent(calls)).toEqual([]);

  // Enter in a plain field still saves.
  fireEvent.keyDown(field('amount'), { key: 'Enter', keyCode: 13, which: 13 });
  await waitFor(() => expect(sent(calls)).toHaveLength(1));
}, 60_000);

test.each<[string, number, string, number]>([
  ['ناهار', 0, 'پذیرایی / ناهار و غذای پرسنل', 5],
  ['تاکسی', 0, 'ایاب و ذهاب / تاکسی', 3],
  ['ایاب', 0, 'ایاب و ذهاب', 1],
  ['ایاب', 3, 'ایاب و ذهاب / تاکسی', 3],
])('typing %j in the category list and Enter after %i arrow keys picks %j', async (typed, arrows, picked, id) => {
  const { calls } = await openNewExpense();
  const input = field('category_id');
  fireEvent.change(input, { target: { value: typed } });
  await waitFor(() => expect(document.querySelector('.ant-cascader-menu-item-keyword')).not.toBeNull());
  for (let i = 0; i < arrows; i += 1) fireEvent.keyDown(input, { key: 'ArrowDown', keyCode: 40, which: 40 });
  fireEvent.keyDown(input, { key: 'Enter', keyCode: 13, which: 13 });
  await waitFor(() => expect(shownCategory()).toBe(picked));
  expect(input.getAttribute('aria-expanded')).toBe('false');

  fireEvent.change(field('amount'), { target: { value: '5000' } });
  fireEvent.click(screen.getByRole('button', { name: 'ثبت' }));
  await waitFor(() => expect(sent(calls)).toHaveLength(1));
  expect(sent(calls)[0]).toMatchObject({ category_id: id, amount: 5000 });
}, 60_000);

test('Escape closes an untouched form with "جزئیات بیشتر" open', async () => {
  const { closed } = await openNewExpense();
  const header = screen.getByText('جزئیات بیشتر (اختیاری)').closest('.ant-collapse-header') as HTMLElement;
  fireEvent.click(header);
  await waitFor(() => expect(header.getAttribute('aria-expanded')).toBe('true'));
  fireEvent.keyDown(header, { key: 'Escape', keyCode: 27, which: 27 });
  await waitFor(() => expect(closed).toHaveBeenCalledTimes(1));
}, 60_000);

test('a number typed before the proposed one comes stays, and the other fields are filled in', async () => {
  const proposal = heldAnswer<string>();
  bridge({ generate_expense_number: () => proposal.promise });
  render(<ExpenseIncomeForm open kind="expense" recordId={null} onClose={() => {}} />);
  fireEvent.change(field('number'), { target: { value: 'R-17' } });
  await act(async () => proposal.answer('EXP-000001'));
  await waitFor(() => expect(shownCategory()).toBe('ایاب و ذهاب / اسنپ / تپسی'));
  expect(field('number').value).toBe('R-17');
  expect(field('date').value).not.toBe('');
}, 60_000);
