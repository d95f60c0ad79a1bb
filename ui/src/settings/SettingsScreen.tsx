// The settings screen at /settings: one accordion, at most one panel open and all closed on
// entry. For now it holds the SMS and the users-and-roles panels; the appearance, organisation,
// printing and data panels join ahead of the SMS panel, and the about panel between it and the
// users-and-roles panel.

import { Collapse, Typography } from 'antd';
import { SmsSettingsPanel } from '../sms/SmsSettingsPanel';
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
        items={[
          { key: 'sms', label: 'پیامک', children: <SmsSettingsPanel /> },
          { key: 'users', label: 'کاربران و نقش‌ها', children: <UsersRolesPanel /> },
        ]}
      />
    </div>
  );
}
