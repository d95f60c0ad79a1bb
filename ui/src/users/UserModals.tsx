// The new-account and edit-account dialogs. Both forms are filled afresh on every opening; a new
// account gets exactly one role, never the administrator role, and a change may give several.

import { useEffect } from 'react';
import { Form, Input, Select, Switch, message } from 'antd';
import { useModalSave } from '../kit/useModalSave';
import { UsersDialog } from './UsersDialog';
import { USERNAME_RULES, fullNameOf, passwordRules, roleOptions } from './accountForms';
import type { UpdateUserInput, User } from '../contract/commands';
import { ADMIN_ROLE_ID, isAdministrator, useUsersStore } from './usersStore';

const INCOMPLETE = 'لطفاً فیلدهای الزامی را تکمیل کنید';

// The login name and the display name, the same in both dialogs.
function NameFields() {
  return (
    <>
      <Form.Item name="username" label="نام کاربری" rules={USERNAME_RULES}>
        <Input autoComplete="off" dir="auto" />
      </Form.Item>
      <Form.Item name="full_name" label="نام و نام خانوادگی">
        <Input placeholder="اختیاری" />
      </Form.Item>
    </>
  );
}

interface NewValues {
  username: string;
  full_name?: string;
  password: string;
  role_id: number;
}

export function NewUserModal({ open, onClose }: { open: boolean; onClose: () => void }) {
  const [form] = Form.useForm<NewValues>();
  const { saving, submit: save } = useModalSave(form);
  const roles = useUsersStore((s) => s.roles);

  const submit = () =>
    save(
      async (values) => {
        await useUsersStore.getState().createUser({
          username: values.username,
          full_name: fullNameOf(values.full_name),
          password: values.password,
          role_ids: [values.role_id],
        });
        message.success('کاربر جدید ایجاد شد');
        onClose();
      },
      { incomplete: INCOMPLETE, failure: 'خطا در ایجاد کاربر' },
    );

  return (
    <UsersDialog title="کاربر جدید" open={open} okText="ایجاد کاربر" saving={saving} onOk={submit} onClose={onClose}>
      <Form form={form} layout="vertical" preserve={false} data-user-form="new">
        <NameFields />
        <Form.Item name="password" label="رمز عبور" rules={passwordRules(true)}>
          <Input.Password autoComplete="new-password" />
        </Form.Item>
        <Form.Item name="role_id" label="نقش" rules={[{ required: true, message: 'نقش را انتخاب کنید' }]}>
          <Select options={roleOptions(roles, { withAdmin: false })} placeholder="انتخاب نقش" />
        </Form.Item>
      </Form>
    </UsersDialog>
  );
}

interface EditValues {
  username: string;
  full_name?: string | null;
  role_ids: number[];
  is_active: boolean;
  password?: string;
}

export function EditUserModal({ user, onClose }: { user: User | null; onClose: () => void }) {
  const [form] = Form.useForm<EditValues>();
  const { saving, submit: save } = useModalSave(form);
  const roles = useUsersStore((s) => s.roles);
  const administrator = useUsersStore((s) => isAdministrator(s.session));
  const self = useUsersStore((s) => s.session?.user?.id === user?.id);
  // An administrator may hand out the administrator role; anyone else sees it only where it is held.
  const offersAdminRole = administrator || !!user?.role_ids.includes(ADMIN_ROLE_ID);

  useEffect(() => {
    if (user) {
      form.setFieldsValue({
        username: user.username,
        full_name: user.full_name,
        role_ids: user.role_ids,
        is_active: user.is_active,
        password: '',
      });
    }
  }, [form, user]);

  const submit = async () => {
    if (!user) return;
    await save(
      async (values) => {
        await useUsersStore.getState().updateUser({
          id: user.id,
          username: values.username,
          full_name: fullNameOf(values.full_name),
          is_active: values.is_active,
          role_ids: values.role_ids,
          // A blank password field keeps the stored password: no password is sent.
          ...(values.password ? ({ password: values.password } satisfies Pick<UpdateUserInput, 'password'>) : {}),
        });
        message.success('کاربر به‌روزرسانی شد');
        onClose();
      },
      { incomplete: INCOMPLETE, failure: 'خطا در ویرایش کاربر' },
    );
  };

  return (
    <UsersDialog title="ویرایش کاربر" open={user !== null} okText="ذخیره" saving={saving} onOk={submit} onClose={onClose} keepMounted>
      <Form form={form} layout="vertical" data-user-form="edit">
        <NameFields />
        <Form.Item name="role_ids" label="نقش‌ها" rules={[{ required: true, message: 'حداقل یک نقش باید انتخاب شود' }]}>
          <Select mode="multiple" options={roleOptions(roles, { withAdmin: offersAdminRole })} placeholder="انتخاب نقش" />
        </Form.Item>
        <Form.Item name="is_active" label="فعال" valuePropName="checked">
          <Switch disabled={self} />
        </Form.Item>
        <Form.Item name="password" label="رمز عبور جدید" rules={passwordRules(false)} extra="خالی بماند تا رمز فعلی حفظ شود">
          <Input.Password autoComplete="new-password" />
        </Form.Item>
      </Form>
    </UsersDialog>
  );
}
