import { fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { MemoryRouter, Route, Routes } from 'react-router-dom';
import { ContactLedgerPage, SUMMARY_OPEN_KEY } from './ContactLedgerPage';
import type { ContactTransaction } from '../contract/commands';
import { creditRow, debtRow, ledgerSummary, paymentRow } from './testRows';
import { settingsStore } from '../settings/settingsStore';
import { fakeBridge, namesOf, type Handlers } from '../test/fakeBridge';
import { plain, squeezed } from '../test/text';

function renderAt(path: string) {
  return render(
    <MemoryRouter initialEntries={[path]}>
      <Routes>
        <Route path="/contacts/:id/ledger" element={<ContactLedgerPage />} />
        <Route path="/contacts" element={<div>contacts list</div>} />
      </Routes>
    </MemoryRouter>,
  );
}

beforeEach(() => {
  window.localStorage.removeItem(SUMMARY_OPEN_KEY);
  settingsStore.setState({ hardDeleteManualPayments: false, currencyLabel: 'تومان', currencyPrecision: 0 });
});

const tableRows = () =>
  [...document.querySelectorAll<HTMLTableRowElement>('[data-ledger-table] tbody tr.ant-table-row')].map((tr) => [...tr.cells].map((td) => plain(squeezed(td.textContent))));

function ledgerBridge(rows: () => ContactTransaction[], extra: Handlers = {}) {
  return fakeBridge({
    get_contact_ledger: () => ledgerSummary({ net_balance: -300, total_payable: 300 }),
    get_contact_transactions: () => rows(),
    ...extra,
  });
}

test('the ledger: the header, rows oldest first with their running balance, the totals line and the tabs', async () => {
  // A debt of 900 of which a payment of 1,000 paid 400, the rest of the payment a credit of 600.
  const calls = ledgerBridge(() => [
    { ...paymentRow(9, '2024-02-01', 1000, 0), credit_portion: 600 },
    creditRow(10, 9, '2024-02-01', 600, 600),
    { ...debtRow(2, '2024-01-10', 500, 'وام'), amount: 900, paid_amount: 400 },
  ], { get_contact_ledger: () => ledgerSummary({ net_balance: 100, total_receivable: 100, total_paid: 1000 }) });
  renderAt('/contacts/7/ledger');
  await waitFor(() => expect(tableRows()).toHaveLength(3));
  expect(calls.slice(0, 2)).toEqual([['get_contact_ledger', { contactId: 7 }], ['get_contact_transactions', { contactId: 7 }]]);
  expect(plain(document.querySelector('[data-ledger-header]')!.textContent)).toContain('حساب طرفحساب: شرکت آلفا');
  expect(plain(document.querySelector('[data-ledger-balance]')!.textContent)).toBe('مانده: ۱۰۰ تومان — طرفحساب به شما بدهکار است');
  const rows = tableRows();
  // The payment moves the balance by all it paid, the debt by all it was, and the credit is inside
  // the payment's line; the last balance is the header's.
  expect(rows.map((r) => r.slice(0, 6))).toEqual([
    ['۱۴۰۲/۱۰/۲۰', 'سند بدهی', 'سند #۲ — واموضعیت: فعال (مانده: ۵۰۰)', '—', '۹۰۰', '۹۰۰ بستانکار'],
    ['۱۴۰۲/۱۱/۱۲', 'اعتبار مازاد', 'پرداخت #۹ — اعتبار مازاد پرداختی (طلب از طرفحساب)نقداعتبار مازاد: ۶۰۰بخشی از #۹ — جمع ۱٬۰۰۰', '—', '—', '۹۰۰ بستانکار'],
    ['۱۴۰۲/۱۱/۱۲', 'پرداخت به طرفحساب', 'پرداخت #۹ — پرداخت به مشترینقداعتبار مازاد: ۶۰۰بخشی از #۹ — جمع ۱٬۰۰۰', '۱٬۰۰۰', '—', '۱۰۰ بدهکار'],
  ]);
  const totals = [...document.querySelectorAll('[data-ledger-totals] td')].map((td) => td.textContent);
  expect(totals.slice(0, 3)).toEqual(['جمع (۳ ردیف)', '۱٬۰۰۰', '۹۰۰']);

  // The cards: the balance of the header, the payment made (not the debt).
  fireEvent.click(screen.getByRole('button', { name: /خلاصه و نمودار/ }));
  const card = (name: string) => plain(squeezed(document.querySelector(`[data-card="${name}"] .ant-card-body`)!.textContent));
  expect(card('balance')).toBe(plain('۱۰۰ تومانطرف‌حساب به شما بدهکار است'));
  expect(card('payments')).toBe('۱٬۰۰۰ تومان۱ پرداخت');

  fireEvent.click(screen.getByRole('tab', { name: /اسناد بدهی \(۱\)/ }));
  await waitFor(() => expect(tableRows()).toHaveLength(1));
  expect(tableRows()[0][5]).toBe('۹۰۰ بستانکار');
  fireEvent.click(screen.getByRole('tab', { name: /پرداخت‌ها \(۲\)/ }));
  await waitFor(() => expect(tableRows()).toHaveLength(2));
  fireEvent.change(screen.getByPlaceholderText('جستجو شرح، مبلغ، تاریخ...'), { target: { value: 'مازاد' } });
  await waitFor(() => expect(tableRows()).toHaveLength(1));
  expect(tableRows()[0][5]).toBe('۹۰۰ بستانکار');
});

test.each([
  [false, 'لغو', 'این پرداخت دستی لغو شود؟', 'پرداخت دستی لغو شد'],
  [true, 'حذف', 'این پرداخت دستی کاملاً حذف شود؟', 'پرداخت دستی حذف شد'],
])('cancelling a payment with hard delete %s, then the ledger reloads', async (hard, button, question, done) => {
  settingsStore.setState({ hardDeleteManualPayments: hard });
  let rows: ContactTransaction[] = [paymentRow(9, '2024-02-01', 1000, 600)];
  const calls = ledgerBridge(() => rows, {
    cancel_contact_manual_payment: () => {
      rows = [];
      return null;
    },
  });
  renderAt('/contacts/7/ledger');
  await waitFor(() => expect(tableRows()).toHaveLength(1));
  fireEvent.click(screen.getByRole('button', { name: button }));
  expect(await screen.findByText(question)).toBeInTheDocument();
  fireEvent.click(screen.getByRole('button', { name: 'بله' }));
  expect(await screen.findByText(done)).toBeInTheDocument();
  expect(calls.find(([n]) => n === 'cancel_contact_manual_payment')![1]).toEqual({ paymentId: 9, hardDelete: hard });
  await waitFor(() => expect(document.querySelector('[data-ledger-table] .ant-table-placeholder')?.textContent).toContain('تراکنشی ثبت نشده'));
  expect(namesOf(calls).filter((n) => n === 'get_contact_transactions')).toHaveLength(2);
});

test('a refused cancel shows the text and reloads nothing', async () => {
  const calls = ledgerBridge(() => [paymentRow(9, '2024-02-01', 1000, 600)], {
    cancel_contact_manual_payment: () => Promise.reject('پرداخت دستی یافت نشد'),
  });
  renderAt('/contacts/7/ledger');
  await waitFor(() => expect(tableRows()).toHaveLength(1));
  fireEvent.click(screen.getByRole('button', { name: 'لغو' }));
  fireEvent.click(await screen.findByRole('button', { name: 'بله' }));
  expect(await screen.findByText('پرداخت دستی یافت نشد')).toBeInTheDocument();
  expect(namesOf(calls).filter((n) => n === 'get_contact_transactions')).toHaveLength(1);
});

test('a failed load shows the text in a card with a retry, which loads again', async () => {
  let fail = true;
  const calls = ledgerBridge(() => [debtRow(2, '2024-01-10', 900)], {
    get_contact_ledger: () => (fail ? Promise.reject('شخص یافت نشد') : ledgerSummary()),
  });
  renderAt('/contacts/7/ledger');
  const card = await waitFor(() => {
    const found = document.querySelector('[data-ledger-error]');
    if (!found) throw new Error('no error card');
    return found as HTMLElement;
  });
  expect(card.textContent).toContain('شخص یافت نشد');
  expect(within(card).getByRole('link', { name: 'بازگشت به لیست اشخاص' })).toHaveAttribute('href', '/contacts');
  expect(plain(document.querySelector('[data-ledger-header]')!.textContent)).not.toContain('حساب طرفحساب:');
  fail = false;
  fireEvent.click(within(card).getByRole('button', { name: 'تلاش مجدد' }));
  await waitFor(() => expect(tableRows()).toHaveLength(1));
  expect(document.querySelector('[data-ledger-error]')).toBeNull();
  expect(namesOf(calls).filter((n) => n === 'get_contact_ledger')).toHaveLength(2);
});

test('an id that is no positive number loads nothing', async () => {
  const calls = ledgerBridge(() => []);
  renderAt('/contacts/abc/ledger');
  await waitFor(() => expect(document.querySelector('[data-ledger-table] .ant-table-placeholder')).not.toBeNull());
  expect(calls).toEqual([]);
});

test('a contact without rows: both table buttons off, the cards read "—", the summary choice is kept', async () => {
  ledgerBridge(() => []);
  renderAt('/contacts/7/ledger');
  await waitFor(() => expect(document.querySelector('[data-ledger-balance]')).not.toBeNull());
  expect(screen.getByRole('button', { name: /اکسل/ })).toBeDisabled();
  expect(screen.getByRole('button', { name: /مشاهده گزارش/ })).toBeDisabled();
  fireEvent.click(screen.getByRole('button', { name: /خلاصه و نمودار/ }));
  expect(window.localStorage.getItem(SUMMARY_OPEN_KEY)).toBe('1');
  const card = (name: string) => plain(squeezed(document.querySelector(`[data-card="${name}"] .ant-card-body`)!.textContent));
  expect(card('payments')).toBe('——');
  expect(card('last')).toBe('——');
  expect(document.querySelectorAll('[data-chart-month]')).toHaveLength(1);
  fireEvent.click(screen.getByRole('button', { name: /بستن خلاصه/ }));
  expect(window.localStorage.getItem(SUMMARY_OPEN_KEY)).toBe('0');
  expect(document.querySelector('[data-ledger-summary]')).toBeNull();
});

test('the export writes the rows the screen shows through the save dialog', async () => {
  const calls = ledgerBridge(() => [debtRow(2, '2024-01-10', 900, '=1+1'), paymentRow(9, '2024-02-01', 1000, 600)], {
    save_text_file_dialog: () => '/tmp/out',
    write_file_base64: () => null,
  });
  renderAt('/contacts/7/ledger');
  await waitFor(() => expect(tableRows()).toHaveLength(2));
  fireEvent.click(screen.getByRole('tab', { name: /اسناد بدهی/ }));
  await waitFor(() => expect(tableRows()).toHaveLength(1));
  fireEvent.click(screen.getByRole('button', { name: /اکسل/ }));
  expect(await screen.findByText('فایل اکسل دانلود شد')).toBeInTheDocument();
  expect(calls.find(([n]) => n === 'save_text_file_dialog')![1]).toEqual({ defaultPath: 'دفترکل-شرکت آلفا.csv' });
  const written = calls.find(([n]) => n === 'write_file_base64')![1];
  expect(written.path).toBe('/tmp/out.csv');
  const text = new TextDecoder().decode(Uint8Array.from(atob(written.base64Data as string), (c) => c.charCodeAt(0)));
  expect(text.split('\n')).toHaveLength(2);
  expect(text.split('\n')[1]).toContain('"\'=1+1"');
});

test('paying through the wizard sends the payment, says so and reloads the ledger', async () => {
  let rows: ContactTransaction[] = [debtRow(2, '2024-01-10', 900)];
  const calls = ledgerBridge(() => rows, {
    get_financial_accounts: () => [],
    get_accounts_summary: () => [0, 0],
    get_default_financial_account_id: () => null,
    apply_contact_payment_out_command: () => {
      rows = [debtRow(2, '2024-01-10', 300)];
      return 31;
    },
  });
  renderAt('/contacts/7/ledger');
  await waitFor(() => expect(tableRows()).toHaveLength(1));
  fireEvent.click(screen.getByRole('button', { name: /پرداخت به طرف‌حساب/ }));
  const wizard = await waitFor(() => {
    const found = document.querySelector<HTMLElement>('[data-payment-wizard]');
    if (!found) throw new Error('no wizard');
    return found;
  });
  expect(plain(wizard.querySelector('[data-wizard-balance]')!.textContent)).toContain('۳۰۰ تومان · شما به طرفحساب بدهکارید');
  fireEvent.change(within(wizard).getByLabelText(/مبلغ/), { target: { value: '600' } });
  for (let step = 2; step <= 4; step += 1) {
    fireEvent.click(screen.getByRole('button', { name: 'مرحله بعد' }));
    await waitFor(() => expect(wizard.getAttribute('data-step')).toBe(String(step)));
  }
  fireEvent.click(screen.getByRole('button', { name: 'ثبت پرداخت' }));
  expect(await screen.findByText('پرداخت به طرف‌حساب ثبت شد')).toBeInTheDocument();
  await waitFor(() => expect(tableRows()[0][4]).toBe('۳۰۰'));
  const sent = calls.find(([n]) => n === 'apply_contact_payment_out_command')![1];
  expect(sent).toMatchObject({ contactId: 7, payment: { payment_amount: 600, payment_method: 'cash', account_id: null, description: null } });
  expect((sent.payment as { payment_date: string }).payment_date).toMatch(/^\d{4}-\d{2}-\d{2}$/);
  expect(namesOf(calls).filter((n) => n === 'get_contact_ledger')).toHaveLength(2);
});

test('the statements open on the full report in landscape; another report takes its own orientation', async () => {
  ledgerBridge(() => [debtRow(2, '2024-01-10', 900, '<b>وام</b>')]);
  renderAt('/contacts/7/ledger');
  await waitFor(() => expect(tableRows()).toHaveLength(1));
  fireEvent.click(screen.getByRole('button', { name: /مشاهده گزارش/ }));
  const frame = await waitFor(() => {
    const found = document.querySelector<HTMLIFrameElement>('iframe[title="print-preview"]');
    if (!found) throw new Error('no preview');
    return found;
  });
  expect(plain(document.body.textContent)).toContain('پیشنمایش گزارش کامل حساب طرفحساب');
  const doc = new DOMParser().parseFromString(frame.getAttribute('srcdoc')!, 'text/html');
  expect(doc.documentElement.getAttribute('data-print-layout')).toBe('a4_landscape');
  expect(doc.querySelector('table.ledger tbody b')).toBeNull();
  expect(doc.querySelector('table.ledger tbody')!.textContent).toContain('<b>وام</b>');

  fireEvent.mouseDown(document.querySelector('[data-statement-selectors] .ant-select-selector')!);
  fireEvent.click(await waitFor(() => [...document.querySelectorAll('.ant-select-item-option')].find((o) => o.textContent === 'گزارش تجمعی')!));
  await waitFor(() => expect(plain(document.body.textContent)).toContain('پیشنمایش گزارش تجمعی حساب طرفحساب'));
  const summary = new DOMParser().parseFromString(document.querySelector('iframe[title="print-preview"]')!.getAttribute('srcdoc')!, 'text/html');
  expect(summary.documentElement.getAttribute('data-print-layout')).toBe('a4_portrait');
  expect(summary.querySelector('h2')?.textContent).toBe('خلاصه ماهانه');
});
