import { act, render, screen, waitFor } from '@testing-library/react';
import { Root } from './Root';
import { beginStartReads } from './startReads';
import { FRESH_ANSWER_MS } from '../kit/joinedRead';
import { settingsStore } from '../settings/settingsStore';
import { fakeBridge, namesOf, type Call } from '../test/fakeBridge';
import { category, expense } from '../test/startRows';

// What the shell alone reads at start (a screen opened later reads its own lists again when the
// shell's answers are older than a moment).
const READS = ['get_settings', 'get_connection_status', 'get_contacts', 'get_imprest_periods', 'get_notifications'];

// The book's lists for the start, each answered at once; `presence` gives the two counts of users.
function startBook(presence: { status: number; heartbeats: number[] }, heartbeat?: (count: number) => number | Promise<number>) {
  const heartbeats = [...presence.heartbeats];
  const counted = () => heartbeats.shift() ?? presence.heartbeats.at(-1) ?? 1;
  return fakeBridge(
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
      get_connection_status: () => ({ active_users: presence.status, database_path: '/books/varqesh.db' }),
      update_connection_heartbeat: () => (heartbeat ? heartbeat(counted()) : counted()),
      get_attachment_counts: () => ({}),
    },
    () => null,
  );
}

// A busy machine may take seconds to draw the page.
const SLOW = { timeout: 15_000 };

const expenseReads = (calls: Call[]) => namesOf(calls).filter((name) => name === 'get_expenses_page').length;

test('reads begun before the first render are the shell\'s own: each is made once, and the first render shows them', async () => {
  const calls = startBook({ status: 1, heartbeats: [1] });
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

test('the first screen takes the start\'s lists however long it is drawn after their answer', async () => {
  const calls = startBook({ status: 0, heartbeats: [1] });
  await beginStartReads();
  // A busy machine: the first render comes long after the answers.
  const realNow = Date.now.bind(Date);
  const now = vi.spyOn(Date, 'now').mockImplementation(() => realNow() + 10 * FRESH_ANSWER_MS);
  try {
    render(<Root />);
    await screen.findByRole('button', { name: /هزینه جدید/ });
    await waitFor(() => expect(namesOf(calls)).toContain('update_connection_heartbeat'), SLOW);
    await act(() => new Promise((resolve) => setTimeout(resolve, 0)));
    expect(expenseReads(calls)).toBe(1);
  } finally {
    now.mockRestore();
  }
});

test('the counts of users at start read nothing again; a later change of them reads every list', async () => {
  // The connection's state counts another PC (or a session a closed window left), the first
  // heartbeat this page as well: the lists were read for this start, and one read of them is enough.
  // The first heartbeat answers once the screen is open (the start's slow order). On a busy machine
  // the page's timer may send more before that, all held alike and all counting the same two users.
  const held: Array<() => void> = [];
  let holding = true;
  let users = 2;
  const calls = startBook({ status: 1, heartbeats: [users] },
    () => (holding ? new Promise<number>((resolve) => held.push(() => resolve(users))) : users));
  await beginStartReads();
  render(<Root />);
  await screen.findByRole('button', { name: /هزینه جدید/ });
  await waitFor(() => expect(held.length).toBeGreaterThan(0), SLOW);
  holding = false;
  await act(async () => {
    held.splice(0).forEach((answer) => answer());
    await new Promise((resolve) => setTimeout(resolve, 0));
  });
  expect(settingsStore.getState().activeUsers).toBe(2);
  expect(expenseReads(calls)).toBe(1);

  // A third user later: every list is read again.
  users = 3;
  await act(() => settingsStore.getState().sendConnectionHeartbeat());
  await waitFor(() => expect(expenseReads(calls)).toBe(2), SLOW);
});
