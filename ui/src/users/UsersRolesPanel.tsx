// The users-and-roles panel of the settings screen. It reads who is signed in on this page; a
// visitor gets the sign-in form, a user who may not manage users a notice, and a manager the
// accounts, the roles' permissions, the activity report and the recovery codes.

import { useEffect, useState, type HTMLAttributes } from 'react';
import { Alert, Button, Popconfirm, Space, Spin, Table, Tabs, Tag, Typography } from 'antd';
import type { ColumnsType } from 'antd/es/table';
import { DeleteOutlined, EditOutlined, LogoutOutlined, PlusOutlined } from '@ant-design/icons';
import { runAction, showFailure } from '../kit/actionFeedback';
import { ActivityReport } from './ActivityReport';
import { RecoveryCodes } from './RecoveryCodes';
import { RolePermissions } from './RolePermissions';
import { SignInCard } from './SignIn';
import { EditUserModal, NewUserModal } from './UserModals';
import type { User } from '../contract/commands';
import { canManageUsers, useUsersStore } from './usersStore';

export function UsersRolesPanel() {
  const session = useUsersStore((s) => s.session);

  useEffect(() => {
    useUsersStore
      .getState()
      .loadSession()
      .then((s) => (canManageUsers(s) ? useUsersStore.getState().fetchAll() : undefined))
      .catch((error) => showFailure(error, 'خطا در بارگذاری کاربران'));
  }, []);

  if (session === null) return <Spin data-users-loading />;
  return (
    <div data-users-panel>
      {session.user === null ? (
        <SignInCard />
      ) : canManageUsers(session) ? (
        <UserManagement />
      ) : (
        <Space direction="vertical">
          <Alert type="warning" showIcon message="دسترسی مدیریت کاربران ندارید" />
          <SignOutButton />
        </Space>
      )}
    </div>
  );
}

function SignOutButton() {
  const user = useUsersStore((s) => s.session?.user);
  return (
    <Space>
      <Typography.Text type="secondary">
        کاربر فعلی: <strong>{user?.full_name || user?.username}</strong>
      </Typography.Text>
      <Button size="small" icon={<LogoutOutlined />} onClick={() => runAction(() => useUsersStore.getState().logout(), 'از حساب خارج شدید')}>
        خروج
      </Button>
    </Space>
  );
}

function UserManagement() {
  const adminPasswordDefault = useUsersStore((s) => s.adminPasswordDefault);
  const error = useUsersStore((s) => s.error);
  return (
    <Space direction="vertical" style={{ width: '100%' }}>
      <SignOutButton />
      {adminPasswordDefault && (
        <Alert type="warning" showIcon message="رمز کاربر admin هنوز رمز پیش‌فرض است؛ برای امنیت آن را تغییر دهید." />
      )}
      {error && <Alert type="error" showIcon message={error} />}
      <Tabs
        items={[
          { key: 'users', label: 'کاربران', children: <UsersTable /> },
          { key: 'roles', label: 'نقش‌ها و دسترسی‌ها', children: <RolePermissions /> },
          { key: 'activity', label: 'گزارش فعالیت', children: <ActivityReport />, destroyOnHidden: true },
          { key: 'recovery', label: 'کدهای بازیابی مدیر', children: <RecoveryCodes /> },
        ]}
      />
    </Space>
  );
}

function UsersTable() {
  const users = useUsersStore((s) => s.users);
  const roles = useUsersStore((s) => s.roles);
  const loading = useUsersStore((s) => s.loading);
  const selfId = useUsersStore((s) => s.session?.user?.id);
  const [creating, setCreating] = useState(false);
  const [editing, setEditing] = useState<User | null>(null);

  const titleOf = (roleId: number, name: string) => roles.find((r) => r.id === roleId)?.title ?? name;
  const store = () => useUsersStore.getState();

  const columns: ColumnsType<User> = [
    { title: 'نام کاربری', dataIndex: 'username', key: 'username', render: (name: string) => <bdi>{name}</bdi> },
    { title: 'نام و نام خانوادگی', dataIndex: 'full_name', key: 'full_name', render: (name: string | null) => name || '—' },
    {
      title: 'نقش‌ها',
      key: 'roles',
      render: (_v, user) => user.role_ids.map((id, i) => <Tag key={id}>{titleOf(id, user.roles[i])}</Tag>),
    },
    {
      title: 'وضعیت',
      key: 'is_active',
      render: (_v, user) =>
        user.is_active ? (
          <Tag key="active" color="green">
            فعال
          </Tag>
        ) : (
          <Tag key="inactive">غیرفعال</Tag>
        ),
    },
    {
      title: 'عملیات',
      key: 'actions',
      render: (_v, user) => (
        <Space size={4}>
          <Button size="small" icon={<EditOutlined />} aria-label="ویرایش" onClick={() => setEditing(user)} />
          {user.id !== selfId && (
            <Button
              size="small"
              onClick={() =>
                runAction(
                  () => store().setUserActive(user, !user.is_active),
                  user.is_active ? 'کاربر غیرفعال شد' : 'کاربر فعال شد',
                )
              }
            >
              {user.is_active ? 'غیرفعال کردن' : 'فعال کردن'}
            </Button>
          )}
          {user.id !== selfId && (
            <Popconfirm
              title="حذف کاربر"
              description={`کاربر «${user.username}» حذف شود؟`}
              okText="حذف"
              okButtonProps={{ danger: true }}
              cancelText="انصراف"
              onConfirm={() => runAction(() => store().deleteUser(user.id), 'کاربر حذف شد')}
            >
              <Button size="small" danger icon={<DeleteOutlined />} aria-label="حذف" />
            </Popconfirm>
          )}
        </Space>
      ),
    },
  ];

  return (
    <>
      <Button type="primary" icon={<PlusOutlined />} style={{ marginBottom: 12 }} onClick={() => setCreating(true)}>
        کاربر جدید
      </Button>
      <Table<User>
        data-users-table
        size="small"
        rowKey="id"
        loading={loading}
        columns={columns}
        dataSource={users}
        pagination={false}
        onRow={(user) => ({ 'data-user-row': user.username }) as HTMLAttributes<HTMLElement>}
      />
      <NewUserModal open={creating} onClose={() => setCreating(false)} />
      <EditUserModal user={editing} onClose={() => setEditing(null)} />
    </>
  );
}
