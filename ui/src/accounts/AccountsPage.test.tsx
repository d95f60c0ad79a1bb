import { fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { message } from 'antd';
import { useAccountsStore } from './accountsStore';
import { AccountsPage } from './AccountsPage';
import type { AccountLedgerEntry, FinancialAccount } from '../contract/commands';
import { fakeBridge, type Loose } from '../test/fakeBridge';
import { plain } from '../test/text';

const account = (id: number, name: string, balance: number, extra = {}) => ({
  id, name, account_type: 'bank', initial_balance: 0, balance, bank_name: null, account_number: null, card_number: null,
  iban: null, branch_name: null, color: null, is_default: id === 1, is_active: true, notes: null, created_at: '', ...extra,
});

function serve(accounts: Loose<FinancialAccount>[], summary: [number, number], ledger: Loose<AccountLedgerEntry>[] = []) {
  fakeBridge({
    get_financial_accounts: () => accounts,
    get_accounts_summary: () => summary,
    get_account_ledger: () => ledger,
  });
}

function present(selector: string): HTMLElement {
  const el = document.querySelector(selector);
  if (!el) throw new Error(`${selector} not shown`);
  return el as HTMLElement;
}

const button = (text: string) => screen.getAllByRole('button').find((b) => plain(b.textContent).includes(plain(text)))!;

beforeEach(() => {
  useAccountsStore.setState({ accounts: [], totalBalance: 0, accountCount: 0, ledger: [], ledgerAccountId: null, loading: false, ledgerLoading: false, error: null });
});

test('no account: the empty state, and neither transfer nor the all-accounts workbook', async () => {
  serve([], [0, 0]);
  render(<AccountsPage />);
  expect(await screen.findByText('هنوز حسابی تعریف نشده')).toBeInTheDocument();
  expect(button('خروجی اکسل همه حساب‌ها')).toBeDisabled();
  expect(button('انتقال')).toBeDisabled();
});

test('one account allows no transfer; two do; the summary shows the answered total and the list length', async () => {
  serve([account(1, 'صندوق', 100)], [100, 1]);
  const { unmount } = render(<AccountsPage />);
  await waitFor(() => expect(document.querySelectorAll('[data-account-card]').length).toBe(1));
  expect(button('انتقال')).toBeDisabled();
  expect(button('خروجی اکسل همه حساب‌ها')).toBeEnabled();
  unmount();

  serve([account(1, 'صندوق', 100), account(2, 'ملت', -40)], [60, 5]);
  render(<AccountsPage />);
  await waitFor(() => expect(document.querySelectorAll('[data-account-card]').length).toBe(2));
  expect(button('انتقال')).toBeEnabled();
  const summary = document.querySelector('[data-accounts-summary]')!;
  expect(summary.textContent).toContain('۶۰ تومان');
  expect(summary.textContent).toContain('تعداد: ۲');
  const red = document.querySelector('[data-account-card="2"] [data-account-balance]') as HTMLElement;
  expect(red.style.color).toBe('rgb(255, 77, 79)');
});

test('a total or a balance beyond the exact whole numbers of the page says so instead of a rounded figure', async () => {
  const beyond = 9007199254740991 + 5000;
  serve([account(1, 'صندوق', 9007199254740991), account(2, 'ملت', beyond)], [beyond, 2]);
  render(<AccountsPage />);
  await waitFor(() => expect(document.querySelectorAll('[data-account-card]').length).toBe(2));
  expect(present('[data-accounts-summary]').textContent).toContain('مجموع: بیش از حد قابل نمایش');
  expect(present('[data-accounts-summary]').textContent).not.toMatch(/[۰-۹]{3}٬/);
  expect(present('[data-account-card="1"] [data-account-balance]').textContent).toContain('۹٬۰۰۷٬۱۹۹٬۲۵۴٬۷۴۰٬۹۹۱');
  expect(present('[data-account-card="2"] [data-account-balance]').textContent).toContain('بیش از حد قابل نمایش');
});

test('the new-account dialog: a refused opening balance shows its own error alone, an empty name the warning', async () => {
  serve([account(1, 'صندوق', 0)], [0, 1]);
  render(<AccountsPage />);
  await waitFor(() => expect(document.querySelectorAll('[data-account-card]').length).toBe(1));
  fireEvent.click(button('حساب جدید'));
  const dialog = await waitFor(() => present('.ant-modal'));
  // The warning is asked for as the check fails, before the field's error is drawn.
  const warning = vi.spyOn(message, 'warning');
  const warned = () => warning.mock.calls.map(([text]) => plain(String(text))).join(' ');
  fireEvent.change(within(dialog).getByLabelText('نام حساب'), { target: { value: 'ملت' } });
  fireEvent.change(within(dialog).getByLabelText(/موجودی اولیه/), { target: { value: '12.7' } });
  fireEvent.click(within(dialog).getByRole('button', { name: 'ایجاد حساب' }));
  expect(await within(dialog).findByText('مبلغ باید عدد صحیح باشد')).toBeInTheDocument();
  expect(warned()).not.toContain(plain('لطفاً فیلدهای الزامی را تکمیل کنید'));

  fireEvent.change(within(dialog).getByLabelText('نام حساب'), { target: { value: ' ' } });
  fireEvent.click(within(dialog).getByRole('button', { name: 'ایجاد حساب' }));
  await waitFor(() => expect(warned()).toContain(plain('لطفاً فیلدهای الزامی را تکمیل کنید')));
  warning.mockRestore();
}, 120_000);

test('the ledger toggle opens the panel with the actions each row allows, and closes it again', async () => {
  const row = (id: number, source_type: string, source_id: number | null) => ({
    id, account_id: 1, entry_date: '2024-01-01', amount: 10, direction: 'in', source_type, source_id,
    counterparty_account_id: null, counterparty_account_name: null, description: `row ${id}`, created_at: '',
    linked_invoice_numbers: null,
  });
  serve([account(1, 'صندوق', 100)], [100, 1], [row(3, 'transfer', 8), row(2, 'cheque_cashed', 4), row(1, 'opening', null)]);
  render(<AccountsPage />);
  const card = await waitFor(() => present('[data-account-card="1"]'));
  fireEvent.click(within(card).getByText('گردش'));
  const panel = await waitFor(() => present('[data-ledger-panel]'));
  await within(panel).findByText('row 3');
  const actionOf = (text: string) => within(panel).getByText(text).closest('tr')!.querySelector('button')?.getAttribute('aria-label') ?? null;
  expect([actionOf('row 3'), actionOf('row 2'), actionOf('row 1')]).toEqual(['لغو انتقال', 'حذف تراکنش', null]);

  fireEvent.click(within(panel).getByLabelText('حذف تراکنش'));
  const dialog = await waitFor(() => present('[data-ledger-delete-dialog]'));
  expect(plain(dialog.textContent)).toContain(plain('برای این نوع تراکنش، فقط «حذف کامل» ممکن است.'));
  expect(within(dialog).queryByText('فقط از این حساب حذف')).toBeNull();

  fireEvent.change(within(panel).getByPlaceholderText('جستجو در گردش...'), { target: { value: ' ROW 3 ' } });
  expect(plain(panel.textContent)).toContain(plain('۱ ردیف از ۳ نمایش داده می‌شود'));

  fireEvent.click(within(card).getByText('بستن'));
  await waitFor(() => expect(document.querySelector('[data-ledger-panel]')).toBeNull());
});
