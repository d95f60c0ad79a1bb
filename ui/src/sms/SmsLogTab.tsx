// The SMS log tab: one page of 20 rows under a search, paged by the back end's count.

import { useEffect, useState } from 'react';
import { Empty, Input, Table, Typography } from 'antd';
import { formatNumber } from '../kit/persian';
import { formatBookTime, logStatusTag } from './smsLabels';
import { statusTagView } from './screenParts';
import type { SmsLogEntry } from '../contract/commands';
import { useSmsStore } from './smsStore';

export const SMS_LOG_PAGE_SIZE = 20;

export function SmsLogTab() {
  const rows = useSmsStore((s) => s.smsLog);
  const total = useSmsStore((s) => s.smsLogTotal);
  const loading = useSmsStore((s) => s.smsLogLoading);
  const [page, setPage] = useState(1);
  const [search, setSearch] = useState('');

  // Every change of the page or of the search asks for that page at once; the back end trims.
  useEffect(() => {
    useSmsStore.getState().fetchSmsLog(SMS_LOG_PAGE_SIZE, (page - 1) * SMS_LOG_PAGE_SIZE, search === '' ? null : search)
      .catch(() => {});
  }, [page, search]);

  const grey = (text: string) => <Typography.Text type="secondary">{text}</Typography.Text>;

  return (
    <div data-tab="sms_log">
      <div style={{ display: 'flex', flexWrap: 'wrap', alignItems: 'center', gap: 12, marginBottom: 12 }}>
        <Typography.Title level={5} style={{ margin: 0 }}>{`سابقه پیامک‌ها (${formatNumber(total)} رکورد)`}</Typography.Title>
        <Input allowClear style={{ width: 260, marginInlineStart: 'auto' }} placeholder="جستجو در شماره یا پیام..." value={search}
          onChange={(e) => {
            setSearch(e.target.value);
            setPage(1);
          }} />
      </div>
      {rows.length === 0 && !loading ? (
        <Empty description="سابقه‌ای وجود ندارد" />
      ) : (
        <Table<SmsLogEntry>
          rowKey="id"
          size="small"
          loading={loading}
          dataSource={rows}
          pagination={{
            current: page,
            pageSize: SMS_LOG_PAGE_SIZE,
            total,
            showSizeChanger: false,
            showTotal: (n) => `مجموع ${formatNumber(n)} رکورد`,
            onChange: setPage,
          }}
          columns={[
            { title: 'مخاطب', dataIndex: 'contact_name', render: (n: string | null) => n ?? grey('—') },
            { title: 'شماره', dataIndex: 'phone' },
            { title: 'پیام', dataIndex: 'message', ellipsis: true },
            {
              title: 'وضعیت',
              dataIndex: 'status',
              render: (s: string) => statusTagView(logStatusTag(s)),
            },
            { title: 'کمپین', dataIndex: 'campaign_title', render: (t: string | null) => t ?? grey('مستقیم') },
            { title: 'تاریخ', dataIndex: 'sent_at', render: (d: string) => formatBookTime(d, 'jYYYY/jMM/jDD HH:mm') },
          ]}
        />
      )}
    </div>
  );
}
