// The account record that the account forms send: whole amounts, and no bank fields for a cash box.

import { wholeAmount } from '../kit/persian';
import type { FinancialAccount, FinancialAccountInput } from './accountsStore';

export const ACCOUNT_TYPE_OPTIONS = [
  { value: 'bank', label: 'حساب بانکی' },
  { value: 'cash', label: 'صندوق / نقد' },
];

export const DEFAULT_ACCOUNT_COLOR = '#3b82f6';

export interface AccountFormValues {
  name?: string;
  account_type?: string;
  initial_balance?: number | string | null;
  bank_name?: string;
  account_number?: string;
  card_number?: string;
  iban?: string;
  branch_name?: string;
  color?: string;
  is_default?: boolean;
  notes?: string;
}

const BANK_FIELDS = ['bank_name', 'account_number', 'card_number', 'iban', 'branch_name'] as const;

export function accountRecordOf(values: AccountFormValues, { trimName }: { trimName: boolean }): FinancialAccountInput {
  const name = values.name ?? '';
  const record: FinancialAccountInput = {
    name: trimName ? name.trim() : name,
    account_type: values.account_type,
    initial_balance: wholeAmount(values.initial_balance),
  };
  if (values.account_type !== 'cash') {
    for (const key of BANK_FIELDS) record[key] = values[key];
  }
  record.color = values.color;
  record.is_default = values.is_default ?? false;
  record.notes = values.notes;
  return record;
}

// The edit form filled from a stored account: missing texts as empty fields.
export function formValuesOf(account: FinancialAccount): AccountFormValues {
  return {
    name: account.name,
    account_type: account.account_type,
    initial_balance: account.initial_balance,
    bank_name: account.bank_name ?? '',
    account_number: account.account_number ?? '',
    card_number: account.card_number ?? '',
    iban: account.iban ?? '',
    branch_name: account.branch_name ?? '',
    color: account.color ?? DEFAULT_ACCOUNT_COLOR,
    is_default: account.is_default,
    notes: account.notes ?? '',
  };
}

// What the colour picker reports, as the colour text we store.
export function colorText(value: unknown): string | undefined {
  if (typeof value === 'string') return value;
  if (value && typeof (value as { toHexString?: unknown }).toHexString === 'function') {
    return (value as { toHexString: () => string }).toHexString();
  }
  return undefined;
}
