// The new-account and edit-account dialogs. Both forms are filled afresh on every opening.

import { Col, Collapse, ColorPicker, Form, Input, Modal, Row, Select, Switch, message } from 'antd';
import { AmountInput } from '../kit/AmountInput';
import { entryRules } from '../kit/fieldEntry';
import { useModalSave } from '../kit/useModalSave';
import { useAccountsStore, type FinancialAccount } from './accountsStore';
import {
  ACCOUNT_TYPE_OPTIONS,
  DEFAULT_ACCOUNT_COLOR,
  accountRecordOf,
  colorText,
  formValuesOf,
  type AccountFormValues,
} from './accountForm';
import { submitOnEnter, useEscapeGuard, useFirstFieldFocus } from '../kit/formKeys';

const NAME_REQUIRED = [{ required: true, whitespace: true, message: 'نام حساب الزامی است' }];
const OPTIONAL = 'اختیاری';
const NEW_ACCOUNT_VALUES: AccountFormValues = { account_type: 'bank', is_default: false, color: DEFAULT_ACCOUNT_COLOR };

interface NewProps {
  open: boolean;
  currencyLabel: string;
  onClose: () => void;
}

export function NewAccountModal({ open, currencyLabel, onClose }: NewProps) {
  const [form] = Form.useForm<AccountFormValues>();
  const { saving, submit: save } = useModalSave(form);
  const { fields, afterOpenChange } = useFirstFieldFocus(open);
  const escape = useEscapeGuard(fields, open, onClose);
  const type = Form.useWatch('account_type', form);
  const isBank = type !== 'cash';

  const submit = () =>
    save(
      async (values) => {
        await useAccountsStore.getState().addAccount(accountRecordOf(values, { trimName: true }));
        message.success('حساب جدید ایجاد شد');
        onClose();
      },
      { incomplete: 'لطفاً فیلدهای الزامی را تکمیل کنید', failure: 'خطا در ایجاد حساب' },
    );

  return (
    <Modal
      title="ایجاد حساب جدید"
      open={open}
      width={520}
      onCancel={escape.onCancel}
      onOk={submit}
      okText="ایجاد حساب"
      okButtonProps={{ loading: saving }}
      cancelButtonProps={{ style: { display: 'none' } }}
      destroyOnHidden
      afterOpenChange={afterOpenChange}
      modalRender={(dialog) => <div ref={fields}>{dialog}</div>}
    >
      {escape.holder}
      <Form form={form} layout="vertical" preserve={false} initialValues={NEW_ACCOUNT_VALUES} onKeyDownCapture={submitOnEnter(submit)}>
        <Row gutter={12}>
          <Col span={12}>
            <Form.Item name="account_type" label="نوع حساب" rules={[{ required: true }]}>
              <Select options={ACCOUNT_TYPE_OPTIONS} />
            </Form.Item>
          </Col>
          <Col span={12}>
            <Form.Item name="name" label="نام حساب" rules={NAME_REQUIRED}>
              <Input placeholder={isBank ? 'مثلاً بانک ملت — جاری' : 'مثلاً صندوق فروشگاه'} />
            </Form.Item>
          </Col>
          <Col span={12}>
            <Form.Item name="initial_balance" label={`موجودی اولیه (${currencyLabel})`} rules={entryRules()}>
              <AmountInput min={0} placeholder="۰" />
            </Form.Item>
          </Col>
          <Col span={12}>
            <Form.Item name="color" label="رنگ نمایش" getValueFromEvent={colorText}>
              <ColorPicker />
            </Form.Item>
          </Col>
        </Row>
        <Form.Item name="is_default" label="حساب پیش‌فرض" valuePropName="checked">
          <Switch />
        </Form.Item>
        {isBank && (
          <>
            <Row gutter={12}>
              <Col span={12}>
                <Form.Item name="bank_name" label="نام بانک">
                  <Input placeholder={OPTIONAL} />
                </Form.Item>
              </Col>
              <Col span={12}>
                <Form.Item name="branch_name" label="نام شعبه">
                  <Input placeholder={OPTIONAL} />
                </Form.Item>
              </Col>
            </Row>
            <Row gutter={12}>
              <Col span={8}>
                <Form.Item name="account_number" label="شماره حساب">
                  <Input placeholder={OPTIONAL} />
                </Form.Item>
              </Col>
              <Col span={8}>
                <Form.Item name="card_number" label="شماره کارت">
                  <Input placeholder={OPTIONAL} />
                </Form.Item>
              </Col>
              <Col span={8}>
                <Form.Item name="iban" label="شماره شبا">
                  <Input placeholder="IR..." dir="ltr" />
                </Form.Item>
              </Col>
            </Row>
          </>
        )}
        <Collapse
          size="small"
          items={[
            {
              key: 'notes',
              label: 'یادداشت (اختیاری)',
              forceRender: true,
              children: (
                <Form.Item name="notes" style={{ marginBottom: 0 }}>
                  <Input.TextArea rows={2} placeholder={OPTIONAL} />
                </Form.Item>
              ),
            },
          ]}
        />
      </Form>
    </Modal>
  );
}

interface EditProps {
  account: FinancialAccount | null;
  onClose: () => void;
}

export function EditAccountModal({ account, onClose }: EditProps) {
  const [form] = Form.useForm<AccountFormValues>();
  const { saving, submit: save } = useModalSave(form);
  const type = Form.useWatch('account_type', form);

  const submit = async () => {
    if (!account) return;
    await save(
      async (values) => {
        await useAccountsStore.getState().updateAccount(account.id, accountRecordOf(values, { trimName: false }));
        message.success('حساب به‌روزرسانی شد');
        onClose();
      },
      { failure: 'خطا در ذخیره حساب' },
    );
  };

  return (
    <Modal
      title="ویرایش حساب"
      open={account !== null}
      width={520}
      onCancel={onClose}
      onOk={submit}
      okText="ذخیره"
      cancelText="انصراف"
      okButtonProps={{ loading: saving }}
      destroyOnHidden
    >
      {account && (
        <Form form={form} layout="vertical" preserve={false} initialValues={formValuesOf(account)} onKeyDownCapture={submitOnEnter(submit)}>
          <AccountFormFields isBank={type !== 'cash'} />
        </Form>
      )}
    </Modal>
  );
}

export function AccountFormFields({ isBank }: { isBank: boolean }) {
  return (
    <>
      <Form.Item name="name" label="نام حساب" rules={NAME_REQUIRED}>
        <Input placeholder="مثلاً بانک ملت — جاری" />
      </Form.Item>
      <Form.Item name="account_type" label="نوع" rules={[{ required: true }]}>
        <Select options={ACCOUNT_TYPE_OPTIONS} />
      </Form.Item>
      <Form.Item name="initial_balance" label="موجودی اولیه (تغییر باعث تعدیل موجودی می‌شود)" rules={entryRules()}>
        <AmountInput allowNegative />
      </Form.Item>
      {isBank && (
        <>
          <Form.Item name="bank_name" label="نام بانک">
            <Input />
          </Form.Item>
          <Form.Item name="account_number" label="شماره حساب">
            <Input />
          </Form.Item>
          <Form.Item name="card_number" label="شماره کارت">
            <Input />
          </Form.Item>
          <Form.Item name="iban" label="شماره شبا">
            <Input placeholder="IR..." dir="ltr" />
          </Form.Item>
          <Form.Item name="branch_name" label="نام شعبه">
            <Input />
          </Form.Item>
        </>
      )}
      <Form.Item name="color" label="رنگ نمایش" getValueFromEvent={colorText}>
        <ColorPicker style={{ width: 80, height: 36 }} />
      </Form.Item>
      <Form.Item name="is_default" label="حساب پیش‌فرض" valuePropName="checked">
        <Switch />
      </Form.Item>
      <Form.Item name="notes" label="یادداشت">
        <Input.TextArea rows={2} placeholder="اختیاری" />
      </Form.Item>
    </>
  );
}
