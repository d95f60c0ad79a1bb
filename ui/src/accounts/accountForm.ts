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

// A bank account's own fields, as typed.
type BankField = 'bank_name' | 'account_number' | 'card_number' | 'iban' | 'branch_name';
const bankFieldsOf = (values: AccountFormValues): Pick<FinancialAccountInput, BankField> => ({
  bank_name: values.bank_name,
  account_number: values.account_number,
  card_number: values.card_number,
  iban: values.iban,
  branch_name: values.branch_name,
});

export function accountRecordOf(values: AccountFormValues, { trimName }: { trimName: boolean }): FinancialAccountInput {
  const name = values.name ?? '';
  return {
    name: trimName ? name.trim() : name,
    account_type: values.account_type,
    initial_balance: wholeAmount(values.initial_balance),
    ...(values.account_type !== 'cash' ? bankFieldsOf(values) : {}),
    color: values.color,
    is_default: values.is_default ?? false,
    notes: values.notes,
  } satisfies FinancialAccountInput;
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
