// The SMS panel of the settings screen: the gateway's API key and line number, each saved (and said
// so) as it loses focus changed, the connection test, and the text of the expense form's thank-you
// SMS (an application setting). Like the SMS screen's settings tab it gets a stored key back only as
// API_KEY_MASK, which saves back as "keep the stored key".

import { useEffect, useState } from 'react';
import { onServerPcOnly } from '../kit/commandClient';
import { ServerPcOnly } from '../kit/ServerPcOnly';
import { Alert, Button, Divider, Input, Space, Tag, Typography, message } from 'antd';
import { ApiOutlined } from '@ant-design/icons';
import { errorText } from '../kit/commandClient';
import { formatNumber } from '../kit/persian';
import { savedOnLeave } from '../settings/saveFeedback';
import { settingsStore, useSettingsStore } from '../settings/settingsStore';
import { SMS_GATEWAY_DISPLAY_NAME, useSmsStore } from './smsStore';

const SMS_SETTINGS_SAVED = 'تنظیمات پیامک ذخیره شد';
const BLANK_KEY_TEXT = 'کلید API نمی‌تواند فقط فاصله باشد';

const label = (text: string) => <Typography.Text style={{ display: 'block', marginBottom: 4 }}>{text}</Typography.Text>;

// On a PC in client mode the LAN server serves no SMS command: the panel says so and reads nothing.
export function SmsSettingsPanel() {
  return onServerPcOnly('get_sms_settings') ? <ServerPcOnly what="تنظیمات پیامک" card={false} /> : <GatewaySettings />;
}

function GatewaySettings() {
  const [apiKey, setApiKey] = useState('');
  const [lineNumber, setLineNumber] = useState('');
  const testing = useSmsStore((s) => s.creditLoading);
  const credit = useSmsStore((s) => s.credit);
  const thankYou = useSettingsStore((s) => s.smsThankYouTemplate);

  useEffect(() => {
    const sms = useSmsStore.getState();
    sms.fetchSettings()
      .then(() => {
        const { getSettingValue } = useSmsStore.getState();
        setApiKey(getSettingValue('api_key') ?? '');
        setLineNumber(getSettingValue('line_number') ?? '');
      })
      .catch(() => {});
  }, []);

  // Leaving a field changed saves what it holds and says how that went; a key of blanks only is
  // no key, and is refused before it is saved.
  const savesOnLeave = (key: string) =>
    savedOnLeave(async (value) => {
      if (key === 'api_key' && value !== '' && value.trim() === '') throw new Error(BLANK_KEY_TEXT);
      await useSmsStore.getState().setSetting(key, value);
    }, SMS_SETTINGS_SAVED);

  const test = async () => {
    try {
      const found = await useSmsStore.getState().testConnection();
      message.success(`اتصال برقرار. اعتبار: ${formatNumber(found)} ریال`);
    } catch (error) {
      message.error(errorText(error, 'خطا در اتصال'));
    }
  };


  return (
    <div data-sms-settings-panel style={{ maxWidth: 500 }}>
      <Alert type="info" showIcon style={{ marginBottom: 16 }}
        message={`برای استفاده از سرویس پیامک، در پنل ${SMS_GATEWAY_DISPLAY_NAME} حساب ایجاد و کلید API دریافت کنید.`} />
      <div style={{ marginBottom: 12 }}>
        {label('کلید API')}
        <Input.Password placeholder="کلید API" autoComplete="off" value={apiKey} data-panel-field="api_key"
          onChange={(e) => setApiKey(e.target.value)} {...savesOnLeave('api_key')} />
      </div>
      <div style={{ marginBottom: 12 }}>
        {label('شماره خط')}
        <Input placeholder="مثال: 3000505" dir="ltr" value={lineNumber} data-panel-field="line_number"
          onChange={(e) => setLineNumber(e.target.value)} {...savesOnLeave('line_number')} />
      </div>
      <Space wrap>
        <Button icon={<ApiOutlined />} loading={testing} onClick={() => void test()}>تست اتصال و اعتبار</Button>
        {credit !== null && <Tag color="green">{`اعتبار: ${formatNumber(credit)} ریال`}</Tag>}
      </Space>
      <Divider />
      {label('قالب پیامک اطلاع‌رسانی')}
      <Input.TextArea rows={3} placeholder="متن پیامک تشکر..." value={thankYou} data-panel-field="sms_thank_you_template"
        onChange={(e) => settingsStore.setState({ smsThankYouTemplate: e.target.value })}
        {...savedOnLeave((text) => settingsStore.getState().saveField('sms_thank_you_template', text), 'قالب پیامک ذخیره شد')} />
      <Typography.Text type="secondary" style={{ fontSize: 12 }}>
        {'متغیرها: '}<code>{'{name}'}</code>{' (نام مشتری)، '}<code>{'{invoice_number}'}</code>{' (شماره فاکتور)، '}
        <code>{'{amount}'}</code>{' (مبلغ)'}
      </Typography.Text>
    </div>
  );
}
