// What each account has recorded: expenses, top-ups and contacts with their sums, and the expenses
// of the last 30 days.

import { useEffect, useState } from 'react';
import { Table } from 'antd';
import type { ColumnsType } from 'antd/es/table';
import { showFailure } from '../kit/actionFeedback';
import { formatMoney, formatNumber } from '../kit/persian';
import { useMoneyFormat } from '../settings/useMoneyFormat';
import type { UserActivity } from '../contract/commands';
import { useUsersStore } from './usersStore';

const FIGURES: Array<[title: string, key: keyof UserActivity, kind: 'count' | 'money']> = [
  ['هزینه‌ها', 'expense_count', 'count'],
  ['جمع هزینه‌ها', 'expense_total', 'money'],
  ['شارژها', 'income_count', 'count'],
  ['جمع شارژها', 'income_total', 'money'],
  ['طرف‌حساب‌ها', 'contact_count', 'count'],
  ['هزینه‌های ۳۰ روز اخیر', 'recent_expense_count', 'count'],
  ['جمع ۳۰ روز اخیر', 'recent_expense_total', 'money'],
];

export function ActivityReport() {
  const activity = useUsersStore((s) => s.activity);
  const money = useMoneyFormat();
  const [loading, setLoading] = useState(false);

  useEffect(() => {
    setLoading(true);
    useUsersStore
      .getState()
      .fetchActivity()
      .catch((error) => showFailure(error))
      .finally(() => setLoading(false));
  }, []);

  const columns: ColumnsType<UserActivity> = [
    { title: 'کاربر', key: 'user', render: (_v, row) => row.full_name || row.username },
    ...FIGURES.map(([title, key, kind]) => ({
      title,
      key,
      render: (_v: unknown, row: UserActivity) => (kind === 'money' ? formatMoney(row[key], money) : formatNumber(row[key])),
    })),
  ];

  return (
    <Table<UserActivity>
      data-activity-report
      size="small"
      rowKey="username"
      loading={loading}
      columns={columns}
      dataSource={activity}
      pagination={false}
      scroll={{ x: true }}
    />
  );
}
