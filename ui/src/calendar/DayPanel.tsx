// The side panel of the chosen day: its long date, its sales and purchases, and three tabs: the
// payables, the expenses and top-ups, and the reminders with their tick, edit and delete.

import type { ReactNode } from 'react';
import { Badge, Button, Card, Checkbox, Empty, Popconfirm, Tabs, Tag, Typography } from 'antd';
import {
  ArrowUpOutlined, BellOutlined, CalendarOutlined, ClockCircleOutlined, DeleteOutlined, DollarOutlined, EditOutlined,
  ExclamationCircleOutlined, PlusOutlined, RiseOutlined,
} from '@ant-design/icons';
import { formatJalaliDate } from '../kit/dates';
import { formatMoney, labelIn, toPersianDigits, type MoneyFormat } from '../kit/persian';
import type { CalendarReminder, FinancialEvent } from './calendarStore';
import {
  DAY_TABS, STATUS_LABELS, dayTrade, isSettledStatus, tabCount, tabEvents, typeLook, type DayTab,
} from './calendarMonth';

const TYPE_ICONS: Readonly<Record<string, ReactNode>> = {
  reminder: <BellOutlined />,
  note: <CalendarOutlined />,
  holiday: <ExclamationCircleOutlined />,
  meeting: <ClockCircleOutlined />,
  expense: <DollarOutlined />,
  income: <RiseOutlined />,
  payable: <ArrowUpOutlined />,
  manual_payable: <ArrowUpOutlined />,
};

interface DayPanelProps {
  date: string;
  reminders: CalendarReminder[];
  events: FinancialEvent[];
  tab: DayTab;
  onTab: (tab: DayTab) => void;
  money: MoneyFormat;
  onAdd: () => void;
  onEdit: (reminder: CalendarReminder) => void;
  onDelete: (reminder: CalendarReminder) => void;
  onToggle: (reminder: CalendarReminder, done: boolean) => void;
}

function EventCard({ event, money }: { event: FinancialEvent; money: MoneyFormat }) {
  const look = typeLook(event.event_type);
  const status = event.status ? labelIn(STATUS_LABELS, event.status) : '';
  return (
    <Card
      size="small"
      data-event-card={event.id}
      style={{ marginBottom: 8, borderRight: `4px solid ${event.color || look.color}` }}
      styles={{ body: { padding: '8px 10px' } }}
    >
      <div style={{ display: 'flex', justifyContent: 'space-between', gap: 8 }}>
        <span style={{ fontWeight: 700 }}>
          <span style={{ color: look.color, marginLeft: 6 }}>{TYPE_ICONS[event.event_type]}</span>
          {event.title}
        </span>
        {event.amount !== null && event.amount !== undefined && (
          <span data-event-amount style={{ whiteSpace: 'nowrap' }}>{formatMoney(event.amount, money)}</span>
        )}
      </div>
      {event.description && (
        <Typography.Text type="secondary" style={{ display: 'block', fontSize: 12 }}>{event.description}</Typography.Text>
      )}
      <div style={{ marginTop: 4 }}>
        <Tag color={look.color}>{look.label}</Tag>
        {event.contact_name && <Tag>{event.contact_name}</Tag>}
        {status && <Tag color={isSettledStatus(event.status) ? 'green' : 'gold'}>{status}</Tag>}
      </div>
    </Card>
  );
}

function ReminderRow({ reminder, onEdit, onDelete, onToggle }: {
  reminder: CalendarReminder;
  onEdit: (r: CalendarReminder) => void;
  onDelete: (r: CalendarReminder) => void;
  onToggle: (r: CalendarReminder, done: boolean) => void;
}) {
  const look = typeLook(reminder.event_type);
  const done = reminder.is_completed;
  return (
    <div
      data-reminder-row={reminder.id}
      style={{
        display: 'flex', alignItems: 'flex-start', gap: 8, padding: '8px 10px', marginBottom: 8, borderRadius: 6,
        border: '1px solid rgba(0,0,0,0.06)', borderRight: `4px solid ${reminder.color || '#1677ff'}`,
      }}
    >
      <Checkbox checked={done} onChange={(e) => onToggle(reminder, e.target.checked)} aria-label={reminder.title} />
      <div style={{ flex: 1, minWidth: 0 }}>
        <div data-reminder-title style={{ fontWeight: 600, textDecoration: done ? 'line-through' : undefined, opacity: done ? 0.5 : 1 }}>
          {reminder.title}
        </div>
        {reminder.description && (
          <Typography.Text type="secondary" style={{ display: 'block', fontSize: 12 }}>{reminder.description}</Typography.Text>
        )}
        <Tag color={reminder.color || look.color} style={{ marginTop: 4 }}>{look.label}</Tag>
      </div>
      <Button type="text" size="small" icon={<EditOutlined />} aria-label="ویرایش" onClick={() => onEdit(reminder)} />
      <Popconfirm title="آیا از حذف این یادآوری مطمئن هستید؟" okText="بله" cancelText="خیر" onConfirm={() => onDelete(reminder)}>
        <Button type="text" size="small" danger icon={<DeleteOutlined />} aria-label="حذف" />
      </Popconfirm>
    </div>
  );
}

export function DayPanel({ date, reminders, events, tab, onTab, money, onAdd, onEdit, onDelete, onToggle }: DayPanelProps) {
  const { sales, purchases } = dayTrade(events);
  const tabLabel = (key: DayTab, label: string) => {
    const count = tabCount(key, reminders, events);
    return (
      <span>
        {label}
        {count > 0 && <Badge count={toPersianDigits(count)} size="small" color="#1677ff" style={{ marginRight: 6 }} />}
      </span>
    );
  };
  const eventList = (key: DayTab) => {
    const list = tabEvents(key, events);
    if (!list.length) return <Empty image={Empty.PRESENTED_IMAGE_SIMPLE} description="موردی در این دسته وجود ندارد" />;
    return list.map((e) => <EventCard key={e.id} event={e} money={money} />);
  };
  const reminderList = (
    <>
      <Button type="link" icon={<PlusOutlined />} onClick={onAdd} style={{ paddingInline: 0, marginBottom: 8 }}>
        افزودن یادآوری
      </Button>
      {reminders.length === 0 ? (
        <Empty image={Empty.PRESENTED_IMAGE_SIMPLE} description="یادآوری ثبت نشده است" />
      ) : (
        reminders.map((r) => <ReminderRow key={r.id} reminder={r} onEdit={onEdit} onDelete={onDelete} onToggle={onToggle} />)
      )}
    </>
  );
  return (
    <Card title="جزئیات روز" data-day-panel style={{ minWidth: 280, minHeight: 420, height: '100%' }}>
      <div data-day-long-date style={{ fontSize: 16, fontWeight: 700 }}>{formatJalaliDate(date, 'dddd jD jMMMM jYYYY')}</div>
      <Typography.Text type="secondary" data-day-short-date>{formatJalaliDate(date)}</Typography.Text>
      {(sales > 0 || purchases > 0) && (
        <div style={{ marginTop: 8 }}>
          {sales > 0 && <Tag color="blue">فروش: {formatMoney(sales, money)}</Tag>}
          {purchases > 0 && <Tag color="purple">خرید: {formatMoney(purchases, money)}</Tag>}
        </div>
      )}
      <Tabs
        activeKey={tab}
        onChange={(key) => onTab(key as DayTab)}
        items={DAY_TABS.map((t) => ({
          key: t.key,
          label: tabLabel(t.key, t.label),
          children: t.key === 'reminders' ? reminderList : eventList(t.key),
        }))}
      />
    </Card>
  );
}
