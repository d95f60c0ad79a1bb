// The four totals above the grid: what the month holds to receive and to pay, and its sales and
// purchases; each card's eye opens the list of the events it adds up.

import { Popover, Typography } from 'antd';
import { EyeOutlined } from '@ant-design/icons';
import { formatJalaliDate } from '../kit/dates';
import { formatMoney, type MoneyFormat } from '../kit/persian';
import type { FinancialEvent } from './calendarStore';
import { commitmentEvents, sumAmounts, typeLook, type CommitmentKey } from './calendarMonth';

const CARDS: ReadonlyArray<{ key: CommitmentKey; label: string; color: string; title: string; light: string; dark: string }> = [
  { key: 'receive', label: 'تعهد دریافت:', color: '#52c41a', title: 'جزئیات تعهد دریافت', light: '#f0fdf4', dark: '#1a2e1a' },
  { key: 'pay', label: 'تعهد پرداخت:', color: '#ef4444', title: 'جزئیات تعهد پرداخت', light: '#fef2f2', dark: '#2e1a1a' },
  { key: 'sales', label: 'فروش ماه:', color: '#1677ff', title: 'جزئیات فروش ماه', light: '#eff6ff', dark: '#1a1a2e' },
  { key: 'purchases', label: 'خرید ماه:', color: '#722ed1', title: 'جزئیات خرید ماه', light: '#f5f3ff', dark: '#221a2e' },
];

function EventList({ events, color, money }: { events: FinancialEvent[]; color: string; money: MoneyFormat }) {
  if (!events.length) return <Typography.Text type="secondary">موردی یافت نشد</Typography.Text>;
  return (
    <div style={{ maxHeight: 350, overflowY: 'auto', width: 300 }}>
      {events.map((e) => (
        <div key={e.id} data-summary-item style={{ display: 'flex', alignItems: 'center', gap: 8, padding: '6px 0' }}>
          <span style={{ width: 8, height: 8, borderRadius: '50%', flex: 'none', background: e.color || typeLook(e.event_type).color }} />
          <div style={{ flex: 1, minWidth: 0 }}>
            <div>{e.title}</div>
            <Typography.Text type="secondary" style={{ fontSize: 12 }}>
              {formatJalaliDate(e.event_date)}
              {e.contact_name ? ` • ${e.contact_name}` : ''}
            </Typography.Text>
          </div>
          <span style={{ color, whiteSpace: 'nowrap' }}>{formatMoney(e.amount ?? 0, money)}</span>
        </div>
      ))}
    </div>
  );
}

export function SummaryCards({ events, dark, money }: { events: FinancialEvent[]; dark: boolean; money: MoneyFormat }) {
  return (
    <div style={{ display: 'flex', flexWrap: 'wrap', gap: 10 }}>
      {CARDS.map((card) => {
        const counted = commitmentEvents(card.key, events);
        return (
          <div
            key={card.key}
            data-summary-card={card.key}
            style={{
              display: 'flex', alignItems: 'center', gap: 8, padding: '8px 14px', borderRadius: 10,
              background: dark ? card.dark : card.light, border: `1px solid ${card.color}33`,
            }}
          >
            <span>{card.label}</span>
            <strong data-summary-total style={{ color: card.color }}>{formatMoney(sumAmounts(counted), money)}</strong>
            <Popover
              trigger="click"
              title={card.title}
              content={<EventList events={counted} color={card.color} money={money} />}
            >
              <EyeOutlined role="button" aria-label={card.title} style={{ color: card.color, cursor: 'pointer' }} />
            </Popover>
          </div>
        );
      })}
    </div>
  );
}
