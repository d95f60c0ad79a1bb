import { fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { MemoryRouter } from 'react-router-dom';
import { ContactsPage } from './ContactsPage';
import { useContactsStore } from './contactsStore';
import { useTagsStore } from '../tags/tagsStore';
import { settingsStore } from '../settings/settingsStore';
import { fakeBridge, namesOf, type Handler } from '../test/fakeBridge';

const contacts = [
  { id: 1, name: 'الف', phone_fax: '9121234567', tags: ['عمده'] },
  { id: 2, name: 'ب', phone_fax: null, tags: [] },
];

function show(summaries: Handler, more: Record<string, Handler> = {}) {
  const calls = fakeBridge({ get_contact_summaries: summaries, get_tags: () => [], ...more });
  useContactsStore.setState({ contacts, loading: false, error: null });
  useTagsStore.setState({ tags: [] });
  render(
    <MemoryRouter>
      <ContactsPage />
    </MemoryRouter>,
  );
  return calls;
}

const cells = (row: Element) => [...row.querySelectorAll('td')].map((td) => td.textContent?.trim());

test('rows show the debt, credit and payment of the summaries and their sums; the phone as displayed', async () => {
  show(() => ({ 1: { net_balance: -3000, manual_payment_total: 250 }, 2: { net_balance: 5000, manual_payment_total: 0 } }));
  await waitFor(() => expect(document.querySelector('[data-contact-totals]')?.textContent).toContain('۵٬۰۰۰'));
  const rows = [...document.querySelectorAll('tbody tr.ant-table-row')].map(cells);
  expect(rows[0].slice(0, 7)).toEqual(['۱', 'الف', 'عمده', '09121234567', '—', '۳٬۰۰۰', '۲۵۰']);
  expect(rows[1].slice(0, 7)).toEqual(['۲', 'ب', '—', '—', '۵٬۰۰۰', '—', '—']);
  expect(cells(document.querySelector('[data-contact-totals]')!).slice(0, 4)).toEqual(['جمع کل', '۵٬۰۰۰', '۳٬۰۰۰', '۲۵۰']);
});

test('with two decimals the money columns show them as every other screen does', async () => {
  const before = settingsStore.getState();
  settingsStore.setState({ currencyPrecision: 2, currencyLabel: 'ریال' });
  try {
    show(() => ({ 1: { net_balance: -3000, manual_payment_total: 250 }, 2: { net_balance: 5000, manual_payment_total: 0 } }));
    await waitFor(() => expect(document.querySelector('[data-contact-totals]')?.textContent).toContain('۵٬۰۰۰٫۰۰'));
    const rows = [...document.querySelectorAll('tbody tr.ant-table-row')].map(cells);
    expect(rows[0].slice(4, 7)).toEqual(['—', '۳٬۰۰۰٫۰۰', '۲۵۰٫۰۰']);
    expect(screen.getAllByText('بدهی (ریال)').length).toBeGreaterThan(0);
  } finally {
    settingsStore.setState({ currencyPrecision: before.currencyPrecision, currencyLabel: before.currencyLabel });
  }
});

test('a failed reading of the summaries shows its text and every contact with zeros', async () => {
  show(() => {
    throw 'database is locked';
  });
  await screen.findByText('الف');
  await waitFor(() => expect(document.querySelector('.ant-spin-spinning')).toBeNull());
  const rows = [...document.querySelectorAll('tbody tr.ant-table-row')].map(cells);
  expect(rows.map((r) => r.slice(4, 7))).toEqual([['—', '—', '—'], ['—', '—', '—']]);
  expect((await screen.findByText('database is locked')).closest('.ant-message-notice')).not.toBeNull();
});

test("a row's payment button opens the wizard on that contact's balance; the payment is sent for it and the figures read again", async () => {
  const calls = show(() => ({ 2: { net_balance: -700, manual_payment_total: 0 } }), {
    get_financial_accounts: () => [],
    get_accounts_summary: () => [0, 0],
    get_default_financial_account_id: () => null,
    apply_contact_payment_out_command: () => 5,
  });
  await waitFor(() => expect(document.querySelector('[data-contact-totals]')?.textContent).toContain('۷۰۰'));
  const row = [...document.querySelectorAll('tbody tr.ant-table-row')].find((r) => r.textContent?.includes('ب'))!;
  fireEvent.click(within(row as HTMLElement).getByRole('button', { name: 'پرداخت به طرف‌حساب' }));
  const wizard = await waitFor(() => {
    const found = document.querySelector<HTMLElement>('[data-payment-wizard]');
    if (!found) throw new Error('no wizard');
    return found;
  });
  expect(wizard.querySelector('[data-wizard-balance]')!.textContent).toContain('۷۰۰');
  fireEvent.change(within(wizard).getByLabelText(/مبلغ/), { target: { value: '700' } });
  for (let step = 2; step <= 4; step += 1) {
    fireEvent.click(screen.getByRole('button', { name: 'مرحله بعد' }));
    await waitFor(() => expect(wizard.getAttribute('data-step')).toBe(String(step)));
  }
  fireEvent.click(screen.getByRole('button', { name: 'ثبت پرداخت' }));
  expect(await screen.findByText('پرداخت به طرف‌حساب ثبت شد')).toBeInTheDocument();
  const sent = calls.find(([n]) => n === 'apply_contact_payment_out_command')![1];
  expect(sent).toMatchObject({ contactId: 2, payment: { payment_amount: 700, payment_method: 'cash' } });
  await waitFor(() => expect(namesOf(calls).filter((n) => n === 'get_contact_summaries')).toHaveLength(2));
  await waitFor(() => expect(document.querySelector('[data-payment-wizard]')).toBeNull());
});
