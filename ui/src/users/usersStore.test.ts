import type { CommandName, SessionInfo, User } from '../contract/commands';
import { shownRecoveryCode, useUsersStore } from './usersStore';
import { answering, fakeBridge, namesOf, type Handlers } from '../test/fakeBridge';

const user = (id: number, username: string, roles: [number, string][] = [], extra: Partial<User> = {}): User => ({
  id, username, full_name: null, is_active: true, roles: roles.map(([, n]) => n), role_ids: roles.map(([i]) => i), ...extra,
});
const managerSession: SessionInfo = { user: user(2, 'manager', [[3, 'cashier']]), permissions: ['users.manage'] };
const clerkSession: SessionInfo = { user: user(3, 'clerk', [[6, 'viewer']]), permissions: ['settings.view'] };

const lists: Handlers = {
  get_users: () => [user(1, 'admin', [[1, 'admin']]), managerSession.user!],
  get_roles: () => [{ id: 1, name: 'admin', title: 'مدیر' }, { id: 3, name: 'cashier', title: 'صندوقدار' }],
  get_permissions: () => [{ id: 8, key: 'users.manage', title: 'مدیریت کاربران' }],
  get_admin_recovery_codes_info: () => ({ unused_count: 4, has_codes: true }),
  is_admin_password_default: () => true,
};
const READS = Object.keys(lists);

const failing = (): never => {
  throw 'database is locked';
};

const s = () => useUsersStore.getState();

beforeEach(() => {
  useUsersStore.setState({
    session: null, users: [], roles: [], permissions: [], activity: [], recoveryInfo: null, adminPasswordDefault: false,
    loading: false, error: null,
  });
  vi.spyOn(console, 'error').mockImplementation(() => {});
});

afterEach(() => {
  vi.restoreAllMocks();
});

test('a sign-in reads the lists only for a user who may manage users', async () => {
  let calls = fakeBridge({ ...lists, login: () => managerSession });
  await s().login('manager', 'secret');
  expect(calls[0]).toEqual(['login', { payload: { username: 'manager', password: 'secret' } }]);
  expect(namesOf(calls).slice(1).sort()).toEqual([...READS].sort());
  expect([s().users.length, s().roles.length, s().recoveryInfo?.unused_count, s().adminPasswordDefault]).toEqual([2, 2, 4, true]);

  calls = fakeBridge({ ...lists, login: () => clerkSession, get_session_info: () => clerkSession });
  await s().login('clerk', 'secret');
  expect(namesOf(calls)).toEqual(['login']);
  await s().loadSession();
  expect([s().session?.user?.username, s().users.length]).toEqual(['clerk', 0]);
});

test('a refused sign-in rejects with its text and keeps the session as it was', async () => {
  fakeBridge({ login: () => { throw 'نام کاربری یا رمز عبور نادرست است'; } });
  useUsersStore.setState({ session: { user: null, permissions: [] } });
  await expect(s().login('x', 'y')).rejects.toBe('نام کاربری یا رمز عبور نادرست است');
  expect(s().session).toEqual({ user: null, permissions: [] });
});

test('the recovery codes count and the default-password warning never keep the accounts from showing', async () => {
  fakeBridge({ ...lists, get_admin_recovery_codes_info: () => { throw 'کاربر مدیر (admin) یافت نشد'; }, is_admin_password_default: failing });
  await s().fetchAll();
  expect([s().users.length, s().recoveryInfo, s().adminPasswordDefault, s().error]).toEqual([2, null, false, null]);
  fakeBridge({ ...lists, get_users: failing });
  await expect(s().fetchAll()).rejects.toBe('database is locked');
  expect([s().loading, s().error]).toEqual([false, 'database is locked']);
});

test('a change whose command succeeded resolves although reading the users after it fails', async () => {
  const cases: Array<[string, () => Promise<unknown>, CommandName, number | undefined]> = [
    ['createUser', () => s().createUser({ username: 'n', password: 'four', role_ids: [3] }), 'create_user', 7],
    ['updateUser', () => s().updateUser({ id: 2, username: 'n', is_active: true, role_ids: [3] }), 'update_user', undefined],
    ['deleteUser', () => s().deleteUser(2), 'delete_user', undefined],
  ];
  for (const [label, run, command, answer] of cases) {
    const calls = fakeBridge({ get_users: failing, ...answering(command, answer ?? null) });
    await expect(run(), label).resolves.toBe(answer ?? null);
    expect(namesOf(calls), label).toEqual([command, 'get_users']);
    expect(s().error, label).toBe('database is locked');
  }
});

test('switching an account on or off sends the account as it is, without a password', async () => {
  const calls = fakeBridge({ ...lists, update_user: () => null });
  await s().setUserActive(user(4, 'clerk', [[3, 'cashier'], [6, 'viewer']], { full_name: 'کارمند' }), false);
  expect(calls[0]).toEqual(['update_user', {
    payload: { id: 4, username: 'clerk', full_name: 'کارمند', is_active: false, role_ids: [3, 6] },
  }]);
});

test('the first administrator is made, then signed in with the same password', async () => {
  const calls = fakeBridge({ ...lists, bootstrap_admin: () => null, login: () => managerSession });
  await s().bootstrapAdmin('first secret');
  expect(calls.slice(0, 2)).toEqual([
    ['bootstrap_admin', { password: 'first secret' }],
    ['login', { payload: { username: 'admin', password: 'first secret' } }],
  ]);
});

test('a new set of codes is answered once and the count is read again', async () => {
  const codes = Array.from({ length: 10 }, (_, i) => `AAAA-BBBB-CC${i}${i}`);
  fakeBridge({ generate_admin_recovery_codes: () => codes, get_admin_recovery_codes_info: () => ({ unused_count: 10, has_codes: true }) });
  await expect(s().issueRecoveryCodes()).resolves.toEqual(codes);
  expect(s().recoveryInfo).toEqual({ unused_count: 10, has_codes: true });
});

test('a recovery code is sent as the code it shows, whatever digits, case and separators it was typed with', async () => {
  const cases = [
    ['۵۲P۸-Y۶AV-SPRB', '52P8Y6AVSPRB'],
    ['٥٢p٨ y٦av sprb', '52P8Y6AVSPRB'],
    [' 52p8-y6av-sprb ', '52P8Y6AVSPRB'],
  ];
  for (const [typed, sent] of cases) {
    const calls = fakeBridge({ reset_admin_password_with_recovery_code: () => null });
    await s().resetAdminPassword(typed, 'new secret');
    expect(calls).toEqual([['reset_admin_password_with_recovery_code', { payload: { recovery_code: sent, new_password: 'new secret' } }]]);
  }
  expect(shownRecoveryCode('۵۲p۸-y۶av')).toBe('52P8-Y6AV');
});

test('signing out forgets the session and every list', async () => {
  useUsersStore.setState({ session: managerSession, users: [user(1, 'admin')], recoveryInfo: { unused_count: 1, has_codes: true } });
  fakeBridge({ logout: () => null });
  await s().logout();
  expect([s().session, s().users, s().recoveryInfo]).toEqual([{ user: null, permissions: [] }, [], null]);
});
