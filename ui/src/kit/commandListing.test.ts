// @vitest-environment node
import { localOnlyNames, unservedNames } from './commandListing';

describe('the local-only names of the command listing', () => {
  test('are the commands whose LAN side is local, in the listing order', () => {
    const listing = [
      'backup_database async local targetPath',
      'get_expenses async open:none',
      'add_expense async cashflow.manage:wrapper expense',
      'force_exit sync local',
      'get_crm_tasks async -',
      '',
    ].join('\n');
    expect(localOnlyNames(listing)).toEqual(['backup_database', 'force_exit']);
    expect(unservedNames(listing)).toEqual(['get_crm_tasks']);
  });

  // An empty list would send a backup or a file dialog to the server in client mode.
  test.each([
    ['names no local-only command', 'get_expenses async open:none\n', /no local-only command/],
    ['is empty', '', /no local-only command/],
    ['has a line without a LAN side', 'backup_database async local targetPath\nget_expenses async\n', /line 2 has no LAN side/],
  ])('is refused when the listing %s', (_what, listing, error) => {
    expect(() => localOnlyNames(listing)).toThrow(error);
  });

  test.each([
    ['names no unserved command', 'backup_database async local targetPath\n', /no command the LAN server leaves unserved/],
    ['has a line without a LAN side', 'get_crm_tasks async -\nget_expenses async\n', /line 2 has no LAN side/],
  ])('the unserved names are refused when the listing %s', (_what, listing, error) => {
    expect(() => unservedNames(listing)).toThrow(error);
  });
});
