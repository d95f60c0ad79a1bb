// The CRM screen's contact list: a search box, the filter, and one entry per shown contact with its
// phone, debt and credit. A click selects a contact, a double click opens its ledger. Only the
// entries in view are drawn (each entry is one fixed height, the rest of the list is blank space
// of the same height), so a book of thousands of contacts opens the screen as fast as a small one;
// the selected entry is scrolled into view whenever the selection changes.

import { forwardRef, useEffect, useLayoutEffect, useRef, useState } from 'react';
import { Card, Empty, Input, Select, Typography, type InputRef } from 'antd';
import { SearchOutlined } from '@ant-design/icons';
import { formatMoney, normalizePhone, type MoneyFormat } from '../kit/persian';
import type { ContactRow } from '../contacts/contactsStore';
import { CONTACT_FILTERS, debtAndCredit, type ContactBalances, type ContactFilter } from './crmFigures';

interface Props {
  contacts: readonly ContactRow[];
  balances: ContactBalances;
  selectedId: number | null;
  search: string;
  filter: ContactFilter;
  money: MoneyFormat;
  dark: boolean;
  onSearch: (text: string) => void;
  onFilter: (filter: ContactFilter) => void;
  onSelect: (id: number) => void;
  onOpenLedger: (id: number) => void;
}

function Amount({ label, value, color, money }: { label: string; value: number; color: string; money: MoneyFormat }) {
  return (
    <span style={{ fontSize: 12 }}>
      {label}{' '}
      {value > 0 ? (
        <span style={{ color }}>{formatMoney(value, { currencyLabel: '', precision: money.precision })}</span>
      ) : (
        <Typography.Text type="secondary">—</Typography.Text>
      )}
    </span>
  );
}

// Each entry's height and the gap below it: one step of the list.
const ENTRY_HEIGHT = 58;
const ENTRY_GAP = 4;
const STEP = ENTRY_HEIGHT + ENTRY_GAP;
// Entries drawn beyond either edge of the view, and the view assumed before it is laid out.
const OVERSCAN = 6;
const UNMEASURED_VIEW = 30 * STEP;

// The range of entries the list draws for its scroll position and height.
export function entriesInView(count: number, scrollTop: number, viewHeight: number): { first: number; last: number } {
  const height = viewHeight > 0 ? viewHeight : UNMEASURED_VIEW;
  const first = Math.max(0, Math.floor(scrollTop / STEP) - OVERSCAN);
  const last = Math.min(count, Math.ceil((scrollTop + height) / STEP) + OVERSCAN);
  return { first, last };
}

// The scroll position that brings the entry at `index` into view, or null when it is in view.
export function scrollToShow(index: number, scrollTop: number, viewHeight: number): number | null {
  const top = index * STEP;
  if (top < scrollTop) return top;
  if (viewHeight > 0 && top + ENTRY_HEIGHT > scrollTop + viewHeight) return top + ENTRY_HEIGHT - viewHeight;
  return null;
}

export const CrmSidebar = forwardRef<InputRef, Props>(function CrmSidebar(
  { contacts, balances, selectedId, search, filter, money, dark, onSearch, onFilter, onSelect, onOpenLedger },
  searchRef,
) {
  const view = useRef<HTMLDivElement>(null);
  const [scrollTop, setScrollTop] = useState(0);
  const [viewHeight, setViewHeight] = useState(0);

  useLayoutEffect(() => {
    const element = view.current;
    if (!element) return undefined;
    const measure = () => setViewHeight(element.clientHeight);
    measure();
    if (typeof ResizeObserver === 'undefined') return undefined;
    const observer = new ResizeObserver(measure);
    observer.observe(element);
    return () => observer.disconnect();
  }, []);

  // A new search or filter shows its list from the top.
  useEffect(() => {
    if (view.current) view.current.scrollTop = 0;
    setScrollTop(0);
  }, [search, filter]);

  useEffect(() => {
    const element = view.current;
    if (selectedId === null || !element) return;
    const index = contacts.findIndex((c) => c.id === selectedId);
    const next = index < 0 ? null : scrollToShow(index, element.scrollTop, element.clientHeight);
    if (next !== null) {
      element.scrollTop = next;
      setScrollTop(next);
    }
    // Only a change of the selection moves the list; scrolling by hand leaves it where it is.
  }, [selectedId]);

  const { first, last } = entriesInView(contacts.length, scrollTop, viewHeight);
  return (
    <Card
      title="مخاطبین"
      size="small"
      data-crm-sidebar
      style={{ height: '100%', display: 'flex', flexDirection: 'column' }}
      styles={{ body: { flex: 1, minHeight: 0, display: 'flex', flexDirection: 'column', gap: 8, padding: 8 } }}
    >
      <Input
        ref={searchRef}
        allowClear
        placeholder="جستجو..."
        prefix={<SearchOutlined />}
        value={search}
        onChange={(e) => onSearch(e.target.value)}
        data-crm-search
      />
      <Select value={filter} onChange={onFilter} options={CONTACT_FILTERS.map((f) => ({ value: f.value, label: f.label }))} />
      <div
        ref={view}
        style={{ flex: 1, minHeight: 0, overflowY: 'auto' }}
        role="listbox"
        aria-label="مخاطبین"
        onScroll={(e) => setScrollTop(e.currentTarget.scrollTop)}
      >
        {contacts.length === 0 ? (
          <Empty image={Empty.PRESENTED_IMAGE_SIMPLE} description="مخاطبی یافت نشد" />
        ) : (
          <div style={{ position: 'relative', height: contacts.length * STEP }}>
            {contacts.slice(first, last).map((c, i) => {
              const { debt, credit } = debtAndCredit(balances, c.id);
              const selected = c.id === selectedId;
              return (
                <div
                  key={c.id}
                  role="option"
                  aria-selected={selected}
                  data-contact-entry={c.id}
                  onClick={() => onSelect(c.id)}
                  onDoubleClick={() => onOpenLedger(c.id)}
                  style={{
                    position: 'absolute', top: (first + i) * STEP, insetInline: 0, height: ENTRY_HEIGHT,
                    boxSizing: 'border-box', overflow: 'hidden',
                    padding: '6px 8px', borderRadius: 6, cursor: 'pointer',
                    border: selected ? '1px solid #1677ff' : '1px solid transparent',
                    background: selected ? (dark ? '#111d2c' : '#e6f4ff') : undefined,
                  }}
                >
                  <div style={{ display: 'flex', justifyContent: 'space-between', gap: 8 }}>
                    <strong style={{ overflow: 'hidden', textOverflow: 'ellipsis', whiteSpace: 'nowrap' }} title={c.name}>
                      {c.name}
                    </strong>
                    <span dir="ltr" style={{ fontSize: 12, flex: 'none' }}>{c.phone_fax ? normalizePhone(c.phone_fax) : '-'}</span>
                  </div>
                  <div style={{ display: 'flex', gap: 12 }}>
                    <Amount label="بدهی:" value={debt} color="#cf1322" money={money} />
                    <Amount label="طلب:" value={credit} color="#fa8c16" money={money} />
                  </div>
                </div>
              );
            })}
          </div>
        )}
      </div>
    </Card>
  );
});
