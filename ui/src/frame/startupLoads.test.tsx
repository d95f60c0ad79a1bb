import { render, screen } from '@testing-library/react';
import { Root } from './Root';
import { FRESH_ANSWER_MS, forScreens, joinedRead } from '../kit/joinedRead';
import { fakeBridge, namesOf } from '../test/fakeBridge';
import { category, expense } from '../test/startRows';

// Every list the shell reads at start; the cashflow screen, the first one, needs the first pages, the trees, the
// pending total and the accounts. The whole expense and income lists are read by no one.
const LISTS = ['get_expenses_page', 'get_incomes_page', 'get_expense_categories', 'get_income_categories',
  'get_pending_expense_total', 'get_financial_accounts', 'get_accounts_summary', 'get_contacts', 'get_imprest_periods',
  'get_notifications', 'get_expenses', 'get_incomes'];
const READ_ONCE = (name: string) => (name === 'get_expenses' || name === 'get_incomes' ? 0 : 1);

test('the start reads every list once: the first screen joins the reads of the shell on their way', async () => {
  // A long list answers late: here every list waits until the screen is open.
  const held: Array<() => void> = [];
  const later = <T,>(value: T) => () => new Promise<T>((resolve) => held.push(() => resolve(value)));
  const calls = fakeBridge(
    {
      get_expenses_page: later({ rows: [expense], total: 1 }),
      get_incomes_page: later({ rows: [], total: 0 }),
      get_pending_expense_total: later({ count: 0, total: 0 }),
      get_expense_categories: later([category]),
      get_income_categories: later([]),
      get_financial_accounts: later([{ id: 1, name: 'صندوق', balance: 0, is_default: true }]),
      get_accounts_summary: later([0, 1]),
      get_contacts: later([]),
      get_imprest_periods: later([]),
      get_notifications: later([]),
      get_unread_notification_count: () => 0,
      // One user, this page: no polling, and the start-up reads run once.
      get_connection_status: () => ({ active_users: 1 }),
      update_connection_heartbeat: () => 1,
      get_attachment_counts: () => ({}),
    },
    () => null,
  );
  render(<Root />);
  await screen.findByRole('button', { name: /هزینه جدید/ });
  held.splice(0).forEach((release) => release());
  await screen.findByText('EXP-000001');
  const counts = Object.fromEntries(LISTS.map((name) => [name, namesOf(calls).filter((n) => n === name).length]));
  expect(counts).toEqual(Object.fromEntries(LISTS.map((name) => [name, READ_ONCE(name)])));
});

test('a load joins the read on its way; a screen takes the answer of the shell\'s load just made, once; a read always asks anew', async () => {
  const releases: Array<(fail: boolean) => void> = [];
  const run = vi.fn(() => new Promise<void>((resolve, reject) => releases.push((fail) => (fail ? reject(new Error('x')) : resolve()))));
  let clock = 0;
  const lists = joinedRead(run, () => clock);
  const settle = async (fail = false) => {
    releases.splice(0).forEach((release) => release(fail));
    await new Promise((resolve) => setTimeout(resolve, 0));
  };
  const first = lists.load();
  expect(lists.load()).toBe(first);
  const fresh = lists.read();
  expect(lists.load()).toBe(fresh);
  expect(run).toHaveBeenCalledTimes(2);
  await settle();
  // A screen's load after a screen's answer asks again.
  void lists.load();
  expect(run).toHaveBeenCalledTimes(3);
  await settle();

  // The shell's load: the next screen's load just after takes its answer, once.
  let shells: Promise<void> | null = null;
  forScreens(() => {
    shells = lists.load();
  });
  expect(run).toHaveBeenCalledTimes(4);
  await settle();
  clock = FRESH_ANSWER_MS - 1;
  expect(lists.load()).toBe(shells);
  expect(run).toHaveBeenCalledTimes(4);
  void lists.load();
  expect(run).toHaveBeenCalledTimes(5);
  await settle();

  // Not when it came too long ago, nor when it failed, nor after a change.
  const late = () => {
    forScreens(() => void lists.load().catch(() => {}));
  };
  late();
  await settle();
  clock += FRESH_ANSWER_MS;
  void lists.load();
  expect(run).toHaveBeenCalledTimes(7);
  await settle();
  late();
  await settle(true);
  void lists.load();
  expect(run).toHaveBeenCalledTimes(9);
  await settle();
  late();
  void lists.read();
  await settle();
  void lists.load();
  expect(run).toHaveBeenCalledTimes(12);
  await settle();
});
