// The organisation panel: the organisation's name, phone, address and images for printed headers,
// the behaviour of manual payments and of expense attachments, and the currency of amounts. Every
// change is saved at once, one key at a time; text fields save when they lose focus.

import { Alert, Col, Divider, Input, Row, Select, Space, Switch, Typography } from 'antd';
import type { SettingKey } from '../contract/commands';
import { OpenAttachmentsFolderButton } from '../attachments/OpenAttachmentsFolderButton';
import { CURRENCY_PRECISIONS, CURRENCY_PRESETS, type CurrencyPreset } from './currency';
import { SettingsCard } from './SettingsCard';
import { SettingsImagePicker } from './SettingsImagePicker';
import { saveAndTell, savedOnLeave } from './saveFeedback';
import { settingsStore, useSettingsStore } from './settingsStore';

const ORGANISATION_SAVED = 'اطلاعات مجموعه ذخیره شد';

// Saves one key (and the active organisation profile for an organisation key), then says how it went.
function saveField(key: SettingKey, value: string, done?: string) {
  return saveAndTell(() => settingsStore.getState().saveField(key, value), done);
}

// A text field's handlers that save `key` when the field is left changed.
const savesOnLeave = (key: SettingKey, done?: string) =>
  savedOnLeave((value) => settingsStore.getState().saveField(key, value), done);

const fieldLabel = (text: string) => (
  <Typography.Text style={{ display: 'block', marginBottom: 4 }}>{text}</Typography.Text>
);

function OrganizationFields() {
  const sellerName = useSettingsStore((s) => s.sellerName);
  const sellerPhone = useSettingsStore((s) => s.sellerPhone);
  const address = useSettingsStore((s) => s.sellerAddressDetail || s.sellerAddress);
  const { setField } = settingsStore.getState();
  return (
    <Row gutter={[12, 12]}>
      <Col xs={24} md={12}>
        {fieldLabel('نام شخص حقیقی / حقوقی')}
        <Input placeholder="نام فروشگاه یا فروشنده" value={sellerName} data-settings-field="seller_name"
          onChange={(e) => setField('sellerName', e.target.value)} {...savesOnLeave('seller_name', ORGANISATION_SAVED)} />
      </Col>
      <Col xs={24} md={12}>
        {fieldLabel('شماره تلفن / نمابر')}
        <Input placeholder="مثال: 021-12345678" value={sellerPhone} data-settings-field="seller_phone" dir="ltr"
          onChange={(e) => setField('sellerPhone', e.target.value)} {...savesOnLeave('seller_phone', ORGANISATION_SAVED)} />
      </Col>
      <Col span={24}>
        {fieldLabel('نشانی')}
        <Input.TextArea rows={2} value={address} data-settings-field="seller_address_detail"
          onChange={(e) => setField('sellerAddressDetail', e.target.value)}
          {...savesOnLeave('seller_address_detail', ORGANISATION_SAVED)} />
      </Col>
    </Row>
  );
}

const IMAGES = [
  { label: 'لوگو فروشگاه', key: 'store_logo_path', field: 'storeLogoPath', removed: 'لوگو حذف شد' },
  { label: 'مهر', key: 'store_stamp_path', field: 'storeStampPath', removed: 'مهر حذف شد' },
  { label: 'امضا', key: 'store_signature_path', field: 'storeSignaturePath', removed: 'امضا حذف شد' },
] as const;

function OrganizationImages() {
  const paths = {
    storeLogoPath: useSettingsStore((s) => s.storeLogoPath),
    storeStampPath: useSettingsStore((s) => s.storeStampPath),
    storeSignaturePath: useSettingsStore((s) => s.storeSignaturePath),
  };
  const store = settingsStore.getState();
  return (
    <Row gutter={[12, 12]}>
      {IMAGES.map(({ label, key, field, removed }) => (
        <Col xs={24} md={8} key={key}>
          <SettingsImagePicker
            label={label}
            path={paths[field]}
            removedMessage={removed}
            onPick={store.pickImageFile}
            onChange={(path, done) => {
              store.setField(field, path);
              void saveField(key, path, done);
            }}
          />
        </Col>
      ))}
    </Row>
  );
}

// A switch with its explanation beside it, saving its key as "true" or "false".
function SettingSwitch({ checked, settingKey, onChange, children }: {
  checked: boolean; settingKey: SettingKey; onChange: (on: boolean) => void; children: string;
}) {
  return (
    <Space align="start">
      <Switch checked={checked} data-settings-switch={settingKey} onChange={(on) => {
        onChange(on);
        void saveField(settingKey, on ? 'true' : 'false');
      }} />
      <Typography.Text>{children}</Typography.Text>
    </Space>
  );
}

function CurrencyFields() {
  const preset = useSettingsStore((s) => s.currencyPreset);
  const label = useSettingsStore((s) => s.currencyLabel);
  const precision = useSettingsStore((s) => s.currencyPrecision);
  const store = settingsStore.getState();
  return (
    <Space direction="vertical" style={{ width: '100%' }}>
      <div>
        {fieldLabel('واحد پول')}
        <Select style={{ minWidth: 200 }} value={preset as CurrencyPreset} options={[...CURRENCY_PRESETS]} data-settings-field="currency_preset"
          onChange={(value: CurrencyPreset) => void saveAndTell(() => store.setCurrencyPreset(value), 'واحد پول به‌روزرسانی شد')} />
      </div>
      {preset === 'custom' && (
        <Row gutter={12}>
          <Col xs={24} md={12}>
            {fieldLabel('برچسب واحد')}
            <Input value={label} data-settings-field="currency_label"
              onChange={(e) => store.setField('currencyLabel', e.target.value)} {...savesOnLeave('currency_label')} />
          </Col>
          <Col xs={24} md={12}>
            {fieldLabel('تعداد اعشار')}
            <Select style={{ width: '100%' }} value={precision} options={[...CURRENCY_PRECISIONS]} data-settings-field="currency_precision"
              onChange={(value: 0 | 2) => {
                store.setField('currencyPrecision', value);
                void saveField('currency_precision', String(value));
              }} />
          </Col>
        </Row>
      )}
    </Space>
  );
}

export function OrganizationPanel() {
  const hardDelete = useSettingsStore((s) => s.hardDeleteManualPayments);
  const requireAttachment = useSettingsStore((s) => s.requireExpenseAttachment);
  const store = settingsStore.getState();
  return (
    <div className="invoice-settings-layout" data-settings-panel="organization">
      <SettingsCard title="مجموعه و صادرکننده" description="نام مجموعه، اطلاعات تماس، لوگو، مهر و امضا برای سربرگ گزارش‌ها"
        tag="اطلاعات سربرگ" tagColor="blue">
        <Alert type="info" showIcon style={{ marginBottom: 12 }} message="اطلاعات مجموعه"
          description="این اطلاعات در سربرگ گزارش‌های چاپی و PDF استفاده می‌شود." />
        <OrganizationFields />
        <Divider />
        <OrganizationImages />
      </SettingsCard>

      <SettingsCard title="طرف‌حساب‌ها" description="رفتار حذف پرداخت‌های دستی در کارت حساب" tag="طرف‌حساب" tagColor="purple">
        <Typography.Text strong style={{ display: 'block', marginBottom: 8 }}>حذف پرداخت دستی از کارت حساب طرف‌حساب</Typography.Text>
        <SettingSwitch checked={hardDelete} settingKey="hard_delete_manual_payments" onChange={store.setHardDeleteManualPayments}>
          حذف کامل رکورد به‌جای غیرفعال‌سازی (خاموش = فقط غیرفعال می‌شود و در لیست با وضعیت «لغو شده» باقی می‌ماند)
        </SettingSwitch>
        <Typography.Paragraph type="secondary" style={{ marginTop: 8, marginBottom: 0 }}>
          غیرفعال‌سازی برای مواردی که سابقهٔ حسابرسی مهم است مناسب‌تر است؛ حذف کامل باعث می‌شود لیست تراکنش‌ها شلوغ و گیج‌کننده نشود.
        </Typography.Paragraph>
      </SettingsCard>

      <SettingsCard title="تنخواه و مدارک" description="الزام پیوست مدرک برای هزینه‌ها و محل نگهداری فایل مدارک" tag="تنخواه" tagColor="gold">
        <Typography.Text strong style={{ display: 'block', marginBottom: 8 }}>پیوست مدرک برای ثبت هزینه</Typography.Text>
        <SettingSwitch checked={requireAttachment} settingKey="require_expense_attachment" onChange={store.setRequireExpenseAttachment}>
          ثبت هزینه بدون حداقل یک مدرک (فاکتور فروشنده یا رسید) ممکن نباشد
        </SettingSwitch>
        <Typography.Paragraph type="secondary" style={{ marginTop: 8 }}>
          خاموش = پیوست مدرک اختیاری است و هزینه بدون مدرک هم ثبت می‌شود. در تنخواه‌داری استاندارد، روشن‌کردن این گزینه توصیه می‌شود تا هر هزینه سند مثبته داشته باشد.
        </Typography.Paragraph>
        <Divider />
        <Typography.Text strong style={{ display: 'block', marginBottom: 8 }}>پوشه مدارک</Typography.Text>
        <OpenAttachmentsFolderButton />
        <Typography.Paragraph type="secondary" style={{ marginTop: 8, marginBottom: 0 }}>
          فایل مدارک در پوشه «attachments» کنار فایل دیتابیس کپی می‌شود و در پشتیبان‌گیری (دستی و خودکار) همراه دیتابیس داخل فایل zip فشرده می‌شود؛ با بازیابی همان فایل، مدارک هم برمی‌گردند.
        </Typography.Paragraph>
      </SettingsCard>

      <SettingsCard title="مبالغ و محاسبات" description="واحد پول و تعداد اعشار مبالغ" tag="محاسبات" tagColor="green">
        <CurrencyFields />
      </SettingsCard>
    </div>
  );
}
