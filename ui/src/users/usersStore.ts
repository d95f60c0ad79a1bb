// The users and roles: who is signed in on this page (the session), the accounts, the roles with
// their permissions, the activity report, and the administrator's recovery codes and bootstrap.
//
// Every account command needs a signed-in user who may manage users; without one the store holds
// the session only. A change whose command succeeded resolves as a success even when the reading of
// the lists after it fails: the change is done, and the store keeps the failed reading's text.

import { create } from 'zustand';
import type {
  AdminRecoveryCodesInfo, Permission, Role, SessionInfo, UpdateUserInput, User, UserActivity, UserInput,
} from '../contract/commands';
import { errorText, invokeCommand } from '../kit/commandClient';
import { searchKey } from '../kit/persian';
import { changeThenRead, readAfterChange } from '../kit/storeChanges';

// The role every administrator holds, and the one permission the account commands ask for.
export const ADMIN_ROLE_NAME = 'admin';
export const ADMIN_ROLE_ID = 1;
export const USERS_MANAGE = 'users.manage';

// A recovery code as the user types it: Persian and Arabic-Indic digits made Latin and letters in
// upper case, so that it shows as the issued code is shown; the dashes and blanks stay where typed.
export const shownRecoveryCode = (typed: unknown) => searchKey(typed).toUpperCase();

// The code's letters and digits alone, as the back end compares them.
export const typedRecoveryCode = (typed: string) => shownRecoveryCode(typed).replace(/[^A-Z0-9]/g, '');

const NO_SESSION: SessionInfo = { user: null, permissions: [] };

export const isAdministrator = (session: SessionInfo | null) => !!session?.user?.roles.includes(ADMIN_ROLE_NAME);
export const canManageUsers = (session: SessionInfo | null) =>
  !!session?.user && (isAdministrator(session) || session.permissions.includes(USERS_MANAGE));

export interface UsersState {
  // Null until the session is first read.
  session: SessionInfo | null;
  users: User[];
  roles: Role[];
  permissions: Permission[];
  activity: UserActivity[];
  recoveryInfo: AdminRecoveryCodesInfo | null;
  adminPasswordDefault: boolean;
  loading: boolean;
  error: string | null;
  loadSession: () => Promise<SessionInfo>;
  login: (username: string, password: string) => Promise<void>;
  logout: () => Promise<void>;
  // Makes the administrator in a book without accounts, then signs in as it.
  bootstrapAdmin: (password: string) => Promise<void>;
  resetAdminPassword: (recoveryCode: string, newPassword: string) => Promise<void>;
  fetchAll: () => Promise<void>;
  fetchUsers: () => Promise<void>;
  createUser: (input: UserInput) => Promise<number>;
  // A password left out or empty keeps the stored one.
  updateUser: (input: UpdateUserInput) => Promise<null>;
  // The account as it is, with only its active flag changed.
  setUserActive: (user: User, isActive: boolean) => Promise<null>;
  deleteUser: (userId: number) => Promise<null>;
  readRolePermissionIds: (roleId: number) => Promise<number[]>;
  setRolePermissions: (roleId: number, permissionIds: number[]) => Promise<void>;
  fetchActivity: () => Promise<void>;
  // A new set of ten codes for the administrator, shown once: the answer is all there is of them.
  issueRecoveryCodes: () => Promise<string[]>;
}

const USERS_READ_FAILED = 'Reading the users again failed:';
const CODES_READ_FAILED = 'Reading the recovery codes count again failed:';

const EMPTY_LISTS = { users: [], roles: [], permissions: [], activity: [], recoveryInfo: null, adminPasswordDefault: false };

export const useUsersStore = create<UsersState>()((set, get) => ({
  session: null,
  ...EMPTY_LISTS,
  loading: false,
  error: null,

  loadSession: async () => {
    const session = (await invokeCommand('get_session_info')) ?? NO_SESSION;
    set({ session });
    if (!canManageUsers(session)) set({ ...EMPTY_LISTS });
    return session;
  },

  login: async (username, password) => {
    const session = await invokeCommand('login', { payload: { username, password } });
    set({ session });
    if (canManageUsers(session)) await readAfterChange(get().fetchAll, USERS_READ_FAILED);
  },

  logout: async () => {
    await invokeCommand('logout');
    set({ session: NO_SESSION, ...EMPTY_LISTS, error: null });
  },

  bootstrapAdmin: async (password) => {
    await invokeCommand('bootstrap_admin', { password });
    await get().login('admin', password);
  },

  resetAdminPassword: async (recoveryCode, newPassword) => {
    await invokeCommand('reset_admin_password_with_recovery_code', {
      payload: { recovery_code: typedRecoveryCode(recoveryCode), new_password: newPassword },
    });
  },

  fetchAll: async () => {
    set({ loading: true, error: null });
    try {
      // The codes' count and the default-password warning are extras: a book without an
      // administrator user has neither, and the accounts are still listed.
      const [users, roles, permissions, recoveryInfo, adminPasswordDefault] = await Promise.all([
        invokeCommand('get_users'),
        invokeCommand('get_roles'),
        invokeCommand('get_permissions'),
        invokeCommand('get_admin_recovery_codes_info').catch(() => null),
        invokeCommand('is_admin_password_default').catch(() => false),
      ]);
      set({
        users: users ?? [],
        roles: roles ?? [],
        permissions: permissions ?? [],
        recoveryInfo: recoveryInfo ?? null,
        adminPasswordDefault: adminPasswordDefault === true,
        loading: false,
      });
    } catch (error) {
      set({ loading: false, error: errorText(error) });
      throw error;
    }
  },

  fetchUsers: async () => {
    try {
      set({ users: (await invokeCommand('get_users')) ?? [], error: null });
    } catch (error) {
      set({ error: errorText(error) });
      throw error;
    }
  },

  createUser: (input) => changeThenRead('create_user', { payload: input }, get().fetchUsers, USERS_READ_FAILED),

  updateUser: (input) => changeThenRead('update_user', { payload: input }, get().fetchUsers, USERS_READ_FAILED),

  setUserActive: (user, isActive) =>
    get().updateUser({
      id: user.id,
      username: user.username,
      full_name: user.full_name,
      is_active: isActive,
      role_ids: user.role_ids,
    }),

  deleteUser: (userId) => changeThenRead('delete_user', { userId }, get().fetchUsers, USERS_READ_FAILED),

  readRolePermissionIds: async (roleId) =>
    (await invokeCommand('get_role_permission_ids', { roleId })) ?? [],

  setRolePermissions: async (roleId, permissionIds) => {
    await invokeCommand('set_role_permissions', { payload: { role_id: roleId, permission_ids: permissionIds } });
  },

  fetchActivity: async () => {
    set({ activity: (await invokeCommand('get_activity_report')) ?? [] });
  },

  issueRecoveryCodes: async () => {
    const codes = (await invokeCommand('generate_admin_recovery_codes')) ?? [];
    await readAfterChange(async () => {
      set({ recoveryInfo: await invokeCommand('get_admin_recovery_codes_info') });
    }, CODES_READ_FAILED);
    return codes;
  },
}));
