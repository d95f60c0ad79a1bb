// The dialog that empties the whole book: what goes and what stays, and a tick box the user must
// tick before the button works. The page reloads itself once the book is empty.

import { useEffect, useState } from 'react';
import { Alert, Button, Checkbox, Divider, Modal, Typography } from 'antd';
import { showFailure } from '../kit/actionFeedback';
import { settingsStore } from './settingsStore';

const REMOVED = [
  'طرف‌حساب‌ها',
  'هزینه‌ها، شارژ تنخواه و دوره‌های تنخواه',
  'مدارک پیوست (فایل‌ها هم از پوشه مدارک پاک می‌شوند)',
  'بدهی‌ها و پرداخت‌های دستی',
  'دسته‌بندی هزینه و شارژ',
  'حساب‌های بانکی و صندوق و تمام گردش مالی آن‌ها',
  'یادآورهای تقویم، CRM، کمپین‌های پیامک و برچسب‌ها',
];

interface Props {
  open: boolean;
  onClose: () => void;
}

export function ClearAllDataDialog({ open, onClose }: Props) {
  const [understood, setUnderstood] = useState(false);
  const [clearing, setClearing] = useState(false);

  // Every opening starts with the box unticked.
  useEffect(() => {
    if (open) setUnderstood(false);
  }, [open]);

  const close = () => {
    if (!clearing) onClose();
  };

  // On success the page reloads; on failure the dialog stays open with the box still ticked.
  const clear = async () => {
    setClearing(true);
    try {
      await settingsStore.getState().clearAllData();
    } catch (error) {
      showFailure(error);
      setClearing(false);
    }
  };

  return (
    <Modal
      open={open}
      title="خالی‌کردن کامل دیتابیس"
      width={540}
      onCancel={close}
      maskClosable={!clearing}
      closable={!clearing}
      destroyOnHidden
      footer={[
        <Button key="cancel" onClick={close} disabled={clearing}>انصراف</Button>,
        <Button key="clear" danger type="primary" disabled={!understood} loading={clearing} onClick={clear}>
          حذف دائمی — غیرقابل بازگشت
        </Button>,
      ]}
    >
      <div data-clear-all-dialog>
        <Alert type="error" showIcon message="این عملیات غیرقابل بازگشت است!"
          description="پس از تأیید، هیچ راهی برای بازیابی داده‌های حذف‌شده وجود ندارد. قبل از ادامه حتماً از دکمه «پشتیبان‌گیری» نسخه پشتیبان بگیرید." />
        <Typography.Paragraph style={{ marginTop: 12, marginBottom: 4 }}>
          موارد زیر <Typography.Text strong>به‌طور کامل و دائمی</Typography.Text> حذف می‌شوند:
        </Typography.Paragraph>
        <ul style={{ marginTop: 0 }}>
          {REMOVED.map((item) => <li key={item}>{item}</li>)}
        </ul>
        <Typography.Paragraph type="secondary">
          فقط <Typography.Text strong>کاربران و نقش‌های دسترسی</Typography.Text> حفظ می‌شوند. پس از پاکسازی، یک حساب پیش‌فرض «صندوق» با موجودی صفر ایجاد می‌شود.
        </Typography.Paragraph>
        <Divider style={{ margin: '12px 0' }} />
        <Checkbox checked={understood} disabled={clearing} onChange={(e) => setUnderstood(e.target.checked)}>
          <Typography.Text strong type="danger">
            می‌دانم این عملیات غیرقابل بازگشت است و تمایل به حذف دائمی همه داده‌ها دارم
          </Typography.Text>
        </Checkbox>
      </div>
    </Modal>
  );
}
