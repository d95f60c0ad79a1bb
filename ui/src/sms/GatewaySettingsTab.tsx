// The SMS screen's settings tab: the gateway's API key and line number, saved together, and the
// connection test with the credit it found. A stored API key comes back only as API_KEY_MASK, which
// the back end takes as "keep the stored key" when it is saved unchanged.

import { useEffect } from 'react';
import { Alert, Button, Form, Input, Space, Typography, message } from 'antd';
import { ApiOutlined, LinkOutlined, SaveOutlined } from '@ant-design/icons';
import { errorText } from '../kit/commandClient';
import { openWithSystem } from '../kit/desktopShell';
import { formatNumber } from '../kit/persian';
import { SMS_GATEWAY_DISPLAY_NAME, SMS_GATEWAY_PANEL_URL, useSmsStore } from './smsStore';

interface GatewayForm {
  api_key: string;
  line_number: string;
}

export function openGatewayPanel() {
  openWithSystem(SMS_GATEWAY_PANEL_URL).catch(() => {
    window.open(SMS_GATEWAY_PANEL_URL, '_blank', 'noopener,noreferrer');
  });
}

export function GatewaySettingsTab() {
  const [form] = Form.useForm<GatewayForm>();
  const settings = useSmsStore((s) => s.settings);
  const saving = useSmsStore((s) => s.settingsLoading);
  const testing = useSmsStore((s) => s.creditLoading);
  const credit = useSmsStore((s) => s.credit);

  useEffect(() => {
    if (settings.length === 0) return;
    const { getSettingValue } = useSmsStore.getState();
    form.setFieldsValue({ api_key: getSettingValue('api_key') ?? '', line_number: getSettingValue('line_number') ?? '' });
  }, [settings, form]);

  const save = async () => {
    try {
      const values = await form.validateFields();
      const { setSetting } = useSmsStore.getState();
      await setSetting('api_key', values.api_key);
      await setSetting('line_number', values.line_number);
      message.success('تنظیمات ذخیره شد');
    } catch {
      message.error('خطا در ذخیره تنظیمات');
    }
  };

  const test = async () => {
    try {
      const found = await useSmsStore.getState().testConnection();
      message.success(`اتصال برقرار است. اعتبار: ${formatNumber(found)}`);
    } catch (error) {
      message.error(errorText(error, 'خطا در اتصال'));
    }
  };

  return (
    <div data-tab="settings" style={{ maxWidth: 500 }}>
      <Alert type="info" showIcon style={{ marginBottom: 16 }}
        message={`برای استفاده از سرویس پیامک، ابتدا باید در پنل ${SMS_GATEWAY_DISPLAY_NAME} حساب کاربری ایجاد و کلید API دریافت کنید.`}
        action={<Button size="small" icon={<LinkOutlined />} onClick={openGatewayPanel}>{`پنل ${SMS_GATEWAY_DISPLAY_NAME}`}</Button>} />
      <Form form={form} layout="vertical">
        <Form.Item name="api_key" label="کلید API" rules={[{ required: true, whitespace: true, message: 'کلید API الزامی است' }]}>
          <Input.Password placeholder="کلید API خود را وارد کنید" autoComplete="off" />
        </Form.Item>
        <Form.Item name="line_number" label="شماره خط" rules={[{ required: true, message: 'شماره خط الزامی است' }]}>
          <Input placeholder="مثال: 3000505" dir="ltr" />
        </Form.Item>
        <Space wrap>
          <Button type="primary" icon={<SaveOutlined />} loading={saving} onClick={() => void save()}>ذخیره</Button>
          <Button icon={<ApiOutlined />} loading={testing} onClick={() => void test()}>تست اتصال و اعتبار</Button>
        </Space>
      </Form>
      {credit !== null && (
        <div data-sms-credit style={{ marginTop: 16, border: '1px solid #b7eb8f', borderRadius: 8, padding: 12 }}>
          <Typography.Text>اعتبار پنل: </Typography.Text>
          <Typography.Text strong style={{ color: '#389e0d' }}>{`${formatNumber(credit)} ریال`}</Typography.Text>
        </div>
      )}
    </div>
  );
}
