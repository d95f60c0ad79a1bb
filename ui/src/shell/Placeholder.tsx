// Stands in for a screen that is not built yet: the screen's Persian title and a line saying so.

import { Empty, Typography } from 'antd';

// The titles of the screens behind the routes, by the route names of screens.tsx.
const SCREEN_TITLES: Readonly<Record<string, string>> = {
  contacts: 'طرف‌حساب‌ها',
  'contacts/new': 'طرف‌حساب جدید',
  'contacts/edit': 'ویرایش طرف‌حساب',
  'contacts/ledger': 'کارت حساب طرف‌حساب',
  calendar: 'تقویم مالی',
  crm: 'مدیریت ارتباط با مشتریان',
  'sms-campaigns': 'کمپین‌های پیامکی',
  settings: 'تنظیمات',
};

export function Placeholder({ name }: { name: string }) {
  return (
    <div data-placeholder={name} style={{ padding: 48 }}>
      <Typography.Title level={4} style={{ textAlign: 'center' }}>
        {SCREEN_TITLES[name] ?? 'این بخش'}
      </Typography.Title>
      <Empty description="این بخش در نسخه‌های بعدی آماده می‌شود" />
    </div>
  );
}
