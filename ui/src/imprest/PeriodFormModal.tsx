// The window in which a period is opened or edited. The form is built afresh at every opening, so
// nothing typed survives a close.

import { Form, Input, Modal, Select, message } from 'antd';
import type { ImprestPeriod } from './imprestStore';
import { useImprestStore } from './imprestStore';
import { useAccountsStore } from '../accounts/accountsStore';
import { useModalSave } from '../kit/useModalSave';
import { JalaliDatePicker } from '../kit/JalaliDatePicker';
import { entryRules } from '../kit/fieldEntry';
import { AmountInput } from '../kit/AmountInput';
import { toPickerDate } from '../kit/pickerDates';
import { todayJalali } from '../kit/dates';
import { periodInputFromForm, type PeriodFormValues } from './periodFigures';
import { submitOnEnter, useEscapeGuard, useFirstFieldFocus } from '../kit/formKeys';

interface Props {
  open: boolean;
  // The period being edited; null opens a new one.
  period: ImprestPeriod | null;
  onClose: () => void;
}

function initialValues(period: ImprestPeriod | null): PeriodFormValues {
  if (!period) return { start_date: toPickerDate(todayJalali()), opening_amount: 0 };
  return {
    title: period.title,
    holder_name: period.holder_name ?? '',
    account_id: period.account_id ?? undefined,
    start_date: toPickerDate(period.start_date),
    opening_amount: period.opening_amount,
    notes: period.notes ?? '',
  };
}

function PeriodForm({ period, onClose }: Omit<Props, 'open'>) {
  const [form] = Form.useForm<PeriodFormValues>();
  const { saving, submit } = useModalSave(form);
  const { fields, afterOpenChange } = useFirstFieldFocus();
  const escape = useEscapeGuard(fields, true, onClose);
  const accounts = useAccountsStore((s) => s.accounts);
  const addPeriod = useImprestStore((s) => s.addPeriod);
  const updatePeriod = useImprestStore((s) => s.updatePeriod);

  const save = () =>
    submit(async (values) => {
      const input = periodInputFromForm(values, period);
      if (!input) throw new Error('تاریخ شروع الزامی است');
      if (period) {
        await updatePeriod(period.id, input);
        message.success('دوره تنخواه ویرایش شد');
      } else {
        await addPeriod(input);
        message.success('دوره تنخواه ایجاد شد');
      }
      onClose();
    });

  return (
    <Modal
      open
      title={period ? 'ویرایش دوره تنخواه' : 'ایجاد دوره تنخواه'}
      width={640}
      okText="ذخیره"
      cancelText="انصراف"
      confirmLoading={saving}
      onOk={save}
      onCancel={escape.onCancel}
      destroyOnHidden
      afterOpenChange={afterOpenChange}
      modalRender={(dialog) => <div ref={fields}>{dialog}</div>}
    >
      {escape.holder}
      <Form form={form} layout="vertical" initialValues={initialValues(period)} name="imprest-period" onKeyDownCapture={submitOnEnter(save)}>
        <Form.Item name="title" label="عنوان دوره" rules={[{ required: true, message: 'عنوان الزامی است' }]}>
          <Input placeholder="مثلاً تنخواه دفتر مرکزی – مهرماه" />
        </Form.Item>
        <Form.Item name="holder_name" label="تنخواه‌گردان">
          <Input placeholder="نام تنخواه‌گردان" />
        </Form.Item>
        <Form.Item name="account_id" label="صندوق/بانک منبع">
          <Select
            allowClear
            showSearch
            optionFilterProp="label"
            placeholder="حساب"
            options={accounts.map((a) => ({ value: a.id, label: a.name }))}
          />
        </Form.Item>
        <Form.Item name="start_date" label="تاریخ شروع" rules={entryRules(true)}>
          <JalaliDatePicker />
        </Form.Item>
        <Form.Item name="opening_amount" label="مانده اولیه" rules={entryRules()}>
          <AmountInput min={0} step={1000} />
        </Form.Item>
        <Form.Item name="notes" label="یادداشت">
          <Input.TextArea rows={2} />
        </Form.Item>
      </Form>
    </Modal>
  );
}

export function PeriodFormModal({ open, period, onClose }: Props) {
  return open ? <PeriodForm period={period} onClose={onClose} /> : null;
}
