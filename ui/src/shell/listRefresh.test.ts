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
    get_expenses: () => [],
    get_incomes: () => [],
    get_expense_categories: () => [],
    get_income_categories: () => [],
  });
  expect(await settingsStore.getState().restoreDatabase()).toEqual({ success: true });
  const names = namesOf(calls);
  expect(names.indexOf('restore_database')).toBeLessThan(names.indexOf('get_contacts'));
  expect(names).toEqual(expect.arrayContaining(['get_contacts', 'get_expenses', 'get_income_categories']));
});
