// The expense form at the keyboard and with what it reads as it opens: Enter on a list opens or
// picks and never saves, Escape closes an untouched form whatever section is open, a field typed
// into keeps its text when the proposed values come, and a form whose number or lists could not be
// read says why and saves nothing until they are in.
import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { message } from 'antd';
import { ExpenseIncomeForm } from './ExpenseIncomeForm';
import { FIRST_PAGE, useCashflowStore } from './cashflowStore';
import { useAccountsStore } from '../accounts/accountsStore';
import { SERVER_UNREACHABLE_MESSAGE } from '../kit/commandClient';
import { fakeBridge, namesOf, type Handlers } from '../test/fakeBridge';
import { heldAnswer } from '../test/answers';
import { plain } from '../test/text';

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

describe('a form whose number or lists could not be read', () => {
  // The server is gone until the test brings it back: the command client then refuses every call
  // with SERVER_UNREACHABLE_MESSAGE.
  let gone = true;
  const unlessGone = <T,>(answer: T) => (): T => {
    if (gone) throw SERVER_UNREACHABLE_MESSAGE;
    return answer;
  };
  const alertText = () => plain(document.querySelector('[data-form-unread]')?.textContent);
  const texts = (spy: { mock: { calls: unknown[][] } }) => spy.mock.calls.map(([text]) => plain(text));

  // The categories are read again when the store holds none: its read at the start failed.
  test.each<[string, Handlers, typeof CATEGORIES]>([
    ['the proposed number', { generate_expense_number: unlessGone('EXP-000001') }, CATEGORIES],
    ['the categories', { get_expense_categories: unlessGone(CATEGORIES) }, []],
  ])('says so when %s could not be read; a save reads again and saves nothing until it is in, keeping what was typed', async (_what, handlers, held) => {
    gone = true;
    useCashflowStore.setState({ expenseCategories: held });
    const calls = bridge(handlers);
    const errors = vi.spyOn(message, 'error');
    const warnings = vi.spyOn(message, 'warning');
    render(<ExpenseIncomeForm open kind="expense" recordId={null} onClose={() => {}} />);
    await waitFor(() => expect(alertText()).toBe(plain(`اطلاعات این فرم خوانده نشد${SERVER_UNREACHABLE_MESSAGE}تلاش دوباره`)));
    fireEvent.change(field('amount'), { target: { value: '5000' } });
    const typed = field('amount').value;

    fireEvent.click(screen.getByRole('button', { name: 'ثبت' }));
    await waitFor(() => expect(texts(errors)).toEqual([plain(SERVER_UNREACHABLE_MESSAGE)]));
    expect(texts(warnings)).toEqual([]);
    expect(field('amount').value).toBe(typed);
    expect(alertText()).not.toBe('');

    gone = false;
    // The button is busy while the save reads again, a moment longer than the message takes.
    const readAgain = screen.getByRole('button', { name: /تلاش دوباره/ });
    await waitFor(() => expect(readAgain).not.toHaveClass('ant-btn-loading'));
    fireEvent.click(readAgain);
    await waitFor(() => expect(document.querySelector('[data-form-unread]')).toBeNull());
    expect(field('number').value).toBe('EXP-000001');
    expect(shownCategory()).toBe('ایاب و ذهاب / اسنپ / تپسی');
    expect(field('amount').value).toBe(typed);
    expect(namesOf(calls)).not.toContain('add_expense');

    fireEvent.click(screen.getByRole('button', { name: 'ثبت' }));
    await waitFor(() => expect(sent(calls)).toEqual([expect.objectContaining({ expense_number: 'EXP-000001', amount: 5000, category_id: 2 })]));
    errors.mockRestore();
    warnings.mockRestore();
  }, 60_000);

  test('an edit whose record could not be read says so, and "تلاش دوباره" reads it', async () => {
    gone = true;
    const stored = {
      id: 7, expense_number: 'EXP-000007', expense_date: '2024-03-20', category_id: 5, amount: 1000, payment_method: 'cash',
      payment_status: 'paid', account_id: 1, imprest_period_id: null,
    };
    bridge({ get_expense: unlessGone(stored) });
    render(<ExpenseIncomeForm open kind="expense" recordId={7} onClose={() => {}} />);
    await waitFor(() => expect(alertText()).toContain(plain(SERVER_UNREACHABLE_MESSAGE)));
    expect(field('number').value).toBe('');
    gone = false;
    fireEvent.click(screen.getByRole('button', { name: /تلاش دوباره/ }));
    await waitFor(() => expect(field('number').value).toBe('EXP-000007'));
    expect(document.querySelector('[data-form-unread]')).toBeNull();
  }, 60_000);

  test('a save after the server came back fills in what was missing and saves nothing yet', async () => {
    gone = true;
    const calls = bridge({ generate_expense_number: unlessGone('EXP-000001') });
    const infos = vi.spyOn(message, 'info');
    render(<ExpenseIncomeForm open kind="expense" recordId={null} onClose={() => {}} />);
    await waitFor(() => expect(document.querySelector('[data-form-unread]')).not.toBeNull());
    fireEvent.change(field('amount'), { target: { value: '5000' } });
    gone = false;
    fireEvent.click(screen.getByRole('button', { name: 'ثبت' }));
    await waitFor(() => expect(document.querySelector('[data-form-unread]')).toBeNull());
    expect(field('number').value).toBe('EXP-000001');
    expect(texts(infos)).toEqual([plain('اطلاعات فرم خوانده شد؛ مقادیر را بررسی کنید و دوباره ثبت کنید.')]);
    expect(namesOf(calls)).not.toContain('add_expense');
    infos.mockRestore();
  }, 60_000);
});
