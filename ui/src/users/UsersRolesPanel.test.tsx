import { fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { UsersRolesPanel } from './UsersRolesPanel';
import type { SessionInfo, User } from '../contract/commands';
import { useUsersStore } from './usersStore';
import { fakeBridge, namesOf, type Handlers } from '../test/fakeBridge';
import { plain } from '../test/text';

const user = (id: number, username: string, roles: [number, string][], extra: Partial<User> = {}): User => ({
  id, username, full_name: null, is_active: true, roles: roles.map(([, n]) => n), role_ids: roles.map(([i]) => i), ...extra,
});
const admin = user(1, 'admin', [[1, 'admin']], { full_name: 'مدیر سیستم' });
const clerk = user(4, 'clerk', [[3, 'cashier']], { full_name: 'کارمند' });
const adminSession: SessionInfo = { user: admin, permissions: ['users.manage'] };

const lists = (users: User[]): Handlers => ({
  get_users: () => users,
  get_roles: () => [
    { id: 1, name: 'admin', title: 'مدیر' },
    { id: 3, name: 'cashier', title: 'صندوقدار' },
    { id: 6, name: 'viewer', title: 'مشاهده‌گر' },
  ],
  get_permissions: () => [],
  get_admin_recovery_codes_info: () => ({ unused_count: 0, has_codes: false }),
  is_admin_password_default: () => false,
});

function present(selector: string): HTMLElement {
  const el = document.querySelector(selector);
  if (!el) throw new Error(`${selector} not shown`);
  return el as HTMLElement;
}

const modal = () => present('.ant-modal-wrap:not([style*="display: none"]) .ant-modal');
const fieldOf = (container: HTMLElement, label: string) =>
  [...container.querySelectorAll('.ant-form-item')].find((item) => plain(item.querySelector('label')?.textContent) === plain(label)) as HTMLElement;
const type = (container: HTMLElement, label: string, value: string) =>
  fireEvent.change(fieldOf(container, label).querySelector('input')!, { target: { value } });
const buttonIn = (container: HTMLElement, text: string) =>
  within(container).getAllByRole('button').find((b) => plain(b.textContent).replace(/\s/g, '') === plain(text).replace(/\s/g, ''))!;

beforeEach(() => {
  useUsersStore.setState({
    session: null, users: [], roles: [], permissions: [], activity: [], recoveryInfo: null, adminPasswordDefault: false,
    loading: false, error: null,
  });
});

test('a visitor signs in from the panel and then sees the accounts', async () => {
  const calls = fakeBridge({ ...lists([admin, clerk]), get_session_info: () => ({ user: null, permissions: [] }), login: () => adminSession });
  render(<UsersRolesPanel />);
  const form = await waitFor(() => present('[data-users-sign-in]'));
  type(form, 'نام کاربری', 'admin');
  type(form, 'رمز عبور', 'secret');
  fireEvent.click(buttonIn(form, 'ورود'));
  await waitFor(() => expect(document.querySelector('[data-user-row="clerk"]')).not.toBeNull());
  expect(calls.find(([name]) => name === 'login')?.[1]).toEqual({ payload: { username: 'admin', password: 'secret' } });
  const row = document.querySelector('[data-user-row="clerk"]') as HTMLElement;
  expect(plain(row.textContent)).toContain(plain('کارمند'));
  expect(plain(row.textContent)).toContain(plain('صندوقدار'));
  expect(plain(row.textContent)).toContain(plain('فعال'));
  // Nobody switches off or deletes their own account from the list.
  const own = document.querySelector('[data-user-row="admin"]') as HTMLElement;
  expect(within(own).queryByLabelText('حذف')).toBeNull();
});

test('a user who may not manage users gets a notice and nothing of the accounts', async () => {
  const calls = fakeBridge({ ...lists([]), get_session_info: () => ({ user: clerk, permissions: ['cashflow.manage'] }) });
  render(<UsersRolesPanel />);
  expect(await screen.findByText(plain('دسترسی مدیریت کاربران ندارید'))).toBeInTheDocument();
  expect(namesOf(calls)).toEqual(['get_session_info']);
});

test('a new account: a short password is refused in the dialog, and the administrator role is not offered', async () => {
  const calls = fakeBridge({ ...lists([admin]), get_session_info: () => adminSession, create_user: () => 5 });
  render(<UsersRolesPanel />);
  fireEvent.click(await screen.findByText('کاربر جدید'));
  const dialog = await waitFor(() => modal());
  type(dialog, 'نام کاربری', 'clerk');
  type(dialog, 'رمز عبور', ' ab ');
  fireEvent.mouseDown(fieldOf(dialog, 'نقش').querySelector('.ant-select-selector')!);
  const options = await waitFor(() => {
    const found = [...document.querySelectorAll('.ant-select-item-option')].map((o) => plain(o.textContent));
    expect(found.length).toBeGreaterThan(0);
    return found;
  });
  expect(options).toEqual([plain('صندوقدار'), plain('مشاهده‌گر')]);
  fireEvent.click([...document.querySelectorAll('.ant-select-item-option')].find((o) => plain(o.textContent) === plain('صندوقدار'))!);
  fireEvent.click(buttonIn(dialog, 'ایجاد کاربر'));
  expect(await within(dialog).findByText(plain('رمز عبور باید حداقل ۴ کاراکتر باشد'))).toBeInTheDocument();
  expect(namesOf(calls)).not.toContain('create_user');

  type(dialog, 'رمز عبور', 'رمزی');
  fireEvent.click(buttonIn(dialog, 'ایجاد کاربر'));
  await waitFor(() => expect(namesOf(calls)).toContain('create_user'));
  expect(calls.find(([name]) => name === 'create_user')?.[1]).toEqual({
    payload: { username: 'clerk', full_name: null, password: 'رمزی', role_ids: [3] },
  });
});

test('deactivating from the list keeps the account as it is', async () => {
  const calls = fakeBridge({ ...lists([admin, clerk]), get_session_info: () => adminSession, update_user: () => null });
  render(<UsersRolesPanel />);
  const row = await waitFor(() => present('[data-user-row="clerk"]'));
  fireEvent.click(buttonIn(row, 'غیرفعال کردن'));
  await waitFor(() => expect(namesOf(calls)).toContain('update_user'));
  expect(calls.find(([name]) => name === 'update_user')?.[1]).toEqual({
    payload: { id: 4, username: 'clerk', full_name: 'کارمند', is_active: false, role_ids: [3] },
  });
});
