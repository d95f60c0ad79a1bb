import { render, screen } from '@testing-library/react';
import { Root } from './Root';
import { beginStartReads } from './startReads';
import { fakeBridge, namesOf } from '../test/fakeBridge';
import { category, expense } from '../test/startRows';

// What the shell alone reads at start (the first screen reads its own lists again when the shell's
// answers are older than a moment, as they may be on a busy machine).
const READS = ['get_settings', 'get_connection_status', 'get_contacts', 'get_imprest_periods', 'get_notifications'];

test('reads begun before the first render are the shell\'s own: each is made once, and the first render shows them', async () => {
  const calls = fakeBridge(
    {
      get_expenses_page: () => ({ rows: [expense], total: 1 }),
      get_incomes_page: () => ({ rows: [], total: 0 }),
      get_pending_expense_total: () => ({ count: 0, total: 0 }),
      get_expense_categories: () => [category],
      get_income_categories: () => [],
      get_financial_accounts: () => [{ id: 1, name: 'صندوق', balance: 0, is_default: true }],
      get_accounts_summary: () => [0, 1],
      get_contacts: () => [],
      get_imprest_periods: () => [],
      get_notifications: () => [],
      get_connection_status: () => ({ active_users: 1, database_path: '/books/varqesh.db' }),
      update_connection_heartbeat: () => 1,
      get_attachment_counts: () => ({}),
    },
    () => null,
  );
  await beginStartReads();
  const begun = calls.length;
  expect(namesOf(calls)).toEqual(expect.arrayContaining([...READS, 'get_expenses_page', 'get_financial_accounts']));
  render(<Root />);
  // The rows and the book's path are in the first render: nothing is waited for.
  expect(screen.getByText('EXP-000001')).toBeTruthy();
  expect(screen.getByTestId('database-path').textContent).toContain('/books/varqesh.db');
  await screen.findByRole('button', { name: /هزینه جدید/ });
  const names = namesOf(calls);
  expect(Object.fromEntries(READS.map((name) => [name, names.filter((n) => n === name).length])))
    .toEqual(Object.fromEntries(READS.map((name) => [name, 1])));
  expect(namesOf(calls.slice(begun)).filter((name) => READS.includes(name))).toEqual([]);
});
