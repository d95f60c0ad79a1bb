// The roles and what each may do: pick a role, tick its permissions, save. The administrator role
// holds every permission and is shown read-only.

import { useEffect, useState } from 'react';
import { Alert, Button, Checkbox, Empty, Select, Space, Spin, message } from 'antd';
import { SaveOutlined } from '@ant-design/icons';
import { showFailure } from '../kit/actionFeedback';
import { useModalSave } from '../kit/useModalSave';
import { ADMIN_ROLE_ID, useUsersStore } from './usersStore';

export function RolePermissions() {
  const roles = useUsersStore((s) => s.roles);
  const permissions = useUsersStore((s) => s.permissions);
  const [roleId, setRoleId] = useState<number | null>(null);
  const [granted, setGranted] = useState<number[]>([]);
  const [loading, setLoading] = useState(false);
  const { saving, run } = useModalSave();

  useEffect(() => {
    if (roleId === null) return;
    let current = true;
    setLoading(true);
    useUsersStore
      .getState()
      .readRolePermissionIds(roleId)
      .then((ids) => current && setGranted(ids))
      .catch((error) => current && showFailure(error))
      .finally(() => current && setLoading(false));
    return () => {
      current = false;
    };
  }, [roleId]);

  if (roles.length === 0) return <Empty description="نقشی تعریف نشده" />;
  const fixed = roleId === ADMIN_ROLE_ID;

  const save = () =>
    run(async () => {
      if (roleId === null) return;
      await useUsersStore.getState().setRolePermissions(roleId, granted);
      message.success('دسترسی‌های نقش ذخیره شد');
    });

  return (
    <div data-role-permissions>
      <Select
        style={{ width: 260, marginBottom: 12 }}
        placeholder="انتخاب نقش"
        value={roleId ?? undefined}
        onChange={setRoleId}
        options={roles.map((role) => ({ value: role.id, label: role.title }))}
      />
      {roleId !== null && (
        <Spin spinning={loading}>
          {fixed && <Alert type="info" showIcon style={{ marginBottom: 12 }} message="نقش مدیر همه دسترسی‌ها را دارد و قابل تغییر نیست." />}
          <Checkbox.Group value={granted} onChange={(ids) => setGranted(ids as number[])} disabled={fixed}>
            <Space direction="vertical">
              {permissions.map((p) => (
                <Checkbox key={p.id} value={p.id}>
                  {p.title}
                </Checkbox>
              ))}
            </Space>
          </Checkbox.Group>
          {!fixed && (
            <div style={{ marginTop: 12 }}>
              <Button type="primary" icon={<SaveOutlined />} loading={saving} disabled={granted.length === 0} onClick={save}>
                ذخیره دسترسی‌ها
              </Button>
            </div>
          )}
        </Spin>
      )}
    </div>
  );
}
