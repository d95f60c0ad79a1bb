// What the payment wizard collects and how a screen turns it into the payment it sends. The wizard
// shows no allocation: the back end decides where the money goes.

import type { Dayjs } from 'dayjs';
import { toIsoDate } from '../kit/dates';
import { fromPickerDate } from '../kit/pickerDates';
import { wholeAmount } from '../kit/persian';
import type { ManualPaymentInput } from '../contract/commands';

export interface WizardValues {
  payment_amount?: number | null;
  payment_date?: Dayjs | null;
  payment_method?: string | null;
  financial_account_id?: number | null;
  reference_number?: string | null;
  bank_name?: string | null;
  description?: string | null;
}

// The methods a payment to a contact is made with; no cheque and no credit here.
export const WIZARD_METHODS: ReadonlyArray<{ value: string; label: string }> = [
  { value: 'cash', label: 'نقد' },
  { value: 'card', label: 'کارت به کارت' },
  { value: 'transfer', label: 'واریز بانکی' },
  { value: 'other', label: 'سایر' },
];

// A card or bank transfer names its bank.
export const needsBank = (method: unknown) => method === 'card' || method === 'transfer';

const trimmedOrNull = (text: unknown) => {
  const t = typeof text === 'string' ? text.trim() : '';
  return t === '' ? null : t;
};

export function paymentFromWizard(values: WizardValues): ManualPaymentInput {
  return {
    payment_date: toIsoDate(fromPickerDate(values.payment_date) ?? ''),
    payment_amount: wholeAmount(values.payment_amount),
    payment_method: values.payment_method || 'cash',
    account_id: values.financial_account_id ?? null,
    reference_number: trimmedOrNull(values.reference_number),
    bank_name: trimmedOrNull(values.bank_name),
    description: trimmedOrNull(values.description),
  };
}
