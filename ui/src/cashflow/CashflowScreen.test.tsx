import { fireEvent, render, screen, waitFor } from '@testing-library/react';
import { CashflowScreen } from './CashflowScreen';
import { useCashflowStore } from './cashflowStore';
import { useContactsStore } from '../contacts/contactsStore';
import { settingsStore } from '../settings/settingsStore';
import { fakeBridge, namesOf, type Handler } from '../test/fakeBridge';

const category = { id: 1, name: 'ایاب و ذهاب', description: null, parent_id: null, parent_name: null, sort_order: 0, is_active: true };
const expense = (id: number) => ({
  id, expense_number: `EXP-${String(id).padStart(6, '0')}`, expense_date: '2024-03-20', category_id: 1, category_name: 'ایاب و ذهاب',
  amount: 1000, total_amount: 1000, description: null, payment_method: 'cash', payment_status: id % 2 ? 'pending' : 'paid',
  reference_number: null, receipt_number: null, supplier_name: null, supplier_phone: null, supplier_address: null,
  tax_amount: 0, notes: null, created_at: '2024-03-20 10:00:00', imprest_period_id: null, account_id: null,
});

function bridge(expenses: unknown[], extra: Record<string, Handler> = {}) {
  return fakeBridge({
    get_expenses: () => expenses,
    get_incomes: () => [],
    get_expense_categories: () => [category],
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

beforeEach(() => {
  useCashflowStore.setState({ expenses: [], incomes: [], expenseCategories: [], incomeCategories: [], loading: false, error: null });
});

test('twenty thousand expenses: counted in the tab, summed as unpaid, one page of rows drawn', async () => {
  bridge(Array.from({ length: 20_000 }, (_, i) => expense(i + 1)));
  render(<CashflowScreen />);
  await screen.findByText(/هزینه‌ها \(۲۰۰۰۰\)/);
  expect(screen.getByTestId('unpaid-card').textContent).toContain('۱۰٬۰۰۰٬۰۰۰');
  await waitFor(() => expect(document.querySelectorAll('.ant-table-tbody tr.ant-table-row').length).toBe(20));
}, 120_000);

test('a key shows in the search box at once and the rows follow once typing pauses', async () => {
  bridge(Array.from({ length: 30 }, (_, i) => expense(i + 1)));
  render(<CashflowScreen />);
  await screen.findByText(/هزینه‌ها \(۳۰\)/);
  const box = screen.getByPlaceholderText('جستجو شماره، دسته، طرف حساب...') as HTMLInputElement;
  for (const typed of ['0', '00', '000001']) fireEvent.change(box, { target: { value: typed } });
  expect(box.value).toBe('000001');
  expect(screen.getByText(/هزینه‌ها \(۳۰\)/)).toBeInTheDocument();
  await screen.findByText(/هزینه‌ها \(۱\)/);
  expect(document.querySelectorAll('.ant-table-tbody tr.ant-table-row')).toHaveLength(1);
  // An emptied box shows every row again without waiting, and clearing the filters empties the box.
  fireEvent.change(box, { target: { value: '' } });
  await screen.findByText(/هزینه‌ها \(۳۰\)/);
  fireEvent.change(box, { target: { value: 'EXP-00001' } });
  await screen.findByText(/هزینه‌ها \(۱۰\)/);
  fireEvent.click(screen.getByRole('button', { name: 'پاک کردن فیلترها' }));
  await screen.findByText(/هزینه‌ها \(۳۰\)/);
  expect(box.value).toBe('');
}, 120_000);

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
  const choose = async (selector: Element, option: string) => {
    fireEvent.mouseDown(selector);
    const item = await waitFor(() => {
      const found = [...document.querySelectorAll('.ant-select-item-option')].find((o) => o.textContent === option);
      if (!found) throw new Error(`no option ${option}`);
      return found;
    });
    fireEvent.click(item);
  };
  await choose(document.querySelector('#payment_status')!.closest('.ant-select-selector')!, 'در انتظار پرداخت');
  const debtor = await screen.findByText('این هزینه هنوز پرداخت نشده — طرف‌حساب را انتخاب کنید');
  await choose(debtor.closest('.ant-select-selector')!, 'رضا');

  const save = screen.getByRole('button', { name: 'ثبت' });
  fireEvent.click(save);
  await waitFor(() => expect(document.querySelector('.ant-message')?.textContent).toContain('database is locked'));
  expect(debtAttempts).toBe(1);
  fireEvent.click(save);
  await waitFor(() => expect(debtAttempts).toBe(2));
  await waitFor(() => expect(namesOf(calls).filter((c) => c === 'get_expenses').length).toBeGreaterThanOrEqual(3));
  expect(sent.map(([kind]) => kind)).toEqual(['add', 'debt', 'update', 'debt']);
  expect(sent[2][1]).toMatchObject({ id: 5, expense: { amount: 5000, payment_status: 'pending' } });
  expect(sent[3][1]).toMatchObject({ debt: { contact_id: 3, amount: 5000, description: 'هزینه EXP-000001' } });
}, 120_000);

// The form's attachments: a file added before the expense exists, the setting that requires one,
// the move to the new id on saving and the deletion on cancelling.
describe('attachments of a new expense', () => {
  const attached = (entityId: number) => ({
    id: 40, entity_type: 'expense', entity_id: entityId, file_name: 'receipt.pdf', stored_name: 'u.pdf',
    mime_type: 'application/pdf', size_bytes: 10, description: null, created_at: null, full_path: '/d/u.pdf',
  });
  // A back end that keeps the attachments a test adds.
  function withAttachments(extra: Record<string, Handler> = {}) {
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
  const messageText = () => [...document.querySelectorAll('.ant-message')].map((m) => m.textContent).join(' ');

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
