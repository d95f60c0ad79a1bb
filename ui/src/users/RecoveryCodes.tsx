// The administrator's recovery codes: how many are left, and a new set, shown once. Only an
// administrator issues codes, and only on this PC's own page: over the network they would travel in
// the clear.

import { useState } from 'react';
import { Alert, Button, Modal, Popconfirm, Space, Typography } from 'antd';
import { KeyOutlined } from '@ant-design/icons';
import { networkMode } from '../kit/commandClient';
import { useModalSave } from '../kit/useModalSave';
import { formatNumber } from '../kit/persian';
import { isAdministrator, useUsersStore } from './usersStore';

// A code reads left to right in Latin digits: the page's font draws digits in their Persian shapes,
// and a code copied from such a page would not be the code it shows.
export const RECOVERY_CODE_STYLE = {
  fontFamily: 'ui-monospace, "DejaVu Sans Mono", "Liberation Mono", monospace',
  direction: 'ltr',
  unicodeBidi: 'isolate',
} as const;

export function RecoveryCodes() {
  const info = useUsersStore((s) => s.recoveryInfo);
  const administrator = useUsersStore((s) => isAdministrator(s.session));
  const { saving: issuing, run } = useModalSave();
  const [codes, setCodes] = useState<string[] | null>(null);

  const issue = () => run(async () => setCodes(await useUsersStore.getState().issueRecoveryCodes()));

  return (
    <div data-recovery-codes>
      <Typography.Paragraph>
        با هر کد بازیابی می‌توان یک بار رمز کاربر «admin» را بدون ورود تغییر داد.
      </Typography.Paragraph>
      <Typography.Paragraph data-recovery-count>
        کدهای استفاده‌نشده: <strong>{formatNumber(info?.unused_count ?? 0)}</strong>
      </Typography.Paragraph>
      {administrator && networkMode !== 'client' ? (
        <Popconfirm
          title="صدور کدهای جدید"
          description="همه کدهای قبلی باطل می‌شوند. ادامه می‌دهید؟"
          okText="صدور"
          cancelText="انصراف"
          onConfirm={issue}
        >
          <Button icon={<KeyOutlined />} loading={issuing}>
            صدور ۱۰ کد جدید
          </Button>
        </Popconfirm>
      ) : (
        <Typography.Text type="secondary">کدهای بازیابی را فقط مدیر و روی همین رایانه صادر می‌کند.</Typography.Text>
      )}
      <Modal title="کدهای بازیابی جدید" open={codes !== null} onCancel={() => setCodes(null)} footer={null} destroyOnHidden>
        <Alert type="warning" showIcon style={{ marginBottom: 12 }} message="این کدها فقط همین یک بار نمایش داده می‌شوند؛ آن‌ها را جای امنی یادداشت کنید." />
        <Space direction="vertical" data-issued-codes style={{ direction: 'ltr' }}>
          {(codes ?? []).map((code) => (
            <Typography.Text key={code} copyable data-issued-code style={RECOVERY_CODE_STYLE}>
              {code}
            </Typography.Text>
          ))}
        </Space>
      </Modal>
    </div>
  );
}
