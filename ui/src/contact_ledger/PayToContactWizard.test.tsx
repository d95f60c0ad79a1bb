import { useState } from 'react';
import { fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { message } from 'antd';
import dayjs from 'dayjs';
import { PayToContactWizard } from './PayToContactWizard';
import { paymentFromWizard, type WizardValues } from './wizardPayment';
import { useAccountsStore } from '../accounts/accountsStore';
import { todayJalali } from '../kit/dates';
import { pickerDateFromJalali } from '../kit/pickerDates';
import { fakeBridge } from '../test/fakeBridge';
import { plain } from '../test/text';

const format = { currencyLabel: 'تومان', precision: 0 as const };
const account = (id: number, name: string, is_default: boolean) => ({
  id, name, is_default, account_type: 'cash', initial_balance: 0, balance: 0, bank_name: null, account_number: null,
  card_number: null, iban: null, branch_name: null, color: null, is_active: true, notes: null, created_at: '',
});

beforeEach(() => {
  useAccountsStore.setState({ accounts: [] });
  fakeBridge({
    get_financial_accounts: () => [account(1, 'بانک', false), account(3, 'صندوق', true)],
    get_accounts_summary: () => [0, 2],
    get_default_financial_account_id: () => 3,
  });
});

// The wizard as a screen opens it: a button opens it, closing hides it.
function Opener({ onSubmit, netBalance }: { onSubmit: (v: WizardValues) => Promise<void>; netBalance: number }) {
  const [open, setOpen] = useState(false);
  return (
    <>
      <button onClick={() => setOpen(true)}>open</button>
      <PayToContactWizard open={open} contactName="شرکت آلفا" netBalance={netBalance} moneyFormat={format} onClose={() => setOpen(false)} onSubmit={onSubmit} />
    </>
  );
}

const shownModal = () => document.querySelector<HTMLElement>('.ant-modal-wrap:not([style*="display: none"]) .ant-modal');
const dialog = () => shownModal()!;
const press = (text: string) => fireEvent.click(within(dialog()).getByRole('button', { name: new RegExp(text) }));
const stepOf = () => dialog().querySelector('[data-payment-wizard]')!.getAttribute('data-step');
const field = (label: string) => within(dialog()).getByLabelText(new RegExp(label));

async function choose(label: string, option: string) {
  fireEvent.mouseDown(within(dialog()).getByLabelText(label));
  const item = await waitFor(() => {
    const found = [...document.querySelectorAll('.ant-select-item-option')].find((o) => o.textContent === option);
    if (!found) throw new Error(`no option ${option}`);
    return found;
  });
  fireEvent.click(item);
}

async function openWizard() {
  fireEvent.click(screen.getByRole('button', { name: 'open' }));
  await waitFor(() => expect(shownModal()).not.toBeNull());
  // The default account arrives from the back end.
  await waitFor(() => expect(dialog().textContent).toContain('صندوق (پیش‌فرض)'));
}

test('four steps: each asks for its own fields, a card payment its bank, the review shows what is sent', async () => {
  const submit = vi.fn(async (_values: WizardValues) => {});
  render(<Opener onSubmit={submit} netBalance={-900} />);
  await openWizard();
  expect(plain(dialog().querySelector('[data-wizard-balance]')!.textContent)).toContain('۹۰۰ تومان · شما به طرفحساب بدهکارید');

  press('مرحله بعد');
  expect(await screen.findByText('لطفاً مبلغ را وارد کنید')).toBeInTheDocument();
  expect(stepOf()).toBe('1');

  fireEvent.change(field('مبلغ'), { target: { value: '600000' } });
  fireEvent.blur(field('مبلغ'));
  press('مرحله بعد');
  await waitFor(() => expect(stepOf()).toBe('2'));
  await choose('روش', 'کارت به کارت');
  press('مرحله بعد');
  await waitFor(() => expect(stepOf()).toBe('3'));
  // The hint says what the step holds to: for this method the bank is required, not recommended.
  expect(plain(dialog().textContent)).toContain(plain('اطلاعات تکمیلی اختیاری است؛ برای این روش، نام بانک الزامی است.'));
  expect(plain(dialog().textContent)).not.toContain('توصیه');

  press('مرحله بعد');
  expect(await screen.findByText('نام بانک را وارد کنید')).toBeInTheDocument();
  expect(stepOf()).toBe('3');
  fireEvent.change(field('بانک'), { target: { value: '  ملت ' } });
  fireEvent.change(field('توضیحات'), { target: { value: '   ' } });
  press('مرحله بعد');
  await waitFor(() => expect(stepOf()).toBe('4'));

  const review = [...dialog().querySelectorAll('[data-wizard-review] tr')].map((tr) => plain(tr.textContent));
  expect(review).toEqual([
    'طرفحسابشرکت آلفا', 'مبلغ۶۰۰٬۰۰۰ تومان', `تاریخ${todayJalali()}`, 'روشکارت به کارت', 'حساب پرداختصندوق', 'بانک  ملت ',
  ]);

  // A click on an earlier step goes back to it, and the values stay.
  fireEvent.click(within(dialog()).getByText('مبلغ و تاریخ'));
  await waitFor(() => expect(stepOf()).toBe('1'));
  expect((field('مبلغ') as HTMLInputElement).value).toBe('۶۰۰٬۰۰۰');
  for (let step = 2; step <= 4; step += 1) {
    press('مرحله بعد');
    await waitFor(() => expect(stepOf()).toBe(String(step)));
  }

  press('ثبت پرداخت');
  await waitFor(() => expect(shownModal()).toBeNull());
  expect(submit).toHaveBeenCalledTimes(1);
  const payment = paymentFromWizard(submit.mock.calls[0][0]);
  expect(payment).toEqual({
    payment_date: dayjs().format('YYYY-MM-DD'), payment_amount: 600000, payment_method: 'card', account_id: 3,
    reference_number: null, bank_name: 'ملت', description: null,
  });
}, 120_000);

test('an amount typed but refused shows its own error alone; an empty one the warning too', async () => {
  render(<Opener onSubmit={vi.fn(async () => {})} netBalance={0} />);
  await openWizard();
  // The warning is asked for as the check fails, before the field's error is drawn.
  const warning = vi.spyOn(message, 'warning');
  const warned = () => warning.mock.calls.map(([text]) => plain(String(text))).join(' ');
  fireEvent.change(field('مبلغ'), { target: { value: '12.7' } });
  press('مرحله بعد');
  expect(await screen.findByText('مبلغ باید عدد صحیح باشد')).toBeInTheDocument();
  expect(stepOf()).toBe('1');
  expect(warned()).not.toContain('فیلدهای الزامی');

  fireEvent.change(field('مبلغ'), { target: { value: '' } });
  press('مرحله بعد');
  expect(await screen.findByText('لطفاً مبلغ را وارد کنید')).toBeInTheDocument();
  await waitFor(() => expect(warned()).toContain(plain('لطفاً فیلدهای الزامی این مرحله را تکمیل کنید')));
  expect(stepOf()).toBe('1');
  warning.mockRestore();
}, 120_000);

test('a refused payment keeps the wizard on its last step with the text; opened again it starts afresh', async () => {
  const submit = vi.fn(async (_values: WizardValues) => {
    throw 'هیچ حساب فعالی تعریف نشده است';
  });
  render(<Opener onSubmit={submit} netBalance={0} />);
  await openWizard();
  expect(plain(dialog().querySelector('[data-wizard-balance]')!.textContent)).toContain('۰ تومان · حساب تسویه است');
  fireEvent.change(field('مبلغ'), { target: { value: '250' } });
  for (let step = 2; step <= 4; step += 1) {
    press('مرحله بعد');
    await waitFor(() => expect(stepOf()).toBe(String(step)));
  }
  press('ثبت پرداخت');
  expect(await screen.findByText('هیچ حساب فعالی تعریف نشده است')).toBeInTheDocument();
  expect(stepOf()).toBe('4');

  press('انصراف');
  await waitFor(() => expect(shownModal()).toBeNull());
  await openWizard();
  expect(stepOf()).toBe('1');
  expect((field('مبلغ') as HTMLInputElement).value).toBe('');
  expect((field('تاریخ') as HTMLInputElement).value).toBe(todayJalali());
});

test('a payment beyond the cash box warns at the account and in the review, and is still sent', async () => {
  // The store still holds the balance of before a payment made elsewhere; the book's is read anew.
  useAccountsStore.setState({ accounts: [{ ...account(3, 'صندوق', true), balance: 900_000 }] });
  fakeBridge({
    get_financial_accounts: () => [{ ...account(1, 'بانک', false), balance: 5_000_000 }, { ...account(3, 'صندوق', true), balance: 400_000 }],
    get_accounts_summary: () => [5_400_000, 2],
    get_default_financial_account_id: () => 3,
  });
  const submit = vi.fn(async (_values: WizardValues) => {});
  render(<Opener onSubmit={submit} netBalance={0} />);
  await openWizard();
  const warning = () => dialog().querySelector('[data-overdraft-warning]');
  fireEvent.change(field('مبلغ'), { target: { value: '600000' } });
  press('مرحله بعد');
  await waitFor(() => expect(stepOf()).toBe('2'));
  await waitFor(() => expect(warning()).not.toBeNull());
  expect(plain(warning()!.textContent)).toBe(plain('با این پرداخت موجودی «صندوق» منفی می‌شودموجودی فعلی: ۴۰۰٬۰۰۰ تومان — پس از پرداخت: \u200e\u2212۲۰۰٬۰۰۰ تومان'));

  // From the bank there is enough.
  await choose('حساب پرداخت', 'بانک');
  await waitFor(() => expect(warning()).toBeNull());
  await choose('حساب پرداخت', 'صندوق (پیش‌فرض)');
  for (let step = 3; step <= 4; step += 1) {
    press('مرحله بعد');
    await waitFor(() => expect(stepOf()).toBe(String(step)));
  }
  await waitFor(() => expect(warning()).not.toBeNull());
  press('ثبت پرداخت');
  await waitFor(() => expect(shownModal()).toBeNull());
  expect(paymentFromWizard(submit.mock.calls[0][0])).toMatchObject({ payment_amount: 600000, account_id: 3 });
}, 120_000);

test.each([
  ['a whole amount and texts with blanks', { payment_amount: 1234, payment_method: 'transfer', financial_account_id: 1, reference_number: ' 77 ', bank_name: 'ملی', description: ' اجاره ' },
    { payment_amount: 1234, payment_method: 'transfer', account_id: 1, reference_number: '77', bank_name: 'ملی', description: 'اجاره' }],
  ['a fraction rounded, no method, no account', { payment_amount: 1234.6, payment_method: null, financial_account_id: null },
    { payment_amount: 1235, payment_method: 'cash', account_id: null, reference_number: null, bank_name: null, description: null }],
])('the payment of %s', (_, values, expected) => {
  const date = pickerDateFromJalali(1403, 1, 6);
  expect(paymentFromWizard({ ...values, payment_date: date })).toEqual({ payment_date: '2024-03-25', ...expected });
  expect(paymentFromWizard({ ...values, payment_date: null }).payment_date).toBe('');
});
