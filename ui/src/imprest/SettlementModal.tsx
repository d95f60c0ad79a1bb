// The settlement window of an open period: a day and an amount, proposed as today and the
// period's spent amount.

import { Form, Modal, message } from 'antd';
import type { ImprestPeriod } from './imprestStore';
import { useImprestStore } from './imprestStore';
import { useModalSave } from '../kit/useModalSave';
import { JalaliDatePicker } from '../kit/JalaliDatePicker';
import { entryRules } from '../kit/fieldEntry';
import { AmountInput } from '../kit/AmountInput';
import { toPickerDate } from '../kit/pickerDates';
import { todayJalali } from '../kit/dates';
import { formatMoney, wholeAmount, type MoneyFormat } from '../kit/persian';
import { pickedIsoDate } from './periodFigures';
import { submitOnEnter } from '../kit/formKeys';

interface Props {
  period: ImprestPeriod | null;
  money: MoneyFormat;
  onClose: () => void;
}

interface SettlementValues {
  settled_at?: unknown;
  settlement_amount?: number | null;
}

function SettlementForm({ period, money, onClose }: Props & { period: ImprestPeriod }) {
  const [form] = Form.useForm<SettlementValues>();
  const { saving, submit } = useModalSave(form);
  const settlePeriod = useImprestStore((s) => s.settlePeriod);

  const save = () =>
    submit(async (values) => {
      await settlePeriod(period.id, pickedIsoDate(values.settled_at) ?? '', wholeAmount(values.settlement_amount));
      message.success('دوره تسویه شد');
      onClose();
    });

  return (
    <Modal
      open
      title="تسویه دوره تنخواه"
      okText="ثبت تسویه"
      cancelText="انصراف"
      confirmLoading={saving}
      onOk={save}
      onCancel={onClose}
      destroyOnHidden
    >
      <Form
        form={form}
        layout="vertical"
        name="imprest-settlement"
        onKeyDownCapture={submitOnEnter(save)}
        initialValues={{ settled_at: toPickerDate(todayJalali()), settlement_amount: period.spent_amount }}
      >
        <Form.Item name="settled_at" label="تاریخ تسویه" rules={entryRules(true)}>
          <JalaliDatePicker />
        </Form.Item>
        <Form.Item name="settlement_amount" label="مبلغ تسویه" rules={entryRules()}>
          <AmountInput min={0} step={1000} />
        </Form.Item>
      </Form>
      <div className="imprest-settlement-summary" style={{ background: '#f5f5f5', borderRadius: 6, padding: '8px 12px' }}>
        <div>مصرف‌شده: {formatMoney(period.spent_amount, money)}</div>
        <div>باقی‌مانده: {formatMoney(period.remaining_amount, money)}</div>
      </div>
    </Modal>
  );
}

export function SettlementModal({ period, money, onClose }: Props) {
  return period ? <SettlementForm period={period} money={money} onClose={onClose} /> : null;
}
