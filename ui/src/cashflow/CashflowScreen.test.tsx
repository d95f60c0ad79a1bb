import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { message } from 'antd';
import { CashflowScreen } from './CashflowScreen';
import { ExpenseIncomeForm } from './ExpenseIncomeForm';
import { FIRST_PAGE, useCashflowStore } from './cashflowStore';
import { useContactsStore } from '../contacts/contactsStore';
import { useAccountsStore } from '../accounts/accountsStore';
import { settingsStore } from '../settings/settingsStore';
import type { CashflowQuery, Expense } from '../contract/commands';
import { fakeBridge, namesOf, type Call, type Handlers } from '../test/fakeBridge';
import { heldCalls } from '../test/answers';
import { expenseRow } from '../test/rows';

const category = { id: 1, name: 'ایاب و ذهاب', description: null, parent_id: null, parent_name: null, sort_order: 0, is_active: true };
const expense = (id: number) =>
  expenseRow({ id, expense_number: `EXP-${String(id).padStart(6, '0')}`, payment_status: id % 2 ? 'pending' : 'paid' });


// A back end of the given rows: a page of those whose number holds the search text, and their count.
const pages = (records: Expense[]) => ({ query }: { query: CashflowQuery }) => {
  const q = query;
  const found = q.search ? records.filter((r) => r.expense_number.includes(q.search as string)) : records;
  const offset = q.offset ?? 0;
  return { rows: found.slice(offset, q.limit === null || q.limit === undefined ? undefined : offset + q.limit), total: found.length };
};

function bridge(expenses: Expense[], extra: Handlers = {}) {
  return fakeBridge({
    get_expenses_page: pages(expenses),
    get_incomes_page: pages([]),
    get_expense: () => null,
    get_pending_expense_total: () => ({ count: 0, total: 0 }),
    get_expense_categories: () => [category, child],
    get_income_categories: () => [],
    get_financial_accounts: () => [{ id: 1, name: 'صندوق', balance: 0, is_default: true }],
    get_accounts_summary: () => [0, 1],
    get_attachment_counts: () => ({}),
    get_attachments: () => [],
    get_imprest_periods: () => [],
    generate_expense_number: () => 'EXP-000001',
    get_default_financial_account_id: () => 1,
    ...extra,
  });
}

const child = { ...category, id: 2, name: 'تاکسی', parent_id: 1, parent_name: category.name };

const rowsShown = () => [...document.querySelectorAll('.ant-table-tbody tr.ant-table-row')];
const queriesOf = (calls: Call[], command = 'get_expenses_page') =>
  calls.filter(([n]) => n === command).map(([, args]) => args.query as Record<string, unknown>);
// Every read the store has asked for is in.
const pagesIn = () => waitFor(() => {
  const { loading, reading } = useCashflowStore.getState();
  expect({ loading, ...reading }).toEqual({ loading: false, expense: false, income: false });
});
const messageText = () => [...document.querySelectorAll('.ant-message')].map((m) => m.textContent).join(' ');
const choose = async (selector: Element, option: string) => {
  fireEvent.mouseDown(selector);
  const item = await waitFor(() => {
    const found = [...document.querySelectorAll('.ant-select-item-option')].find((o) => o.textContent === option);
    if (!found) throw new Error(`no option ${option}`);
    return found;
  });
  // The choice sets the query in an effect: the page it asks for comes in within the act.
  await act(async () => {
    fireEvent.click(item);
  });
};

beforeEach(() => {
  useCashflowStore.setState({
    expenseQuery: FIRST_PAGE, incomeQuery: FIRST_PAGE, expensePage: { rows: [], total: 0 }, incomePage: { rows: [], total: 0 },
    pendingTotal: { count: 0, total: 0 }, expenseCategories: [], incomeCategories: [], loading: false, error: null,
    reading: { expense: false, income: false },
  });
});

test('the tab counts every matching row, the unpaid card shows the pending total, the pager turns the book\'s pages', async () => {
  const calls = bridge(Array.from({ length: 45 }, (_, i) => expense(i + 1)), {
    get_pending_expense_total: () => ({ count: 23, total: 10_000_000 }),
  });
  render(<CashflowScreen />);
  await screen.findByText(/هزینه‌ها \(۴۵\)/);
  expect(screen.getByTestId('unpaid-card').textContent).toContain('۱۰٬۰۰۰٬۰۰۰');
  await waitFor(() => expect(rowsShown()).toHaveLength(20));
  await pagesIn();
  expect(queriesOf(calls)).toEqual([FIRST_PAGE]);

  fireEvent.click(document.querySelector('.ant-pagination-item-3')!);
  await screen.findByText('EXP-000041');
  expect(rowsShown()).toHaveLength(5);
  expect(queriesOf(calls).at(-1)).toMatchObject({ offset: 40, limit: 20 });
  expect(document.querySelector('.ant-pagination-item-active')?.textContent).toBe('3');

  // A filter change goes back to the first page with the same page size.
  calls.length = 0;
  await choose(screen.getByText('همه روش‌ها').closest('.ant-select-selector')!, 'کارت به کارت');
  await waitFor(() => expect(queriesOf(calls)).toHaveLength(1));
  await pagesIn();
  expect(queriesOf(calls)[0]).toEqual({
    search: null, category_ids: null, payment_method: 'card', payment_status: null, date_from: null, date_to: null, offset: 0, limit: 20,
  });
  await waitFor(() => expect(document.querySelector('.ant-pagination-item-active')?.textContent).toBe('1'));
}, 120_000);

test('a page turn keeps the rows shown until its page comes; a spinner covers them only while a read is slow', async () => {
  const many = Array.from({ length: 45 }, (_, i) => expense(i + 1));
  const { held, handler } = heldCalls();
  let hold = false;
  bridge(many, { get_expenses_page: (args) => (hold ? handler() : pages(many)(args)) });
  render(<CashflowScreen />);
  await screen.findByText('EXP-000001');
  await pagesIn();
  hold = true;
  const spinner = () => document.querySelector('.ant-table-wrapper .ant-spin-spinning');
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
  try {
    fireEvent.click(document.querySelector('.ant-pagination-item-2')!);
    act(() => vi.advanceTimersByTime(100));
    expect(spinner()).toBeNull();
    expect(screen.getByText('EXP-000001')).toBeInTheDocument();
    act(() => vi.advanceTimersByTime(400));
    expect(spinner()).not.toBeNull();
  } finally {
    vi.useRealTimers();
  }
  await act(async () => held[0].answer(pages(many)({ query: { offset: 20, limit: 20 } })));
  await screen.findByText('EXP-000021');
  expect(spinner()).toBeNull();
}, 120_000);

test('a chosen category asks for it with its children in its own kind alone', async () => {
  const calls = bridge([expense(1)]);
  render(<CashflowScreen />);
  await screen.findByText('EXP-000001');
  await pagesIn();
  calls.length = 0;
  await choose(screen.getByText('همه دسته‌ها').closest('.ant-select-selector')!, `همهٔ ${category.name}`);
  await waitFor(() => expect(queriesOf(calls)).toHaveLength(1));
  await pagesIn();
  expect(queriesOf(calls)[0]).toMatchObject({ category_ids: [1, 2], offset: 0 });
  expect(queriesOf(calls, 'get_incomes_page')).toEqual([]);
}, 120_000);

test('a key shows in the search box at once and the rows are asked for once typing pauses', async () => {
  const calls = bridge(Array.from({ length: 30 }, (_, i) => expense(i + 1)));
  render(<CashflowScreen />);
  await screen.findByText(/هزینه‌ها \(۳۰\)/);
  const box = screen.getByPlaceholderText('جستجو شماره، دسته، طرف حساب...') as HTMLInputElement;
  for (const typed of ['0', '00', '000001']) fireEvent.change(box, { target: { value: typed } });
  expect(box.value).toBe('000001');
  expect(screen.getByText(/هزینه‌ها \(۳۰\)/)).toBeInTheDocument();
  await screen.findByText(/هزینه‌ها \(۱\)/);
  expect(rowsShown()).toHaveLength(1);
  expect(queriesOf(calls).map((q) => q.search)).toEqual([undefined, '000001']);
  // An emptied box shows every row again without waiting, and clearing the filters empties the box.
  fireEvent.change(box, { target: { value: '' } });
  await screen.findByText(/هزینه‌ها \(۳۰\)/);
  fireEvent.change(box, { target: { value: 'EXP-00001' } });
  await screen.findByText(/هزینه‌ها \(۱۰\)/);
  fireEvent.click(screen.getByRole('button', { name: 'پاک کردن فیلترها' }));
  await screen.findByText(/هزینه‌ها \(۳۰\)/);
  expect(box.value).toBe('');
}, 120_000);

describe('the long lists are read when asked for', () => {
  const refused = (): never => {
    throw 'database is locked';
  };
  const reportTitle = () => screen.queryByText('گزارش چاپی');

  test('the printed report lists every row the filters match; a failed read shows its text and no report', async () => {
    const many = Array.from({ length: 25 }, (_, i) => expense(i + 1));
    const calls = bridge(many);
    render(<CashflowScreen />);
    await screen.findByText(/هزینه‌ها \(۲۵\)/);
    fireEvent.click(screen.getByRole('button', { name: /چاپ گزارش/ }));
    await screen.findByText('گزارش چاپی');
    expect(queriesOf(calls).at(-1)).toMatchObject({ offset: 0, limit: null });
    const report = document.querySelector('iframe')?.getAttribute('srcdoc') ?? '';
    expect(report).toContain('EXP-۰۰۰۰۲۵');
    expect(report).toContain('EXP-۰۰۰۰۰۱');
    cleanup();

    bridge(many, { get_expenses_page: (args) => (args.query.limit === null ? refused() : pages(many)(args)) });
    render(<CashflowScreen />);
    await screen.findByText(/هزینه‌ها \(۲۵\)/);
    fireEvent.click(screen.getByRole('button', { name: /چاپ گزارش/ }));
    await waitFor(() => expect(messageText()).toContain('database is locked'));
    expect(reportTitle()).toBeNull();
  }, 120_000);

  test('the exports read the whole lists or every matching row; a failed read saves nothing', async () => {
    const calls = bridge([expense(1)], { get_expenses: () => [expense(1)], get_incomes: () => [], save_excel_file_dialog: () => null });
    render(<CashflowScreen />);
    await screen.findByText('EXP-000001');
    fireEvent.click(screen.getByRole('button', { name: /خروجی اکسل/ }));
    await waitFor(() => expect(namesOf(calls)).toContain('save_excel_file_dialog'));
    expect(namesOf(calls)).toEqual(expect.arrayContaining(['get_expenses', 'get_incomes']));

    calls.length = 0;
    fireEvent.mouseEnter(document.querySelector('.ant-dropdown-trigger')!);
    fireEvent.click(await screen.findByText('فقط نتایج فیلترشده'));
    await waitFor(() => expect(namesOf(calls)).toContain('save_excel_file_dialog'));
    expect(queriesOf(calls).map((q) => q.limit)).toEqual([null]);
    expect(queriesOf(calls, 'get_incomes_page').map((q) => q.limit)).toEqual([null]);
    cleanup();

    const failing = bridge([expense(1)], { get_expenses: refused, get_incomes: () => [], save_excel_file_dialog: () => null });
    render(<CashflowScreen />);
    await screen.findByText('EXP-000001');
    fireEvent.click(screen.getByRole('button', { name: /خروجی اکسل/ }));
    await waitFor(() => expect(messageText()).toContain('database is locked'));
    expect(namesOf(failing)).not.toContain('save_excel_file_dialog');
  }, 120_000);

  test('the unpaid popover reads the pending expenses as it opens and shows a failure', async () => {
    let fail = false;
    const calls = bridge([expense(1), expense(2)], {
      get_expenses_page: (args) => {
        const q = args.query as Record<string, unknown>;
        if (q.payment_status !== 'pending') return pages([expense(1), expense(2)])(args);
        if (fail) throw 'database is locked';
        return { rows: [expense(1)], total: 1 };
      },
    });
    render(<CashflowScreen />);
    await screen.findByText('EXP-000002');
    expect(queriesOf(calls).filter((q) => q.payment_status === 'pending')).toEqual([]);
    // The icon is found again for each click: the popover is built around it at its first click.
    const eye = () => screen.getByTestId('unpaid-card').parentElement!.querySelector('.anticon-eye')!;
    fireEvent.click(eye());
    const popover = await waitFor(() => {
      const found = document.querySelector('.ant-popover-inner');
      if (!found?.textContent?.includes('#EXP-000001')) throw new Error('no list yet');
      return found;
    });
    expect(popover.textContent).not.toContain('EXP-000002');
    expect(queriesOf(calls).at(-1)).toEqual({ payment_status: 'pending', offset: 0, limit: null });

    fail = true;
    fireEvent.click(eye());
    fireEvent.click(eye());
    await waitFor(() => expect(document.querySelector('.ant-popover-inner')?.textContent).toContain('database is locked'));
  }, 120_000);
});

test('an edit of a record off the page reads it by id; the voucher question after a save reads the saved expense', async () => {
  const far = { ...expense(7), description: 'دور' };
  const calls = bridge([], { get_expense: ({ id }) => (id === 7 ? far : null), add_expense: () => 7 });
  const { unmount } = render(<ExpenseIncomeForm open kind="expense" recordId={7} onClose={() => {}} />);
  await waitFor(() => expect((document.querySelector('#number') as HTMLInputElement).value).toBe('EXP-000007'));
  expect(calls).toContainEqual(['get_expense', { id: 7 }]);
  unmount();

  calls.length = 0;
  render(<CashflowScreen />);
  fireEvent.click(await screen.findByRole('button', { name: /هزینه جدید/ }));
  await waitFor(() => expect((document.querySelector('#number') as HTMLInputElement).value).toBe('EXP-000001'));
  fireEvent.change(document.querySelector('#amount') as HTMLInputElement, { target: { value: '5000' } });
  fireEvent.click(screen.getByRole('button', { name: 'ثبت' }));
  fireEvent.click(await screen.findByRole('button', { name: 'چاپ سند' }));
  expect(await screen.findByText('سند پرداخت وجه')).toBeInTheDocument();
  expect(calls).toContainEqual(['get_expense', { id: 7 }]);
}, 120_000);

test('a negative balance reads "تومان (منفی)", the party column is "تأمین‌کننده" and record numbers stay on one line', async () => {
  bridge([expense(3)], { get_accounts_summary: () => [-5000, 1] });
  render(<CashflowScreen />);
  await waitFor(() => expect(rowsShown()).toHaveLength(1));
  await waitFor(() => expect(screen.getByTestId('balance-card').textContent).toContain('(منفی)'));
  expect(screen.getByTestId('balance-card').textContent).toMatch(/تومان \(منفی\)$/);
  const headers = [...document.querySelectorAll('.ant-table-thead th')].map((th) => th.textContent);
  expect(headers).toContain('تأمین\u200cکننده');
  const number = rowsShown()[0].querySelector('[data-record-number]') as HTMLElement;
  expect(number.textContent).toBe('EXP-000003');
  expect(number.style.whiteSpace).toBe('nowrap');
}, 60_000);

test.each([
  ['bank_transfer', 'واریز بانکی', 'حواله / واریز'],
  ['credit', 'اعتباری', 'اعتباری'],
])('a record stored with the method %j shows its label in the list and in its edit form', async (method, listed, chosen) => {
  const stored = { ...expense(7), payment_method: method };
  bridge([stored], { get_expense: () => stored });
  const { unmount } = render(<CashflowScreen />);
  await waitFor(() => expect(rowsShown()).toHaveLength(1));
  expect(rowsShown()[0].textContent).toContain(listed);
  expect(rowsShown()[0].textContent).not.toContain(method);
  unmount();
  render(<ExpenseIncomeForm open kind="expense" recordId={7} onClose={() => {}} />);
  await waitFor(() => expect((document.querySelector('#number') as HTMLInputElement).value).toBe('EXP-000007'));
  const field = document.querySelector('#payment_method')!.closest('.ant-select')!;
  expect(field.querySelector('.ant-select-selection-item')?.textContent).toBe(chosen);
}, 60_000);

test('an amount typed but refused shows its own error alone; an empty one the warning to fill in too', async () => {
  const calls = bridge([], { add_expense: () => 5 });
  // The warning is asked for as the check fails, before the field's error is drawn.
  const warning = vi.spyOn(message, 'warning');
  const warned = () => warning.mock.calls.map(([text]) => String(text)).join(' ');
  render(<CashflowScreen />);
  fireEvent.click(await screen.findByRole('button', { name: /هزینه جدید/ }));
  await waitFor(() => expect((document.querySelector('#number') as HTMLInputElement).value).toBe('EXP-000001'));
  fireEvent.change(document.querySelector('#amount') as HTMLInputElement, { target: { value: '12.7' } });
  fireEvent.click(screen.getByRole('button', { name: 'ثبت' }));
  expect(await screen.findByText('مبلغ باید عدد صحیح باشد')).toBeInTheDocument();
  expect(warned()).not.toContain('لطفاً فیلدهای الزامی را تکمیل کنید');

  fireEvent.change(document.querySelector('#amount') as HTMLInputElement, { target: { value: '' } });
  fireEvent.click(screen.getByRole('button', { name: 'ثبت' }));
  await waitFor(() => expect(warned()).toContain('لطفاً فیلدهای الزامی را تکمیل کنید'));
  warning.mockRestore();
  expect(namesOf(calls)).not.toContain('add_expense');
}, 120_000);

describe('a paid expense beyond its account', () => {
  const box = (balance: number) => ({ get_financial_accounts: () => [{ id: 1, name: 'صندوق', balance, is_default: true }] });
  const warning = () => document.querySelector('[data-overdraft-warning]');
  const amountTo = (value: string) => fireEvent.change(document.querySelector('#amount') as HTMLInputElement, { target: { value } });

  test('a new one warns while it is paid and is still saved; unpaid it takes nothing', async () => {
    const calls = bridge([], { ...box(3000), add_expense: () => 5 });
    render(<CashflowScreen />);
    fireEvent.click(await screen.findByRole('button', { name: /هزینه جدید/ }));
    await waitFor(() => expect((document.querySelector('#number') as HTMLInputElement).value).toBe('EXP-000001'));
    amountTo('3000');
    expect(warning()).toBeNull();
    amountTo('5000');
    await waitFor(() => expect(warning()?.textContent).toContain('با این پرداخت موجودی «صندوق» منفی می‌شود'));
    await choose(document.querySelector('#payment_status')!.closest('.ant-select-selector')!, 'در انتظار پرداخت');
    await waitFor(() => expect(warning()).toBeNull());
    await choose(document.querySelector('#payment_status')!.closest('.ant-select-selector')!, 'پرداخت شده');
    await waitFor(() => expect(warning()).not.toBeNull());
    await choose(document.querySelector('#payment_method')!.closest('.ant-select-selector')!, 'چک');
    await waitFor(() => expect(warning()).toBeNull());
    await choose(document.querySelector('#payment_method')!.closest('.ant-select-selector')!, 'نقد');
    fireEvent.click(screen.getByRole('button', { name: 'ثبت' }));
    await waitFor(() => expect(namesOf(calls)).toContain('add_expense'));
  }, 120_000);

  test('an edit counts what the expense took out when it was saved', async () => {
    // 1,000 paid from the box left it at 200: the edit may take it up to 1,200.
    const stored = { ...expense(8), amount: 1000, total_amount: 1000, payment_status: 'paid', account_id: 1 };
    bridge([], { ...box(200), get_expense: () => stored });
    render(<ExpenseIncomeForm open kind="expense" recordId={8} onClose={() => {}} />);
    await waitFor(() => expect((document.querySelector('#number') as HTMLInputElement).value).toBe('EXP-000008'));
    amountTo('1200');
    await waitFor(() => expect(useAccountsStore.getState().accounts[0]?.balance).toBe(200));
    expect(warning()).toBeNull();
    amountTo('1300');
    await waitFor(() => expect(warning()?.textContent).toContain('پس از پرداخت: \u200e\u2212۱۰۰ تومان'));
  }, 120_000);
});

test('a save retried after a failed debt step changes the added expense instead of adding another', async () => {
  let debtAttempts = 0;
  const sent: Array<[string, Record<string, unknown>]> = [];
  const calls = bridge([], {
    add_expense: (args) => {
      sent.push(['add', args]);
      return 5;
    },
    update_expense: (args) => {
      sent.push(['update', args]);
      return null;
    },
    create_manual_debt_command: (args) => {
      sent.push(['debt', args]);
      debtAttempts += 1;
      if (debtAttempts === 1) throw 'database is locked';
      return 1;
    },
  });
  useContactsStore.setState({ contacts: [{ id: 3, name: 'رضا' }] });
  render(<CashflowScreen />);
  fireEvent.click(await screen.findByRole('button', { name: /هزینه جدید/ }));
  await waitFor(() => expect((document.querySelector('#number') as HTMLInputElement).value).toBe('EXP-000001'));
  fireEvent.change(document.querySelector('#amount') as HTMLInputElement, { target: { value: '5000' } });
  await choose(document.querySelector('#payment_status')!.closest('.ant-select-selector')!, 'در انتظار پرداخت');
  const debtor = await screen.findByText('این هزینه هنوز پرداخت نشده — طرف‌حساب را انتخاب کنید');
  await choose(debtor.closest('.ant-select-selector')!, 'رضا');

  const save = screen.getByRole('button', { name: 'ثبت' });
  fireEvent.click(save);
  await waitFor(() => expect(document.querySelector('.ant-message')?.textContent).toContain('database is locked'));
  expect(debtAttempts).toBe(1);
  fireEvent.click(save);
  await waitFor(() => expect(debtAttempts).toBe(2));
  await waitFor(() => expect(namesOf(calls).filter((c) => c === 'get_expenses_page').length).toBeGreaterThanOrEqual(3));
  expect(sent.map(([kind]) => kind)).toEqual(['add', 'debt', 'update', 'debt']);
  expect(sent[2][1]).toMatchObject({ id: 5, expense: { amount: 5000, payment_status: 'pending' } });
  expect(sent[3][1]).toMatchObject({
    debt: { contact_id: 3, amount: 5000, description: 'هزینه EXP-000001', expense_id: 5 },
  });
}, 120_000);

// The form's attachments: a file added before the expense exists, the setting that requires one,
// the move to the new id on saving and the deletion on cancelling.
describe('attachments of a new expense', () => {
  const attached = (entityId: number) => ({
    id: 40, entity_type: 'expense', entity_id: entityId, file_name: 'receipt.pdf', stored_name: 'u.pdf',
    mime_type: 'application/pdf', size_bytes: 10, description: null, created_at: null, full_path: '/d/u.pdf',
  });
  // A back end that keeps the attachments a test adds.
  function withAttachments(extra: Handlers = {}) {
    let rows: ReturnType<typeof attached>[] = [];
    const calls = bridge([], {
      get_attachments: ({ entityId }) => rows.filter((r) => r.entity_id === entityId),
      pick_attachment_file: () => '/home/u/receipt.pdf',
      add_attachment: ({ entityId }) => {
        const row = attached(entityId as number);
        rows.push(row);
        return row;
      },
      delete_attachment: ({ id }) => {
        rows = rows.filter((r) => r.id !== id);
        return null;
      },
      add_expense: () => 9,
      reassign_attachments: () => null,
      ...extra,
    });
    return calls;
  }
  const openNewExpense = async () => {
    fireEvent.click(await screen.findByRole('button', { name: /هزینه جدید/ }));
    await waitFor(() => expect((document.querySelector('#number') as HTMLInputElement).value).toBe('EXP-000001'));
    fireEvent.change(document.querySelector('#amount') as HTMLInputElement, { target: { value: '5000' } });
  };
  afterEach(() => settingsStore.setState({ requireExpenseAttachment: false }));

  test('with a file required the save is refused until one is listed, then the file moves to the new id', async () => {
    settingsStore.setState({ requireExpenseAttachment: true });
    const calls = withAttachments();
    render(<CashflowScreen />);
    await openNewExpense();
    await waitFor(() => expect(document.querySelector('.attachments-panel')?.textContent).toContain('الزامی'));
    fireEvent.click(screen.getByRole('button', { name: 'ثبت' }));
    await waitFor(() => expect(messageText()).toContain('برای ثبت هزینه، پیوست کردن حداقل یک مدرک الزامی است'));
    expect(namesOf(calls)).not.toContain('add_expense');

    fireEvent.click(screen.getByRole('button', { name: /افزودن مدرک/ }));
    await screen.findByText('receipt.pdf');
    fireEvent.click(screen.getByRole('button', { name: 'ثبت' }));
    await waitFor(() => expect(namesOf(calls)).toContain('reassign_attachments'));
    const owner = calls.find(([n]) => n === 'add_attachment')![1].entityId as number;
    expect(owner).toBeLessThan(0);
    expect(calls.find(([n]) => n === 'reassign_attachments')![1]).toEqual({ entityType: 'expense', fromEntityId: owner, toEntityId: 9 });
  }, 120_000);

  test('cancelling a new expense deletes the files added to it', async () => {
    const calls = withAttachments();
    render(<CashflowScreen />);
    await openNewExpense();
    await waitFor(() => expect(document.querySelector('.attachments-panel')?.textContent).toContain('اختیاری'));
    fireEvent.click(screen.getByRole('button', { name: /افزودن مدرک/ }));
    await screen.findByText('receipt.pdf');
    fireEvent.click(document.querySelector('.ant-modal-close')!);
    await waitFor(() => expect(calls).toContainEqual(['delete_attachment', { id: 40 }]));
    expect(namesOf(calls)).not.toContain('add_expense');
  }, 120_000);

  test('the list shows each record\'s count in plain digits and opens its files in a window', async () => {
    const calls = bridge([expense(2)], {
      get_attachment_counts: ({ entityType }) => (entityType === 'expense' ? { 2: 3 } : {}),
      get_attachments: () => [attached(2)],
    });
    render(<CashflowScreen />);
    const button = await waitFor(() => {
      const found = document.querySelector('.ant-table-tbody .anticon-paper-clip')?.closest('button');
      if (!found?.textContent) throw new Error('no count yet');
      return found;
    });
    expect(button.textContent).toBe('3');
    fireEvent.click(button);
    expect(await screen.findByText('مدارک هزینه EXP-000002')).toBeInTheDocument();
    expect(await screen.findByText('receipt.pdf')).toBeInTheDocument();
    expect(calls).toContainEqual(['get_attachments', { entityType: 'expense', entityId: 2 }]);
  }, 120_000);
});
