// The four counts above the CRM screen: contacts, open tasks (with the overdue ones), and the due
// and upcoming contact reminders, whose icons open their lists.

import type { ReactNode } from 'react';
import { Popconfirm, Popover, Space, Tag, Typography } from 'antd';
import { BellOutlined, CalendarOutlined, CheckSquareOutlined, TeamOutlined } from '@ant-design/icons';
import { formatJalaliDate } from '../kit/dates';
import { toPersianDigits } from '../kit/persian';
import type { CrmInteraction } from '../contract/commands';
import { interactionTypeLook, reminderSummary } from './crmFigures';
import { interactionTypeIcon } from './CrmDialogs';

interface ReminderListProps {
  reminders: readonly CrmInteraction[];
  color: string;
  onShow: (contactId: number) => void;
  onDismiss: (id: number) => void;
}

function ReminderList({ reminders, color, onShow, onDismiss }: ReminderListProps) {
  if (!reminders.length) return <Typography.Text type="secondary">موردی یافت نشد</Typography.Text>;
  return (
    <div style={{ maxHeight: 320, overflowY: 'auto', width: 340 }}>
      {reminders.map((r) => {
        const look = interactionTypeLook(r.interaction_type);
        return (
          <div key={r.id} data-reminder-item={r.id} style={{ display: 'flex', alignItems: 'center', gap: 8, padding: '6px 0' }}>
            <div style={{ flex: 1, minWidth: 0 }}>
              <div>
                <Tag color={look.color} icon={interactionTypeIcon(r.interaction_type)}>{look.label}</Tag>
                {r.contact_name || '—'}
              </div>
              <Typography.Text type="secondary" style={{ fontSize: 12 }}>{reminderSummary(r)}</Typography.Text>
            </div>
            <span style={{ color, whiteSpace: 'nowrap' }}>{formatJalaliDate(r.next_contact_date)}</span>
            <Typography.Link onClick={() => onShow(r.contact_id)}>مشاهده</Typography.Link>
            <Popconfirm title="یادآوری غیرفعال شود؟" okText="بله" cancelText="خیر" onConfirm={() => onDismiss(r.id)}>
              <Typography.Link type="danger">رد</Typography.Link>
            </Popconfirm>
          </div>
        );
      })}
    </div>
  );
}

function SummaryCard({ name, icon, children, dark }: { name: string; icon: ReactNode; children: ReactNode; dark: boolean }) {
  return (
    <div
      data-crm-card={name}
      style={{
        display: 'flex', alignItems: 'center', gap: 8, padding: '8px 14px', borderRadius: 10,
        background: dark ? '#1f1f1f' : '#fafafa', border: '1px solid #d9d9d9',
      }}
    >
      {icon}
      {children}
    </div>
  );
}

interface Props {
  contactCount: number;
  openTasks: number;
  overdueTasks: number;
  due: readonly CrmInteraction[];
  upcoming: readonly CrmInteraction[];
  dark: boolean;
  onShow: (contactId: number) => void;
  onDismiss: (id: number) => void;
}

export function CrmSummaryCards({ contactCount, openTasks, overdueTasks, due, upcoming, dark, onShow, onDismiss }: Props) {
  const taskColor = overdueTasks > 0 ? '#cf1322' : '#fa8c16';
  const dueColor = due.length > 0 ? '#cf1322' : '#52c41a';
  return (
    <Space wrap size={10}>
      <SummaryCard name="contacts" dark={dark} icon={<TeamOutlined style={{ color: '#1677ff' }} />}>
        <span>مخاطبین:</span>
        <strong style={{ color: '#1677ff' }}>{toPersianDigits(contactCount)}</strong>
      </SummaryCard>
      <SummaryCard name="tasks" dark={dark} icon={<CheckSquareOutlined style={{ color: taskColor }} />}>
        <span>پیگیری‌ها:</span>
        <strong style={{ color: taskColor }}>{toPersianDigits(openTasks)}</strong>
        {overdueTasks > 0 && (
          <small style={{ color: taskColor }}>({toPersianDigits(overdueTasks)} عقب‌افتاده)</small>
        )}
      </SummaryCard>
      <SummaryCard
        name="due"
        dark={dark}
        icon={
          <Popover
            trigger="click"
            title="یادآورهای فعال (امروز و عقب‌افتاده)"
            content={<ReminderList reminders={due} color="#cf1322" onShow={onShow} onDismiss={onDismiss} />}
          >
            <BellOutlined role="button" aria-label="یادآورهای امروز" style={{ color: dueColor, cursor: 'pointer' }} />
          </Popover>
        }
      >
        <span>یادآورهای امروز:</span>
        <strong style={{ color: dueColor }}>{toPersianDigits(due.length)}</strong>
      </SummaryCard>
      <SummaryCard
        name="upcoming"
        dark={dark}
        icon={
          <Popover
            trigger="click"
            title="یادآورهای آتی"
            content={<ReminderList reminders={upcoming} color="#722ed1" onShow={onShow} onDismiss={onDismiss} />}
          >
            <CalendarOutlined role="button" aria-label="یادآورهای آتی" style={{ color: '#722ed1', cursor: 'pointer' }} />
          </Popover>
        }
      >
        <span>یادآورهای آتی:</span>
        <strong style={{ color: '#722ed1' }}>{toPersianDigits(upcoming.length)}</strong>
      </SummaryCard>
    </Space>
  );
}
