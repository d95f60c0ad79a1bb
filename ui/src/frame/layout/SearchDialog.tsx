// The header's search over contacts and expenses. The contacts are matched in the page; the book
// is asked for the first expenses that match once typing pauses.

import { useEffect, useMemo, useRef, useState } from 'react';
import { Button, Input, List, Modal, Spin, Typography, type InputRef } from 'antd';
import { useNavigate } from 'react-router-dom';
import { useContactsStore, type ContactRow } from '../../contacts/contactsStore';
import { useCashflowStore, type ExpenseRow } from '../../cashflow/cashflowStore';
import { fieldsMatch, searchKey, toPersianDigits } from '../../kit/persian';

const LIMIT = 6;

// How long typing must pause before the expenses are asked for.
export const EXPENSE_SEARCH_PAUSE_MS = 200;

export function matchContacts(contacts: ContactRow[], query: string): ContactRow[] {
  if (!query) return [];
  return contacts.filter((c) => fieldsMatch([c.name, c.phone_fax], query)).slice(0, LIMIT);
}

// The first expenses matching the typed text (their day as a Jalali date too), asked for once
// typing pauses; an answer to a text typed over since is dropped.
function useFoundExpenses(text: string): ExpenseRow[] {
  const [found, setFound] = useState<ExpenseRow[]>([]);
  const latest = useRef(0);
  useEffect(() => {
    const mine = ++latest.current;
    if (!text) {
      setFound([]);
      return undefined;
    }
    const timer = setTimeout(() => {
      useCashflowStore
        .getState()
        .searchExpenses(text, LIMIT)
        .then((rows) => {
          if (mine === latest.current) setFound(rows);
        })
        .catch((error) => {
          if (mine === latest.current) setFound([]);
          console.error('The expense search failed:', error);
        });
    }, EXPENSE_SEARCH_PAUSE_MS);
    return () => clearTimeout(timer);
  }, [text]);
  return found;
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
  const [input, setInput] = useState('');
  const box = useRef<InputRef>(null);
  const query = searchQuery(input);
  const foundContacts = useMemo(() => matchContacts(contacts, query), [contacts, query]);
  const foundExpenses = useFoundExpenses(query ? input.trim() : '');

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
