// The account selector of the forms: the active accounts of the accounts store, the default one
// marked, searchable by its label. It reads the accounts when the store holds none, and, when
// asked to, fills an empty value with the default account (asking once per emptying).

import { useEffect, useRef, type CSSProperties } from 'react';
import { Select } from 'antd';
import { useAccountsStore, type FinancialAccount } from './accountsStore';

export const accountOptionLabel = (account: Pick<FinancialAccount, 'name' | 'is_default'>) =>
  account.is_default ? `${account.name} (پیش‌فرض)` : account.name;

export interface AccountSelectProps {
  value?: number | null;
  onChange?: (id: number | null) => void;
  placeholder?: string;
  allowClear?: boolean;
  required?: boolean;
  preselectDefault?: boolean;
  disabled?: boolean;
  style?: CSSProperties;
  id?: string;
}

const isEmpty = (value: unknown) => value === null || value === undefined;

export function AccountSelect({
  value,
  onChange,
  placeholder = 'انتخاب حساب',
  allowClear = false,
  required = false,
  preselectDefault = false,
  style,
  ...rest
}: AccountSelectProps) {
  const accounts = useAccountsStore((s) => s.accounts);
  const asked = useRef(false);
  const mounted = useRef(true);
  const current = useRef(value);
  current.current = value;
  const report = useRef(onChange);
  report.current = onChange;

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  useEffect(() => {
    if (useAccountsStore.getState().accounts.length === 0) {
      useAccountsStore.getState().loadAccounts().catch(() => {
        // the selector then stays empty; the store keeps the text
      });
    }
  }, []);

  useEffect(() => {
    if (!isEmpty(value)) {
      asked.current = false;
      return;
    }
    if (!preselectDefault || asked.current) return;
    asked.current = true;
    useAccountsStore
      .getState()
      .getDefaultAccountId()
      .then((id) => {
        // A value picked meanwhile is the user's choice and stays.
        if (mounted.current && isEmpty(current.current) && id !== null && id !== undefined) report.current?.(id);
      })
      .catch(() => {
        // no default: the field stays empty
      });
  }, [value, preselectDefault]);

  return (
    <Select<number>
      {...rest}
      value={isEmpty(value) ? undefined : (value as number)}
      onChange={(id) => onChange?.(isEmpty(id) ? null : id)}
      options={accounts.map((a) => ({ value: a.id, label: accountOptionLabel(a) }))}
      showSearch
      optionFilterProp="label"
      placeholder={placeholder}
      allowClear={allowClear && !required}
      style={{ width: '100%', ...style }}
    />
  );
}
