// The campaigns tab: the list with each campaign's status and progress, deleting one, and the
// recipients dialog with its status switch, search and workbook.

import { useEffect, useState } from 'react';
import { Button, Descriptions, Empty, Input, Modal, Popconfirm, Progress, Segmented, Space, Table, Typography, message } from 'antd';
import { DeleteOutlined, EyeOutlined, FileExcelOutlined, PlusOutlined } from '@ant-design/icons';
import { errorText } from '../kit/commandClient';
import { formatJalaliDate } from '../kit/dates';
import { formatNumber } from '../kit/persian';
import { exportCampaignRecipients } from './campaignExport';
import {
  campaignProgress, campaignStatusTag, formatBookTime, recipientCounts, recipientStatusTag, shownRecipients, type RecipientFilter,
} from './smsLabels';
import { deleteThenSay, statusTagView } from './screenParts';
import type { SmsCampaign, SmsCampaignRecipient } from '../contract/commands';
import { useSmsStore } from './smsStore';

const DATE_TIME = 'jYYYY/jMM/jDD HH:mm';
const dash = <Typography.Text type="secondary">—</Typography.Text>;

export function CampaignsTab({ onNewCampaign }: { onNewCampaign: () => void }) {
  const campaigns = useSmsStore((s) => s.campaigns);
  const loading = useSmsStore((s) => s.campaignsLoading);
  const [open, setOpen] = useState<SmsCampaign | null>(null);

  const remove = (id: number) => deleteThenSay(() => useSmsStore.getState().deleteCampaign(id));

  return (
    <div data-tab="campaigns">
      <div className="list-page-card-toolbar" style={{ display: 'flex', alignItems: 'center', marginBottom: 12 }}>
        <Typography.Title level={5} style={{ margin: 0 }}>کمپین‌های پیامکی</Typography.Title>
        <Button type="primary" size="small" icon={<PlusOutlined />} style={{ marginInlineStart: 'auto' }} onClick={onNewCampaign}>
          کمپین جدید
        </Button>
      </div>
      {campaigns.length === 0 && !loading ? (
        <Empty description="کمپینی ثبت نشده" />
      ) : (
        <Table<SmsCampaign>
          rowKey="id"
          size="small"
          loading={loading}
          dataSource={campaigns}
          pagination={{ defaultPageSize: 20, showSizeChanger: true }}
          columns={[
            { title: 'عنوان', dataIndex: 'title', render: (t: string) => <strong>{t}</strong> },
            {
              title: 'وضعیت',
              dataIndex: 'status',
              render: (s: string) => statusTagView(campaignStatusTag(s)),
            },
            {
              title: 'پیشرفت',
              key: 'progress',
              render: (_: unknown, c) => (
                <div data-campaign-progress={c.id} style={{ minWidth: 150 }}>
                  <Progress percent={campaignProgress(c)} size="small" status={c.status === 'failed' ? 'exception' : undefined}
                    format={(p) => `${formatNumber(p ?? 0)}٪`} />
                  <Typography.Text type="secondary" style={{ fontSize: 12 }}>
                    {`ارسال: ${formatNumber(c.sent_count)} | ناموفق: ${formatNumber(c.failed_count)} | کل: ${formatNumber(c.recipient_count)}`}
                  </Typography.Text>
                </div>
              ),
            },
            { title: 'تاریخ', dataIndex: 'created_at', render: (d: string) => formatBookTime(d, DATE_TIME) },
            {
              title: 'عملیات',
              key: 'actions',
              render: (_: unknown, c) => (
                <Space>
                  <Button size="small" icon={<EyeOutlined />} onClick={() => setOpen(c)}>مشاهده گیرندگان</Button>
                  <Popconfirm title="حذف این کمپین؟" okText="حذف" cancelText="انصراف" onConfirm={() => remove(c.id)}>
                    <Button size="small" danger icon={<DeleteOutlined />} aria-label="حذف" />
                  </Popconfirm>
                </Space>
              ),
            },
          ]}
        />
      )}
      <RecipientsDialog campaign={open} onClose={() => setOpen(null)} />
    </div>
  );
}

function RecipientsDialog({ campaign, onClose }: { campaign: SmsCampaign | null; onClose: () => void }) {
  const rows = useSmsStore((s) => s.campaignRecipients);
  const loading = useSmsStore((s) => s.campaignRecipientsLoading);
  const [filter, setFilter] = useState<RecipientFilter>('all');
  const [search, setSearch] = useState('');
  const campaignId = campaign?.id ?? null;

  // Opening resets the filter and the search and loads the recipients.
  useEffect(() => {
    if (campaignId === null) return;
    setFilter('all');
    setSearch('');
    useSmsStore.getState().fetchCampaignRecipients(campaignId, null)
      .catch((error) => message.error(errorText(error, 'خطا در بارگذاری گیرندگان')));
  }, [campaignId]);

  const close = () => {
    setFilter('all');
    setSearch('');
    useSmsStore.getState().clearCampaignRecipients();
    onClose();
  };

  const counts = recipientCounts(rows);
  const shown = shownRecipients(rows, filter, search);
  const options = [
    { value: 'all', label: `همه (${formatNumber(counts.all)})` },
    { value: 'sent', label: `موفق (${formatNumber(counts.sent)})` },
    { value: 'failed', label: `ناموفق (${formatNumber(counts.failed)})` },
    ...(counts.pending > 0 ? [{ value: 'pending', label: `در انتظار (${formatNumber(counts.pending)})` }] : []),
  ];

  return (
    <Modal open={campaign !== null} title={`گیرندگان کمپین: ${campaign?.title ?? ''}`} width={760} footer={null} onCancel={close} destroyOnHidden>
      {campaign && (
        <div data-recipients-dialog={campaign.id}>
          <Descriptions size="small" bordered column={3} style={{ marginBottom: 12 }}>
            <Descriptions.Item label="کل گیرندگان">{formatNumber(campaign.recipient_count)}</Descriptions.Item>
            <Descriptions.Item label="موفق"><span style={{ color: '#52c41a' }}>{formatNumber(campaign.sent_count)}</span></Descriptions.Item>
            <Descriptions.Item label="ناموفق"><span style={{ color: '#ff4d4f' }}>{formatNumber(campaign.failed_count)}</span></Descriptions.Item>
          </Descriptions>
          <div style={{ display: 'flex', flexWrap: 'wrap', gap: 8, marginBottom: 12 }}>
            <Segmented value={filter} options={options} onChange={(v) => setFilter(v as RecipientFilter)} />
            <Input allowClear size="small" style={{ width: 200 }} placeholder="جستجو نام یا شماره..." value={search}
              onChange={(e) => setSearch(e.target.value)} />
            <Button size="small" icon={<FileExcelOutlined />} disabled={shown.length === 0}
              onClick={() => void exportCampaignRecipients(shown, campaign.title)}>
              خروجی Excel
            </Button>
          </div>
          <Table<SmsCampaignRecipient>
            rowKey="id"
            size="small"
            loading={loading}
            dataSource={shown}
            pagination={{ pageSize: 20 }}
            locale={{ emptyText: 'گیرنده‌ای یافت نشد' }}
            columns={[
              { title: 'مخاطب', dataIndex: 'contact_name', render: (n: string | null) => n ?? dash },
              { title: 'شماره', dataIndex: 'phone' },
              {
                title: 'وضعیت',
                dataIndex: 'status',
                render: (s: string) => statusTagView(recipientStatusTag(s)),
              },
              { title: 'زمان ارسال', dataIndex: 'sent_at', render: (d: string | null) => (d ? formatJalaliDate(d, DATE_TIME) : '—') },
              {
                title: 'خطا',
                dataIndex: 'error_message',
                render: (e: string | null, r) => (r.status === 'failed' && e ? <Typography.Text type="danger">{e}</Typography.Text> : '—'),
              },
            ]}
          />
        </div>
      )}
    </Modal>
  );
}
