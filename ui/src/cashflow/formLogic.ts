// The expense and income form's rules that need no window: the record it sends, what it takes out
// of its account, the SMS text, the period choices and the temporary owner id of attachments added
// before the record exists.

import { toIsoDate } from '../kit/dates';
import { fromPickerDate, type PickerDate } from '../kit/pickerDates';
import {
  EXPENSE_STATUS_LABELS, INCOME_STATUS_LABELS, formatMoney, paymentMethodCode, paymentMethodLabel, wholeAmount, type MoneyOptions,
} from '../kit/persian';
import type { EarlierOutflow } from '../accounts/OverdraftWarning';
import type { CashflowKind, CashflowRecord, ExpenseInput, IncomeInput } from './cashflowStore';
import type { ImprestPeriod } from '../imprest/imprestStore';

export interface FormValues {
  number?: string;
  date?: PickerDate | null;
  amount?: number | null;
  category_id?: number | null;
  payment_method?: string;
  payment_status?: string;
  financial_account_id?: number | null;
  receipt_number?: string;
  imprest_period_id?: number | null;
  send_expense_sms?: boolean;
  sms_phone?: string;
  party_name?: string;
  party_phone?: string;
  description?: string;
  reference_number?: string;
  notes?: string;
}

export const PAYMENT_METHOD_CHOICES = [
  { value: 'cash', label: 'نقد' },
  { value: 'card', label: 'کارت' },
  { value: 'transfer', label: 'حواله / واریز' },
  { value: 'cheque', label: 'چک' },
  { value: 'other', label: 'سایر' },
];

// The method choices of a record's form: the usual ones, and the record's own method when it is
// none of them (a contact payment's "credit"), under its label, so that the field never shows a code.
export function paymentMethodChoices(method: string | undefined): { value: string; label: string }[] {
  if (!method || PAYMENT_METHOD_CHOICES.some((c) => c.value === method)) return PAYMENT_METHOD_CHOICES;
  return [...PAYMENT_METHOD_CHOICES, { value: method, label: paymentMethodLabel(method) }];
}

const choicesOf = (labels: ReadonlyArray<readonly [string, string]>) => labels.map(([value, label]) => ({ value, label }));

// The statuses of each kind, with the labels the lists show.
export const STATUS_CHOICES: Record<CashflowKind, { value: string; label: string }[]> = {
  expense: choicesOf(EXPENSE_STATUS_LABELS),
  income: choicesOf(INCOME_STATUS_LABELS),
};

export const DEFAULT_SMS_TEMPLATE = 'سلام {name} عزیز، مبلغ {amount} به حساب شما پرداخت شد.';

const trimmed = (v: unknown) => {
  const t = v === null || v === undefined ? '' : String(v).trim();
  return t === '' ? null : t;
};

// A mobile number counts by its ASCII digits alone: an optional 98 or 0, then 9 and nine digits.
export const isValidMobile = (value: string) => /^(98|0)?9\d{9}$/.test(value.replace(/\D/g, ''));

// Negative, below every real id, and unlike any other window's: milliseconds times a thousand
// plus a random 0–999, so two windows opened in the same millisecond do not share an owner.
export const temporaryOwnerId = (now: number = Date.now(), random: () => number = Math.random) =>
  -(now * 1000 + Math.floor(random() * 1000));

export interface RecordContext {
  kind: CashflowKind;
  isNew: boolean;
  // The stored record of an edit: the fields the form does not show are sent back as they are.
  existing?: CashflowRecord;
  // The SMS number typed in this opening, if any.
  smsPhone?: string | null;
}

// What the form sends for a new or changed record, with the kind it is of.
export type CashflowInput = { kind: 'expense'; record: ExpenseInput } | { kind: 'income'; record: IncomeInput };

// The form's values once it has checked them: a category is chosen.
export type CheckedValues = FormValues & { category_id: number };

// The fields an expense and an income share, under the same names in both inputs: a field renamed
// in either input fails here.
type SharedField =
  | 'category_id' | 'amount' | 'description' | 'payment_method' | 'payment_status' | 'account_id' | 'reference_number'
  | 'receipt_number' | 'notes' | 'imprest_period_id';
type SharedFields = Pick<ExpenseInput, SharedField> & Pick<IncomeInput, SharedField>;

function sharedFields(values: CheckedValues, income: boolean): SharedFields {
  return {
    category_id: values.category_id,
    amount: Math.round(Number(values.amount ?? 0)),
    description: trimmed(values.description),
    payment_method: values.payment_method ?? 'cash',
    payment_status: values.payment_status ?? (income ? 'received' : 'paid'),
    account_id: values.financial_account_id ?? null,
    reference_number: trimmed(values.reference_number),
    receipt_number: trimmed(values.receipt_number),
    notes: trimmed(values.notes),
    imprest_period_id: values.imprest_period_id ?? null,
  };
}

export function buildCashflowRecord(values: CheckedValues, ctx: RecordContext): CashflowInput {
  const income = ctx.kind === 'income';
  const jalali = fromPickerDate(values.date ?? null);
  const number = values.number ?? '';
  const date = jalali ? toIsoDate(jalali) : '';
  const shared = sharedFields(values, income);
  const smsPhone = trimmed(ctx.smsPhone);
  const name = trimmed(values.party_name);
  const phone = ctx.isNew && !income && smsPhone ? smsPhone : trimmed(values.party_phone);
  // An edit replaces the whole record: send back the tax amount, the party address and the part of
  // the total above the amount, which the form does not show, or the edit would clear them (a record
  // written by another program or over the LAN may carry a total above its amount; without it the
  // back end stores the amount as the total and moves the ledger entry). An unchanged amount sends
  // the stored total as it is; a changed one carries the same part above it.
  const existing = !ctx.isNew ? ctx.existing : undefined;
  if (income) {
    const kept = existing && {
      ...keptOnEdit(existing, shared.amount),
      customer_address: ('customer_address' in existing ? existing.customer_address : null) ?? null,
    } satisfies Partial<IncomeInput>;
    const record = {
      income_number: number, income_date: date, ...shared, customer_name: name, customer_phone: phone, ...kept,
    } satisfies IncomeInput;
    return { kind: 'income', record };
  }
  const kept = existing && {
    ...keptOnEdit(existing, shared.amount),
    supplier_address: ('supplier_address' in existing ? existing.supplier_address : null) ?? null,
  } satisfies Partial<ExpenseInput>;
  const record = {
    expense_number: number, expense_date: date, ...shared, supplier_name: name, supplier_phone: phone, ...kept,
  } satisfies ExpenseInput;
  return { kind: 'expense', record };
}

// The part of a stored record's total above its amount, 0 when there is none.
function totalAbove(existing: CashflowRecord): number {
  const above = Number(existing.total_amount ?? 0) - Number(existing.amount ?? 0);
  return Number.isFinite(above) && above > 0 ? above : 0;
}

// The fields an edit sends back as stored, under the same names in both inputs.
type KeptField = 'tax_amount' | 'total_amount';
type KeptFields = Pick<ExpenseInput, KeptField> & Pick<IncomeInput, KeptField>;

// The stored tax amount, and the stored part of the total above the amount carried onto `amount`
// (no total when there is none above it).
function keptOnEdit(existing: CashflowRecord, amount: number): KeptFields {
  const stored = Number(existing.tax_amount ?? 0);
  const tax = Number.isFinite(stored) ? stored : 0;
  const above = totalAbove(existing);
  return above > 0 ? { tax_amount: tax, total_amount: amount + above } : { tax_amount: tax };
}

// Whether the book takes an expense's money out of its account: once it is paid (a status other
// than pending or cancelled), unless it is paid by cheque.
const paysOut = (status: unknown, method: unknown) =>
  status !== 'pending' && status !== 'cancelled' && paymentMethodCode(method ?? 'cash') !== 'cheque';

// What saving the form takes out of its account: the total of a paid expense (for an edit, the
// amount with the stored part of the total above it, as the record is sent); nothing for a top-up
// or an expense not yet paid or paid by cheque.
export function expenseOutflow(kind: CashflowKind, values: Pick<FormValues, 'amount' | 'payment_method' | 'payment_status'>, existing?: CashflowRecord): number {
  if (kind !== 'expense' || !paysOut(values.payment_status ?? 'paid', values.payment_method)) return 0;
  return wholeAmount(values.amount) + (existing ? totalAbove(existing) : 0);
}

// What a stored expense took out of its account when it was last saved; the edit gives it back
// before its new total goes out.
export function storedOutflow(kind: CashflowKind, existing?: CashflowRecord): EarlierOutflow | undefined {
  if (kind !== 'expense' || !existing || !paysOut(existing.payment_status, existing.payment_method)) return undefined;
  return { accountId: existing.account_id, amount: Math.max(Number(existing.total_amount ?? 0), Number(existing.amount ?? 0)) };
}

export function smsText(template: string | null | undefined, partyName: unknown, number: unknown, amount: number, money: MoneyOptions): string {
  const name = trimmed(partyName) ?? 'دریافت‌کننده';
  return (template || DEFAULT_SMS_TEMPLATE)
    .split('{name}').join(name)
    .split('{invoice_number}').join(number === null || number === undefined ? '' : String(number))
    .split('{amount}').join(formatMoney(amount, money));
}

// The open periods plus, when editing, the record's own period whatever its state; store order.
export function periodChoices(periods: ImprestPeriod[], ownPeriodId: number | null | undefined, defaultPeriodId: number | null | undefined) {
  return periods
    .filter((p) => p.status === 'open' || (ownPeriodId !== null && ownPeriodId !== undefined && p.id === ownPeriodId))
    .map((p) => ({
      value: p.id,
      label: `${p.title}${p.status === 'settled' ? ' (تسویه‌شده)' : ''}${p.id === defaultPeriodId ? ' — پیش‌فرض' : ''}`,
    }));
}

// On a PC in client mode the server serves no period: the record's own, if any, is the one choice,
// so that an edit keeps it.
export const serverPeriodChoice = (ownPeriodId: number | null | undefined) =>
  ownPeriodId === null || ownPeriodId === undefined ? [] : [{ value: ownPeriodId, label: 'دوره‌ی ثبت‌شده روی رایانه سرور' }];

export function defaultPeriodOf(periods: ImprestPeriod[], defaultPeriodId: number | null | undefined): number | undefined {
  const p = periods.find((x) => x.id === defaultPeriodId);
  return p && p.status === 'open' ? p.id : undefined;
}

export function manualDebtDescription(number: unknown, description: unknown): string {
  const d = trimmed(description);
  return `هزینه ${number ?? ''}${d ? ` — ${d}` : ''}`;
}
