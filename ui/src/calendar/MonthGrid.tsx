// The month as a grid of days, Saturday first: each day with its number, the count of its entries,
// a dot per kind, its sales and purchases, and the first reminder's and first event's titles.

import { Badge } from 'antd';
import { formatMoney, toPersianDigits } from '../kit/persian';
import type { MoneyFormat } from '../kit/persian';
import { cellTitle, dayDots, dayTopBorderColor, dayTrade, type DayCell } from './calendarMonth';

const WEEKDAY_LETTERS = ['ش', 'ی', 'د', 'س', 'چ', 'پ', 'ج'];

const grid = { display: 'grid', gridTemplateColumns: 'repeat(7, minmax(0, 1fr))', gap: 4 } as const;

// The weeks share the height the grid is given, each at least this high: six weeks then fit a
// window of 1280 by 720 (a day shows its number, its dots and a line of its entries; the side
// panel lists them all), and a taller window gives every day more room.
const DAY_MIN_HEIGHT = 72;

interface MonthGridProps {
  leading: number;
  days: DayCell[];
  chosenDate: string;
  dark: boolean;
  money: MoneyFormat;
  onChoose: (cell: DayCell) => void;
}

function cellLook(cell: DayCell, chosen: boolean, dark: boolean) {
  if (chosen) return { border: '2px solid #1677ff', background: dark ? '#0d2137' : '#d6e8ff' };
  if (cell.isToday) return { border: '1.5px solid #1677ff', background: dark ? '#111b26' : '#e6f4ff' };
  return {
    border: `1px solid ${dark ? '#303030' : '#f0f0f0'}`,
    borderTop: `3px solid ${dayTopBorderColor(cell)}`,
    background: dark ? '#1f1f1f' : '#fff',
  };
}

function DayCellView({ cell, chosen, dark, money, onChoose }: { cell: DayCell; chosen: boolean; dark: boolean; money: MoneyFormat; onChoose: (cell: DayCell) => void }) {
  const count = cell.reminders.length + cell.events.length;
  const { sales, purchases } = dayTrade(cell.events);
  const bare = { ...money, currencyLabel: '' };
  const firstReminder = cell.reminders[0];
  const firstEvent = cell.events[0];
  return (
    <div
      role="button"
      tabIndex={0}
      data-day={cell.date}
      data-today={cell.isToday || undefined}
      data-chosen={chosen || undefined}
      onClick={() => onChoose(cell)}
      onKeyDown={(e) => {
        if (e.key === 'Enter' || e.key === ' ') onChoose(cell);
      }}
      style={{
        minHeight: 0, borderRadius: 8, padding: 6, cursor: 'pointer', overflow: 'hidden',
        display: 'flex', flexDirection: 'column', gap: 2, fontSize: 11, ...cellLook(cell, chosen, dark),
      }}
    >
      <div style={{ display: 'flex', justifyContent: 'space-between', alignItems: 'center' }}>
        <span
          data-day-number
          style={{ fontSize: 14, fontWeight: cell.isToday ? 700 : 500, color: cell.isToday ? '#1677ff' : undefined }}
        >
          {toPersianDigits(cell.day)}
        </span>
        {count > 0 && <Badge data-day-count count={toPersianDigits(count)} size="small" color="#1677ff" />}
      </div>
      {count > 0 && (
        <div style={{ display: 'flex', gap: 3, flexWrap: 'wrap' }}>
          {dayDots(cell).map((color, i) => (
            <span key={i} data-dot={color} style={{ width: 6, height: 6, borderRadius: '50%', background: color }} />
          ))}
        </div>
      )}
      {sales > 0 && <span data-day-sales>فروش: {formatMoney(sales, bare)}</span>}
      {purchases > 0 && <span data-day-purchases>خرید: {formatMoney(purchases, bare)}</span>}
      {firstReminder && (
        <span data-day-reminder style={{ color: firstReminder.color || '#1677ff', whiteSpace: 'nowrap', overflow: 'hidden', textOverflow: 'ellipsis' }}>
          {firstReminder.title}
        </span>
      )}
      {firstEvent && (
        <span data-day-event style={{ color: firstEvent.color || '#52c41a', whiteSpace: 'nowrap', overflow: 'hidden' }}>
          {cellTitle(firstEvent.title)}
        </span>
      )}
    </div>
  );
}

export function MonthGrid({ leading, days, chosenDate, dark, money, onChoose }: MonthGridProps) {
  return (
    <div data-month-grid style={{ flex: 1, minHeight: 0, display: 'flex', flexDirection: 'column' }}>
      <div style={{ ...grid, marginBottom: 6 }}>
        {WEEKDAY_LETTERS.map((letter, i) => (
          <div key={letter} data-weekday style={{ textAlign: 'center', fontWeight: 600, color: i === 6 ? '#ff4d4f' : '#8c8c8c' }}>
            {letter}
          </div>
        ))}
      </div>
      <div style={{ ...grid, flex: 1, gridAutoRows: `minmax(${DAY_MIN_HEIGHT}px, 1fr)` }}>
        {Array.from({ length: leading }, (_, i) => (
          <div key={`empty-${i}`} data-empty-cell />
        ))}
        {days.map((cell) => (
          <DayCellView key={cell.date} cell={cell} chosen={cell.date === chosenDate} dark={dark} money={money} onChoose={onChoose} />
        ))}
      </div>
    </div>
  );
}
