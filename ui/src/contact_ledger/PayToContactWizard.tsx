// The payment to a contact in four steps: amount and date, method and account, optional details,
// and a review of what will be sent. All steps share one form, so that going back keeps what was
// typed; the screen that opens the wizard sends the payment and reloads what it shows.

import { useEffect, useState } from 'react';
import {
  Button, Descriptions, Divider, Form, Input, Modal, Select, Space, Steps, Typography, message, type FormInstance,
} from 'antd';
import { CheckCircleOutlined, DollarOutlined, FileTextOutlined, WalletOutlined } from '@ant-design/icons';
import dayjs from 'dayjs';
import { AmountInput } from '../kit/AmountInput';
import { entryRules, leftAFieldEmpty } from '../kit/fieldEntry';
import { submitOnEnter, useFirstFieldFocus } from '../kit/formKeys';
import { errorText } from '../kit/commandClient';
import { formatJalaliDate } from '../kit/dates';
import { fromPickerDate } from '../kit/pickerDates';
import { formatMoney, paymentMethodLabel, wholeAmount, type MoneyFormat } from '../kit/persian';
import { AccountSelect } from '../accounts/AccountSelect';
import { OverdraftWarning } from '../accounts/OverdraftWarning';
import { JalaliDateField } from '../accounts/JalaliDateField';
import { useAccountsStore } from '../accounts/accountsStore';
import { useContactLedgerStore } from './contactLedgerStore';
import { balancePhrase } from './ledgerFigures';
import { WIZARD_METHODS, needsBank, paymentFromWizard, type WizardValues } from './wizardPayment';

export interface PayToContactWizardProps {
  open: boolean;
  contactName?: string | null;
  netBalance?: number | null;
  moneyFormat: MoneyFormat;
  initialAmount?: number | null;
  onClose: () => void;
  // Sends the payment; a failure is shown by the wizard, which then stays open.
  onSubmit: (values: WizardValues) => Promise<void>;
}

const STEP_TITLES = ['مبلغ و تاریخ', 'روش پرداخت', 'جزئیات', 'تأیید نهایی'];
const STEP_ICONS = [<DollarOutlined key="0" />, <WalletOutlined key="1" />, <FileTextOutlined key="2" />, <CheckCircleOutlined key="3" />];

// The fields a step needs before the user may go on.
function requiredOf(step: number, method: unknown): (keyof WizardValues)[] {
  if (step === 0) return ['payment_amount', 'payment_date'];
  if (step === 1) return ['payment_method'];
  if (step === 2) return needsBank(method) ? ['bank_name'] : [];
  return [];
}

const hint = (text: string) => <Typography.Paragraph type="secondary">{text}</Typography.Paragraph>;

// Sends what the wizard collected as a payment to the contact and says so; a failure rejects for
// the wizard to show. Every screen with the wizard submits through this.
export async function payContactFromWizard(contactId: number, values: WizardValues): Promise<void> {
  await useContactLedgerStore.getState().applyContactPaymentOut(contactId, paymentFromWizard(values));
  message.success('پرداخت به طرف‌حساب ثبت شد');
}

// The dialog lives only while it is open, so that every opening starts on the first step with a
// fresh form: today's date, cash, the initial amount and the default account.
export function PayToContactWizard(props: PayToContactWizardProps) {
  return props.open ? <WizardDialog {...props} /> : null;
}

// The warning of an account the payment would overdraw, under the account field. It watches the amount
// and the account itself, so that a key typed in the amount draws this warning again and not the
// whole wizard.
function WatchedOverdraftWarning({ form, money }: { form: FormInstance<WizardValues>; money: MoneyFormat }) {
  const amount = wholeAmount(Form.useWatch('payment_amount', form));
  const accountId = Form.useWatch('financial_account_id', form);
  return <OverdraftWarning accountId={accountId} amount={amount} money={money} />;
}

function WizardDialog({ contactName, netBalance, moneyFormat, initialAmount, onClose, onSubmit }: PayToContactWizardProps) {
  const [form] = Form.useForm<WizardValues>();
  const { fields, afterOpenChange } = useFirstFieldFocus();
  const [step, setStep] = useState(0);
  const [review, setReview] = useState<WizardValues>({});
  const [sending, setSending] = useState(false);
  const method = Form.useWatch('payment_method', form);
  const accounts = useAccountsStore((s) => s.accounts);
  const balance = netBalance ?? 0;

  useEffect(() => {
    form.setFieldsValue({
      payment_date: dayjs(),
      payment_method: 'cash',
      payment_amount: initialAmount && initialAmount > 0 ? initialAmount : undefined,
    });
    let live = true;
    useAccountsStore.getState().getDefaultAccountId().then(
      (id) => {
        if (live && id !== null && id !== undefined) form.setFieldValue('financial_account_id', id);
      },
      () => {
        // no default account: the selector stays as it is
      },
    );
    return () => {
      live = false;
    };
  }, [initialAmount, form]);

  const next = async () => {
    try {
      await form.validateFields(requiredOf(step, form.getFieldValue('payment_method')));
    } catch (failure) {
      if (leftAFieldEmpty(form, failure)) message.warning('لطفاً فیلدهای الزامی این مرحله را تکمیل کنید');
      return;
    }
    const to = step + 1;
    if (to === 3) setReview(form.getFieldsValue(true));
    setStep(to);
  };

  const submit = async () => {
    const values = form.getFieldsValue(true) as WizardValues;
    try {
      await form.validateFields(['payment_amount', 'payment_date', 'payment_method', ...(needsBank(values.payment_method) ? ['bank_name' as const] : [])]);
    } catch (failure) {
      if (leftAFieldEmpty(form, failure)) message.warning('اطلاعات ناقص است');
      return;
    }
    setSending(true);
    try {
      await onSubmit(values);
      onClose();
    } catch (error) {
      message.error(errorText(error, 'خطا در ثبت'));
    } finally {
      setSending(false);
    }
  };

  const money = (value: unknown) => formatMoney(value, moneyFormat);
  const reviewDate = review.payment_date ? formatJalaliDate(fromPickerDate(review.payment_date)) : '';
  const reviewAccount = accounts.find((a) => a.id === review.financial_account_id)?.name;
  const filled = (text: unknown) => typeof text === 'string' && text.trim() !== '';

  return (
    <Modal
      open
      title="پرداخت به طرف‌حساب"
      width={640}
      destroyOnHidden
      onCancel={onClose}
      afterOpenChange={afterOpenChange}
      footer={
        <div style={{ display: 'flex', justifyContent: 'space-between' }}>
          <Button onClick={onClose}>انصراف</Button>
          <Space>
            {step > 0 && <Button onClick={() => setStep(step - 1)}>مرحله قبل</Button>}
            {step < 3 ? (
              <Button type="primary" onClick={next}>مرحله بعد</Button>
            ) : (
              <Button type="primary" loading={sending} onClick={submit}>ثبت پرداخت</Button>
            )}
          </Space>
        </div>
      }
    >
      <div data-payment-wizard data-step={step + 1} ref={fields}>
        <Steps
          size="small"
          current={step}
          onChange={(to) => {
            if (to < step) setStep(to);
          }}
          items={STEP_TITLES.map((title, i) => ({ title, icon: STEP_ICONS[i] }))}
        />
        <Divider />
        <Form form={form} layout="vertical" preserve onKeyDownCapture={submitOnEnter(step < 3 ? next : submit)}>
          <div hidden={step !== 0}>
            {hint('ابتدا بدهی ثبت‌شده به طرف‌حساب تسویه می‌شود؛ اگر بدهی‌ای نباشد، مبلغ به‌عنوان علی‌الحساب (اعتبار) ثبت می‌شود.')}
            {contactName && (
              <Descriptions bordered size="small" column={1} style={{ marginBottom: 12 }} data-wizard-balance>
                <Descriptions.Item label="طرف‌حساب">{contactName}</Descriptions.Item>
                <Descriptions.Item label="مانده حساب">{`${money(Math.abs(balance))} · ${balancePhrase(balance)}`}</Descriptions.Item>
              </Descriptions>
            )}
            {hint('مبلغ پرداختی به طرف‌حساب را وارد کنید.')}
            <Form.Item name="payment_amount" label={`مبلغ (${moneyFormat.currencyLabel || 'تومان'})`} rules={entryRules('لطفاً مبلغ را وارد کنید')}>
              <AmountInput min={1} placeholder="مبلغ" />
            </Form.Item>
            <Form.Item name="payment_date" label="تاریخ" rules={entryRules('لطفاً تاریخ را وارد کنید')}>
              <JalaliDateField placeholder="انتخاب تاریخ" />
            </Form.Item>
          </div>
          <div hidden={step !== 1}>
            {hint('روش پرداخت را انتخاب کنید.')}
            <Form.Item name="payment_method" label="روش" rules={[{ required: true, message: 'لطفاً روش را انتخاب کنید' }]}>
              <Select placeholder="انتخاب روش" options={[...WIZARD_METHODS]} />
            </Form.Item>
            <Form.Item name="financial_account_id" label="حساب پرداخت">
              <AccountSelect preselectDefault />
            </Form.Item>
            {step === 1 && <WatchedOverdraftWarning form={form} money={moneyFormat} />}
          </div>
          <div hidden={step !== 2}>
            {/* The same rule as the bank field's: a card or bank transfer needs its bank to go on. */}
            {hint(`اطلاعات تکمیلی اختیاری است${needsBank(method) ? '؛ برای این روش، نام بانک الزامی است.' : '.'}`)}
            <Form.Item name="reference_number" label="شماره مرجع / پیگیری">
              <Input placeholder="اختیاری" />
            </Form.Item>
            <Form.Item
              name="bank_name"
              label="بانک"
              dependencies={['payment_method']}
              rules={[{ required: needsBank(method), whitespace: true, message: 'نام بانک را وارد کنید' }]}
            >
              <Input placeholder={needsBank(method) ? 'نام بانک' : 'اختیاری'} />
            </Form.Item>
            <Form.Item name="description" label="توضیحات">
              <Input.TextArea rows={3} placeholder="اختیاری" />
            </Form.Item>
          </div>
          {step === 3 && (
            <div>
              {hint('اطلاعات زیر را بررسی کنید و در صورت صحت، ثبت نهایی را بزنید.')}
              <OverdraftWarning accountId={review.financial_account_id} amount={wholeAmount(review.payment_amount)} money={moneyFormat} />
              <Descriptions bordered size="small" column={1} data-wizard-review>
                <Descriptions.Item label="طرف‌حساب">{contactName || '—'}</Descriptions.Item>
                <Descriptions.Item label="مبلغ">{review.payment_amount ? money(review.payment_amount) : '—'}</Descriptions.Item>
                <Descriptions.Item label="تاریخ">{reviewDate || '—'}</Descriptions.Item>
                <Descriptions.Item label="روش">{review.payment_method ? paymentMethodLabel(review.payment_method) : '—'}</Descriptions.Item>
                <Descriptions.Item label="حساب پرداخت">{reviewAccount || '—'}</Descriptions.Item>
                {filled(review.reference_number) && <Descriptions.Item label="شماره مرجع">{review.reference_number}</Descriptions.Item>}
                {filled(review.bank_name) && <Descriptions.Item label="بانک">{review.bank_name}</Descriptions.Item>}
                {filled(review.description) && <Descriptions.Item label="توضیحات">{review.description}</Descriptions.Item>}
              </Descriptions>
            </div>
          )}
        </Form>
      </div>
    </Modal>
  );
}
