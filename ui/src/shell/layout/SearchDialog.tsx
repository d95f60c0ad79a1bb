// The header's search over contacts and expenses.

import { useMemo, useRef, useState } from 'react';
import { Button, Input, List, Modal, Spin, Typography, type InputRef } from 'antd';
import { useNavigate } from 'react-router-dom';
import { useContactsStore, type ContactRow } from '../../contacts/contactsStore';
import { useCashflowStore, type ExpenseRow } from '../../cashflow/cashflowStore';
import { formatJalaliDate } from '../dates';
import { fieldsMatch, searchKey, toPersianDigits } from '../persian';

const LIMIT = 6;

export function matchContacts(contacts: ContactRow[], query: string): ContactRow[] {
  if (!query) return [];
  return contacts.filter((c) => fieldsMatch([c.name, c.phone], query)).slice(0, LIMIT);
}

// Jalali dates are compared as shown; digits of either script match each other.
export function matchExpenses(expenses: ExpenseRow[], query: string): ExpenseRow[] {
  if (!query) return [];
  return expenses
    .filter((e) => fieldsMatch([e.expense_number, e.description, e.supplier_name, e.category_name, formatJalaliDate(e.expense_date)], query))
    .slice(0, LIMIT);
}

export function expenseTitle(e: ExpenseRow): string {
  return `هزینه ${e.expense_number || toPersianDigits(e.id)} — ${e.description || e.category_name || ''}`;
}

export function searchQuery(input: string): string {
  return searchKey(input.trim());
}

export function SearchDialog({ open, loading, onClose }: { open: boolean; loading: boolean; onClose: () => void }) {
  const navigate = useNavigate();
  const contacts = useContactsStore((s) => s.contacts);
  const expenses = useCashflowStore((s) => s.expenses);
  const [input, setInput] = useState('');
  const box = useRef<InputRef>(null);
  const query = searchQuery(input);
  const foundContacts = useMemo(() => matchContacts(contacts, query), [contacts, query]);
  const foundExpenses = useMemo(() => matchExpenses(expenses, query), [expenses, query]);

  const go = (path: string) => {
    onClose();
    navigate(path);
  };

  return (
    <Modal
      open={open}
      title="جستجو"
      width={800}
      footer={null}
      onCancel={onClose}
      destroyOnHidden
      // The dialog takes the focus for itself as it opens; the user means to type at once.
      afterOpenChange={(opened) => opened && box.current?.focus()}
    >
      <Input
        ref={box}
        allowClear
        placeholder="نام طرف‌حساب، شماره هزینه، شرح هزینه..."
        value={input}
        onChange={(e) => setInput(e.target.value)}
      />
      {loading && (
        <div style={{ marginTop: 12 }}>
          <Spin size="small" /> <span>بارگذاری...</span>
        </div>
      )}
      {query && (
        <>
          <Typography.Title level={5} style={{ marginTop: 16 }}>طرف‌حساب‌ها</Typography.Title>
          <List
            size="small"
            dataSource={foundContacts}
            locale={{ emptyText: '—' }}
            renderItem={(c) => (
              <List.Item actions={[<Button key="v" type="link" onClick={() => go(`/contacts/${c.id}/ledger`)}>مشاهده</Button>]}>
                {c.name}
              </List.Item>
            )}
          />
          <Typography.Title level={5} style={{ marginTop: 16 }}>هزینه‌ها</Typography.Title>
          <List
            size="small"
            dataSource={foundExpenses}
            locale={{ emptyText: '—' }}
            renderItem={(e) => (
              <List.Item actions={[<Button key="v" type="link" onClick={() => go('/cashflow')}>مشاهده</Button>]}>
                {expenseTitle(e)}
              </List.Item>
            )}
          />
        </>
      )}
    </Modal>
  );
}
