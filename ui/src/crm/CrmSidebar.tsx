// The CRM screen's contact list: a search box, the filter, and one entry per shown contact with its
// phone, debt and credit. A click selects a contact, a double click opens its ledger.

import { forwardRef } from 'react';
import { Card, Empty, Input, Select, Typography, type InputRef } from 'antd';
import { SearchOutlined } from '@ant-design/icons';
import { formatMoney, normalizePhone, type MoneyFormat } from '../shell/persian';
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

export const CrmSidebar = forwardRef<InputRef, Props>(function CrmSidebar(
  { contacts, balances, selectedId, search, filter, money, dark, onSearch, onFilter, onSelect, onOpenLedger },
  searchRef,
) {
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
      <div style={{ flex: 1, minHeight: 0, overflowY: 'auto' }} role="listbox" aria-label="مخاطبین">
        {contacts.length === 0 ? (
          <Empty image={Empty.PRESENTED_IMAGE_SIMPLE} description="مخاطبی یافت نشد" />
        ) : (
          contacts.map((c) => {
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
                  padding: '6px 8px', marginBottom: 4, borderRadius: 6, cursor: 'pointer',
                  border: selected ? '1px solid #1677ff' : '1px solid transparent',
                  background: selected ? (dark ? '#111d2c' : '#e6f4ff') : undefined,
                }}
              >
                <div style={{ display: 'flex', justifyContent: 'space-between', gap: 8 }}>
                  <strong>{c.name}</strong>
                  <span dir="ltr" style={{ fontSize: 12 }}>{c.phone_fax ? normalizePhone(c.phone_fax) : '-'}</span>
                </div>
                <div style={{ display: 'flex', gap: 12 }}>
                  <Amount label="بدهی:" value={debt} color="#cf1322" money={money} />
                  <Amount label="طلب:" value={credit} color="#fa8c16" money={money} />
                </div>
              </div>
            );
          })
        )}
      </div>
    </Card>
  );
});
