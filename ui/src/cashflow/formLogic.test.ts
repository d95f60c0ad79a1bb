// @vitest-environment node
import { toPickerDate } from '../kit/pickerDates';
import type { ImprestPeriod } from '../imprest/imprestStore';
import type { Expense } from './cashflowStore';
import { expenseRow, incomeRow } from '../test/rows';
import {
  PAYMENT_METHOD_CHOICES, buildCashflowRecord, expenseOutflow, isValidMobile, paymentMethodChoices, periodChoices, smsText, storedOutflow,
  temporaryOwnerId, type CheckedValues,
} from './formLogic';
import { plain } from '../test/text';

const values: CheckedValues = {
  number: ' EXP-000007 ',
  date: toPickerDate('1403/01/01'),
  amount: 1234.6,
  category_id: 4,
  payment_method: 'cheque',
  payment_status: 'pending',
  financial_account_id: 2,
  receipt_number: '  ',
  party_name: ' علی ',
  party_phone: '021-555',
  description: ' خرید ',
  sms_phone: ' 09121234567 ',
};

test('the record sent: rounded amount, Gregorian date, trimmed texts, the account even for a cheque', () => {
  const { kind, record: r } = buildCashflowRecord(values, { kind: 'expense', isNew: true, smsPhone: '09121234567' });
  expect(kind).toBe('expense');
  expect(r).toEqual({
    expense_number: ' EXP-000007 ', expense_date: '2024-03-20', category_id: 4, amount: 1235, description: 'خرید',
    payment_method: 'cheque', payment_status: 'pending', account_id: 2, reference_number: null, receipt_number: null,
    notes: null, imprest_period_id: null, supplier_name: 'علی', supplier_phone: '09121234567',
  });
  expect(r).not.toHaveProperty('tax_amount');
  expect(r).not.toHaveProperty('total_amount');
});

test('an edit sends back the tax amount and party address it does not show', () => {
  const existing = expenseRow({ id: 7, tax_amount: 900, supplier_address: 'تهران' });
  const expense = buildCashflowRecord(values, { kind: 'expense', isNew: false, existing, smsPhone: '0912' }).record;
  expect(expense).toMatchObject({ tax_amount: 900, supplier_address: 'تهران', supplier_phone: '021-555' });
  // An income row that also carries a supplier's address: the income sent takes none of it.
  const existingIncome = { ...incomeRow({ id: 7, tax_amount: 900, customer_address: 'x' }), supplier_address: 'تهران' };
  const income = buildCashflowRecord(values, { kind: 'income', isNew: false, existing: existingIncome }).record;
  expect(income).toMatchObject({ tax_amount: 900, customer_address: 'x', customer_name: 'علی', income_date: '2024-03-20' });
  expect(income).not.toHaveProperty('supplier_address');
});

test.each([
  ['the amount unchanged: the stored total', 1235, 1500, 1235, 1500],
  ['the amount changed: the same part above it', 1000, 1265, 1235, 1500],
  ['a total no higher than the amount: none sent', 1235, 1235, 1235, undefined],
  ['an old row without a total: none sent', 1235, 0, 1235, undefined],
])('an edit sends back the total above the amount: %s', (_case, storedAmount, storedTotal, amount, total) => {
  for (const kind of ['expense', 'income'] as const) {
    const existing = expenseRow({ id: 7, amount: storedAmount, total_amount: storedTotal });
    const r = buildCashflowRecord({ ...values, description: 'شرح تازه' }, { kind, isNew: false, existing }).record;
    expect(r.amount).toBe(amount);
    expect(r.total_amount).toBe(total);
  }
  expect(buildCashflowRecord(values, { kind: 'expense', isNew: true }).record).not.toHaveProperty('total_amount');
});

test.each([
  ['a paid expense: its amount, rounded', 'expense', 'paid', 'cash', undefined, 1235],
  ['an edit: with the stored part of the total above the amount', 'expense', 'paid', 'card', { amount: 1000, total_amount: 1200 }, 1435],
  ['an expense not yet paid', 'expense', 'pending', 'cash', undefined, 0],
  ['a cancelled expense', 'expense', 'cancelled', 'cash', undefined, 0],
  ['a cheque', 'expense', 'paid', 'cheque', undefined, 0],
  ['a top-up', 'income', 'received', 'cash', undefined, 0],
] as const)('what saving takes out of the account: %s', (_case, kind, payment_status, payment_method, stored, out) => {
  const existing = stored && expenseRow({ id: 7, ...stored });
  expect(expenseOutflow(kind, { amount: 1234.6, payment_status, payment_method }, existing)).toBe(out);
});

test('what a stored expense took out: its total from its account, when it was paid other than by cheque', () => {
  const stored = (extra: Partial<Expense>) =>
    expenseRow({ id: 7, amount: 1000, total_amount: 1200, account_id: 3, payment_status: 'paid', payment_method: 'cash', ...extra });
  expect(storedOutflow('expense', stored({}))).toEqual({ accountId: 3, amount: 1200 });
  expect(storedOutflow('expense', stored({ total_amount: 0 }))).toEqual({ accountId: 3, amount: 1000 });
  expect(storedOutflow('expense', stored({ payment_status: 'pending' }))).toBeUndefined();
  expect(storedOutflow('expense', stored({ payment_method: 'cheque' }))).toBeUndefined();
  expect(storedOutflow('income', stored({}))).toBeUndefined();
  expect(storedOutflow('expense', undefined)).toBeUndefined();
});

test.each([
  ['09121234567', true],
  ['9121234567', true],
  ['+98 912 123 4567', true],
  ['0912-123-4567', true],
  ['۰۹۱۲۱۲۳۴۵۶۷', false],
  ['0812123456', false],
  ['091212345678', false],
])('mobile %s valid: %s', (phone, ok) => {
  expect(isValidMobile(phone)).toBe(ok);
});

test('temporary owner ids are negative and differ within one millisecond', () => {
  expect(temporaryOwnerId(1_700_000_000_000, () => 0)).toBe(-1_700_000_000_000_000);
  expect(temporaryOwnerId(1_700_000_000_000, () => 0.9999)).toBe(-1_700_000_000_000_999);
  expect(Number.isSafeInteger(temporaryOwnerId())).toBe(true);
});

test('the SMS text replaces name, number and amount, and nothing else', () => {
  const text = smsText('{name} {invoice_number} {amount} {phone} {name}', '  ', 'EXP-1', 150000, { currencyLabel: 'تومان', precision: 0 });
  expect(plain(text)).toBe('دریافتکننده EXP-1 ۱۵۰٬۰۰۰ تومان {phone} دریافتکننده');
  expect(smsText('', 'علی', null, 5, { currencyLabel: '' })).toBe('سلام علی عزیز، مبلغ ۵ به حساب شما پرداخت شد.');
});

test('period choices: open ones, the record own settled one, labels', () => {
  const p = (id: number, status: string) => ({ id, title: `P${id}`, status }) as ImprestPeriod;
  const periods = [p(1, 'open'), p(2, 'settled'), p(3, 'open')];
  expect(periodChoices(periods, null, 3).map((o) => plain(o.label))).toEqual(['P1', 'P3 — پیشفرض']);
  expect(periodChoices(periods, 2, 1).map((o) => plain(o.label))).toEqual(['P1 — پیشفرض', 'P2 (تسویهشده)', 'P3']);
});

test('the method choices add a record\'s own method that is none of them, under its label', () => {
  expect(paymentMethodChoices('card')).toBe(PAYMENT_METHOD_CHOICES);
  expect(paymentMethodChoices(undefined)).toBe(PAYMENT_METHOD_CHOICES);
  expect(paymentMethodChoices('credit').at(-1)).toEqual({ value: 'credit', label: 'اعتباری' });
});
