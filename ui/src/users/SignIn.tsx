// Signing in to manage the users: the sign-in form, the first administrator of a book without
// accounts, and the administrator's new password from a recovery code.

import { useState } from 'react';
import { Button, Card, Form, Input, Space, Typography, message } from 'antd';
import { LoginOutlined } from '@ant-design/icons';
import { submitOnEnter } from '../kit/formKeys';
import { useModalSave } from '../kit/useModalSave';
import { USERNAME_RULES, passwordRules } from './accountForms';
import { RECOVERY_CODE_STYLE } from './RecoveryCodes';
import { UsersDialog } from './UsersDialog';
import { shownRecoveryCode, useUsersStore } from './usersStore';

interface Credentials {
  username: string;
  password: string;
}

export function SignInCard() {
  const { saving, run } = useModalSave<Credentials>();
  const [dialog, setDialog] = useState<'bootstrap' | 'reset' | null>(null);

  const signIn = (values: Credentials) => run(() => useUsersStore.getState().login(values.username, values.password));

  return (
    <Card size="small" data-users-sign-in style={{ maxWidth: 420 }}>
      <Typography.Paragraph type="secondary">برای مدیریت کاربران و نقش‌ها با حساب مدیر وارد شوید.</Typography.Paragraph>
      <Form<Credentials> layout="vertical" onFinish={signIn}>
        <Form.Item name="username" label="نام کاربری" rules={USERNAME_RULES}>
          <Input autoComplete="username" dir="auto" />
        </Form.Item>
        <Form.Item name="password" label="رمز عبور" rules={[{ required: true, message: 'رمز عبور الزامی است' }]}>
          <Input.Password autoComplete="current-password" />
        </Form.Item>
        <Button type="primary" htmlType="submit" icon={<LoginOutlined />} loading={saving}>
          ورود
        </Button>
      </Form>
      <Space style={{ marginTop: 12 }} wrap>
        <Button type="link" size="small" onClick={() => setDialog('bootstrap')}>
          ساخت نخستین مدیر
        </Button>
        <Button type="link" size="small" onClick={() => setDialog('reset')}>
          بازیابی رمز مدیر با کد بازیابی
        </Button>
      </Space>
      <BootstrapModal open={dialog === 'bootstrap'} onClose={() => setDialog(null)} />
      <ResetWithCodeModal open={dialog === 'reset'} onClose={() => setDialog(null)} />
    </Card>
  );
}

function BootstrapModal({ open, onClose }: { open: boolean; onClose: () => void }) {
  const [form] = Form.useForm<{ password: string }>();
  const { saving, submit } = useModalSave(form);
  const save = () =>
    submit(async ({ password }) => {
      await useUsersStore.getState().bootstrapAdmin(password);
      message.success('مدیر سیستم ساخته شد و وارد شدید');
      onClose();
    });
  return (
    <UsersDialog title="ساخت نخستین مدیر" open={open} okText="ساخت و ورود" saving={saving} onOk={save} onClose={onClose}>
      <Typography.Paragraph type="secondary">
        فقط وقتی هنوز هیچ کاربری ثبت نشده، کاربر «admin» با این رمز ساخته می‌شود.
      </Typography.Paragraph>
      <Form form={form} layout="vertical" preserve={false} onKeyDownCapture={submitOnEnter(save)}>
        <Form.Item name="password" label="رمز عبور مدیر" rules={passwordRules(true)}>
          <Input.Password autoComplete="new-password" />
        </Form.Item>
      </Form>
    </UsersDialog>
  );
}

function ResetWithCodeModal({ open, onClose }: { open: boolean; onClose: () => void }) {
  const [form] = Form.useForm<{ recovery_code: string; new_password: string }>();
  const { saving, submit } = useModalSave(form);
  const save = () =>
    submit(async (values) => {
      await useUsersStore.getState().resetAdminPassword(values.recovery_code, values.new_password);
      message.success('رمز مدیر تغییر کرد؛ اکنون با رمز جدید وارد شوید');
      onClose();
    });
  return (
    <UsersDialog title="بازیابی رمز مدیر" open={open} okText="تغییر رمز" saving={saving} onOk={save} onClose={onClose}>
      <Form form={form} layout="vertical" preserve={false} onKeyDownCapture={submitOnEnter(save)}>
        <Form.Item name="recovery_code" label="کد بازیابی" normalize={shownRecoveryCode}
          rules={[{ required: true, whitespace: true, message: 'کد بازیابی الزامی است' }]}>
          <Input dir="ltr" placeholder="XXXX-XXXX-XXXX" autoComplete="off" style={RECOVERY_CODE_STYLE} />
        </Form.Item>
        <Form.Item name="new_password" label="رمز عبور جدید" rules={passwordRules(true)}>
          <Input.Password autoComplete="new-password" />
        </Form.Item>
      </Form>
    </UsersDialog>
  );
}
