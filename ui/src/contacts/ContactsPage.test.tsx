import { render, screen, waitFor } from '@testing-library/react';
import { MemoryRouter } from 'react-router-dom';
import { ContactsPage } from './ContactsPage';
import { useContactsStore } from './contactsStore';
import { useTagsStore } from '../tags/tagsStore';
import { fakeBridge, type Handler } from '../test/fakeBridge';

const contacts = [
  { id: 1, name: 'الف', phone_fax: '9121234567', tags: ['عمده'] },
  { id: 2, name: 'ب', phone_fax: null, tags: [] },
];

function show(summaries: Handler) {
  fakeBridge({ get_contact_summaries: summaries, get_tags: () => [] });
  useContactsStore.setState({ contacts, loading: false, error: null });
  useTagsStore.setState({ tags: [] });
  render(
    <MemoryRouter>
      <ContactsPage />
    </MemoryRouter>,
  );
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
