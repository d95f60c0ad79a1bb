// The transfer dialog: from one account to another, a whole amount, a Jalali date (today when it
// opens) and an optional description.

import { Form, Input, Modal, Select, message } from 'antd';
import dayjs, { type Dayjs } from 'dayjs';
import { AmountInput } from '../kit/AmountInput';
import { useModalSave } from '../kit/useModalSave';
import { toIsoDate } from '../kit/dates';
import { fromPickerDate } from '../kit/pickerDates';
import { wholeAmount } from '../kit/persian';
import { useAccountsStore, type FinancialAccount } from './accountsStore';
import { JalaliDateField } from './JalaliDateField';
import { entryRules } from '../kit/fieldEntry';
import { submitOnEnter } from '../kit/formKeys';

interface TransferValues {
  source_account_id?: number;
  destination_account_id?: number;
  amount?: number;
  transfer_date?: Dayjs | null;
  description?: string;
}

// The stored form of the picked day: its Jalali text read back as a Gregorian date.
export const transferDateOf = (value: unknown) => toIsoDate(fromPickerDate(value) ?? '');

interface Props {
  open: boolean;
  accounts: FinancialAccount[];
  currencyLabel: string;
  onClose: () => void;
}

export function TransferModal({ open, accounts, currencyLabel, onClose }: Props) {
  const [form] = Form.useForm<TransferValues>();
  const { saving, checkedValues, run } = useModalSave(form);
  const source = Form.useWatch('source_account_id', form);
  const destination = Form.useWatch('destination_account_id', form);

  const optionsWithout = (id: number | undefined) =>
    accounts.filter((a) => a.id !== id).map((a) => ({ value: a.id, label: a.name }));

  // Picking in one field the account chosen in the other empties the other.
  const onValuesChange = (changed: Partial<TransferValues>) => {
    const values = form.getFieldsValue();
    if ('source_account_id' in changed && changed.source_account_id === values.destination_account_id) {
      form.setFieldValue('destination_account_id', undefined);
    }
    if ('destination_account_id' in changed && changed.destination_account_id === values.source_account_id) {
      form.setFieldValue('source_account_id', undefined);
    }
  };

  const submit = async () => {
    const values = await checkedValues();
    if (!values) return;
    const transferDate = transferDateOf(values.transfer_date);
    if (!transferDate) {
      message.error('تاریخ انتقال الزامی است');
      return;
    }
    await run(async () => {
      await useAccountsStore.getState().transfer({
        source_account_id: values.source_account_id!,
        destination_account_id: values.destination_account_id!,
        amount: wholeAmount(values.amount),
        transfer_date: transferDate,
        description: values.description,
      });
      message.success('انتقال با موفقیت ثبت شد');
      form.resetFields();
      onClose();
    }, 'خطا در انتقال');
  };

  return (
    <Modal
      title="انتقال بین حساب‌ها"
      open={open}
      width={480}
      onCancel={onClose}
      onOk={submit}
      okText="ثبت انتقال"
      cancelText="انصراف"
      okButtonProps={{ loading: saving }}
      destroyOnHidden
    >
      {open && (
        <Form
          form={form}
          layout="vertical"
          preserve={false}
          initialValues={{ transfer_date: dayjs() }}
          onValuesChange={onValuesChange}
          onKeyDownCapture={submitOnEnter(submit)}
        >
          <Form.Item name="source_account_id" label="از حساب" rules={[{ required: true, message: 'حساب مبدأ را انتخاب کنید' }]}>
            <Select placeholder="انتخاب حساب مبدأ" options={optionsWithout(destination)} />
          </Form.Item>
          <Form.Item name="destination_account_id" label="به حساب" rules={[{ required: true, message: 'حساب مقصد را انتخاب کنید' }]}>
            <Select placeholder="انتخاب حساب مقصد" options={optionsWithout(source)} />
          </Form.Item>
          <Form.Item name="amount" label={`مبلغ (${currencyLabel})`} rules={entryRules('مبلغ الزامی است')}>
            <AmountInput min={1} />
          </Form.Item>
          <Form.Item name="transfer_date" label="تاریخ" rules={entryRules('تاریخ الزامی است')}>
            <JalaliDateField />
          </Form.Item>
          <Form.Item name="description" label="شرح">
            <Input placeholder="اختیاری" />
          </Form.Item>
        </Form>
      )}
    </Modal>
  );
}
