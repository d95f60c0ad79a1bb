import './listRefresh';
import { settingsStore } from '../settings/settingsStore';
import { fakeBridge, namesOf } from '../test/fakeBridge';

test('a restore reads the contacts and the cashflow lists again once the backup is in place', async () => {
  const calls = fakeBridge({
    show_open_dialog: () => '/b/x.zip',
    restore_database: () => null,
    get_connection_status: () => ({}),
    update_connection_heartbeat: () => 1,
    get_contacts: () => [],
    get_expenses_page: () => ({ rows: [], total: 0 }),
    get_incomes_page: () => ({ rows: [], total: 0 }),
    get_expense_categories: () => [],
    get_income_categories: () => [],
    get_pending_expense_total: () => ({ count: 0, total: 0 }),
  });
  expect(await settingsStore.getState().restoreDatabase()).toEqual({ success: true });
  const names = namesOf(calls);
  expect(names.indexOf('restore_database')).toBeLessThan(names.indexOf('get_contacts'));
  expect(names).toEqual(expect.arrayContaining(['get_contacts', 'get_expenses_page', 'get_incomes_page', 'get_income_categories']));
});
