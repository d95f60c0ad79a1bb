// The settings screen at /settings: one accordion, at most one panel open and all closed on
// entry. For now it holds the users-and-roles panel; the appearance, organisation, printing, data,
// SMS and about panels join it in that order, ahead of it.

import { Collapse, Typography } from 'antd';
import { UsersRolesPanel } from '../users/UsersRolesPanel';

export function SettingsScreen() {
  return (
    <div data-screen="settings" style={{ padding: 16 }}>
      <Typography.Title level={4} style={{ marginTop: 0 }}>
        تنظیمات
      </Typography.Title>
      <Collapse
        accordion
        bordered={false}
        className="settings-collapse"
        destroyOnHidden
        items={[{ key: 'users', label: 'کاربران و نقش‌ها', children: <UsersRolesPanel /> }]}
      />
    </div>
  );
}
