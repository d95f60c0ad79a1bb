import { fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { MemoryRouter } from 'react-router-dom';
// The screen of the contacts route: the list with the contact ledger's payment wizard in its slot.
import { ContactsScreen } from '../frame/ContactsScreen';
import { useContactsStore } from './contactsStore';
import { useTagsStore } from '../tags/tagsStore';
import { settingsStore } from '../settings/settingsStore';
import { fakeBridge, namesOf, type CommandHandler, type Handlers } from '../test/fakeBridge';

const contacts = [
  { id: 1, name: 'الف', phone_fax: '9121234567', tags: ['عمده'] },
  { id: 2, name: 'ب', phone_fax: null, tags: [] },
];
const summary = (net: number, paid: number) => ({ net_balance: net, manual_payment_total: paid });

// The book's answer to a page query: the two contacts with the figures given, and their totals.
function pageAnswer(figures: Record<number, { net_balance: number; manual_payment_total: number }>) {
  const rows = contacts.map((c) => ({ ...c, summary: figures[c.id] ?? null }));
  const totals = { debt: 0, credit: 0, payment: 0 };
  for (const r of rows) {
    const net = r.summary?.net_balance ?? 0;
    totals.debt += Math.max(0, net);
    totals.credit += Math.max(0, -net);
    totals.payment += r.summary?.manual_payment_total ?? 0;
  }
  return { rows, total: rows.length, totals };
}

function show(page: CommandHandler<'get_contacts_page'>, more: Handlers = {}) {
  const calls = fakeBridge({ get_contacts_page: page, get_tags: () => [], ...more });
  useContactsStore.setState({ contacts, loading: false, error: null });
  useTagsStore.setState({ tags: [] });
  render(
    <MemoryRouter>
      <ContactsScreen />
    </MemoryRouter>,
  );
  return calls;
}

const cells = (row: Element) => [...row.querySelectorAll('td')].map((td) => td.textContent?.trim());
const queries = (calls: ReturnType<typeof fakeBridge>) => calls.filter(([n]) => n === 'get_contacts_page').map(([, a]) => a.query);

test('rows show the debt, credit and payment of the page and the totals of every match; the phone as displayed', async () => {
  const calls = show(() => pageAnswer({ 1: summary(-3000, 250), 2: summary(5000, 0) }));
  await waitFor(() => expect(document.querySelector('[data-contact-totals]')?.textContent).toContain('۵٬۰۰۰'));
  const rows = [...document.querySelectorAll('tbody tr.ant-table-row')].map(cells);
  expect(rows[0].slice(0, 7)).toEqual(['۱', 'الف', 'عمده', '09121234567', '—', '۳٬۰۰۰', '۲۵۰']);
  expect(rows[1].slice(0, 7)).toEqual(['۲', 'ب', '—', '—', '۵٬۰۰۰', '—', '—']);
  expect(cells(document.querySelector('[data-contact-totals]')!).slice(0, 4)).toEqual(['جمع کل', '۵٬۰۰۰', '۳٬۰۰۰', '۲۵۰']);
  // The first page in the stored size, nothing else asked for; no whole-list figures are read.
  expect(queries(calls)).toEqual([{ offset: 0, limit: 20 }]);
  expect(namesOf(calls)).not.toContain('get_contact_summaries');
});

test('the search is sent once typing pauses, and a sort and a page are asked of the book', async () => {
  const calls = show(() => ({ ...pageAnswer({}), total: 45 }));
  await waitFor(() => expect(queries(calls)).toHaveLength(1));
  const box = document.querySelector('[data-contact-search] input, input[data-contact-search]') as HTMLInputElement;
  for (const text of ['ع', 'عل', 'علی']) fireEvent.change(box, { target: { value: text } });
  await waitFor(() => expect(queries(calls)).toHaveLength(2));
  expect(queries(calls)[1]).toEqual({ offset: 0, limit: 20, search: 'علی' });
  fireEvent.click(document.querySelector('thead th.ant-table-column-has-sorters')!);
  await waitFor(() => expect(queries(calls)).toHaveLength(3));
  expect(queries(calls)[2]).toEqual({ offset: 0, limit: 20, search: 'علی', sort: 'name', descending: false });
  fireEvent.click(screen.getByTitle('3'));
  await waitFor(() => expect(queries(calls)).toHaveLength(4));
  expect(queries(calls)[3]).toMatchObject({ offset: 40, limit: 20, sort: 'name' });
});

test('with two decimals the money columns show them as every other screen does', async () => {
  const before = settingsStore.getState();
  settingsStore.setState({ currencyPrecision: 2, currencyLabel: 'ریال' });
  try {
    show(() => pageAnswer({ 1: summary(-3000, 250), 2: summary(5000, 0) }));
    await waitFor(() => expect(document.querySelector('[data-contact-totals]')?.textContent).toContain('۵٬۰۰۰٫۰۰'));
    const rows = [...document.querySelectorAll('tbody tr.ant-table-row')].map(cells);
    expect(rows[0].slice(4, 7)).toEqual(['—', '۳٬۰۰۰٫۰۰', '۲۵۰٫۰۰']);
    expect(screen.getAllByText('بدهی (ریال)').length).toBeGreaterThan(0);
  } finally {
    settingsStore.setState({ currencyPrecision: before.currencyPrecision, currencyLabel: before.currencyLabel });
  }
});

test('a failed reading of the page shows its text', async () => {
  show(() => {
    throw 'database is locked';
  });
  expect((await screen.findByText('database is locked')).closest('.ant-message-notice')).not.toBeNull();
  await waitFor(() => expect(document.querySelector('.ant-spin-spinning')).toBeNull());
});

test("a row's payment button opens the wizard on that contact's balance; the payment is sent for it and the page read again", async () => {
  const calls = show(() => pageAnswer({ 2: summary(-700, 0) }), {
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
  await waitFor(() => expect(queries(calls)).toHaveLength(2));
  await waitFor(() => expect(document.querySelector('[data-payment-wizard]')).toBeNull());
});

test("a row's delete button asks first: no sends nothing, yes deletes that row's contact; its tooltip shows on hover", async () => {
  const calls = show(() => pageAnswer({}), { delete_contact: () => null, get_contacts: () => contacts });
  await waitFor(() => expect(document.querySelectorAll('tbody tr.ant-table-row')).toHaveLength(2));
  const row = () => [...document.querySelectorAll<HTMLElement>('tbody tr.ant-table-row')].find((r) => r.textContent?.includes('ب'))!;
  const question = 'آیا از حذف این شخص اطمینان دارید؟';
  const openConfirm = () => document.querySelector('.ant-popover:not(.ant-popover-hidden)');

  fireEvent.mouseEnter(within(row()).getByRole('button', { name: 'حذف' }));
  expect(await screen.findByRole('tooltip')).toHaveTextContent('حذف');

  fireEvent.click(within(row()).getByRole('button', { name: 'حذف' }));
  await waitFor(() => expect(openConfirm()?.textContent).toContain(question));
  fireEvent.click(within(openConfirm() as HTMLElement).getByRole('button', { name: 'خیر' }));
  await waitFor(() => expect(openConfirm()).toBeNull());
  expect(namesOf(calls)).not.toContain('delete_contact');

  fireEvent.click(within(row()).getByRole('button', { name: 'حذف' }));
  await waitFor(() => expect(openConfirm()?.textContent).toContain(question));
  fireEvent.click(within(openConfirm() as HTMLElement).getByRole('button', { name: 'بله' }));
  expect(await screen.findByText('شخص با موفقیت حذف شد')).toBeInTheDocument();
  expect(calls.filter(([n]) => n === 'delete_contact').map(([, a]) => a)).toEqual([{ id: 2 }]);
});

test('the import guide writes its column names in the page font, not a typewriter face', async () => {
  show(() => pageAnswer({}));
  fireEvent.click(await screen.findByRole('button', { name: /ورود از اکسل/ }));
  const columns = await waitFor(() => {
    const found = document.querySelector<HTMLElement>('[data-import-guide] [data-import-columns]');
    if (!found) throw new Error('no guide yet');
    return found;
  });
  expect(columns.textContent).toContain('نام | تلفن | برچسب');
  expect(columns.style.fontFamily).toBe('');
});
