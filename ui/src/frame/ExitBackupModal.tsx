// The dialog shown when the window is asked to close: back up first, leave without a backup,
// or stay. A backup that fails is reported, and the user decides whether to leave anyway.

import { useState } from 'react';
import { Alert, Button, Modal, Space } from 'antd';
import { settingsStore } from '../settings/settingsStore';
import { BackupProgressLine } from '../backup/BackupProgressDialog';
import { useBackupProgress } from '../backup/backupProgress';

interface Props {
  open: boolean;
  onCancel: () => void;
  onExit: () => void;
}

export function ExitBackupModal({ open, onCancel, onExit }: Props) {
  const [busy, setBusy] = useState(false);
  const [failure, setFailure] = useState<string | null>(null);
  const progress = useBackupProgress();

  const cancel = () => {
    if (busy) return;
    setFailure(null);
    onCancel();
  };

  const backupAndExit = async () => {
    setBusy(true);
    setFailure(null);
    const answer = await settingsStore.getState().runExitBackup();
    setBusy(false);
    if ('skipped' in answer && answer.reason === 'cancelled') {
      onCancel();
      return;
    }
    if ('skipped' in answer && answer.reason === 'failed') {
      setFailure(answer.error ?? '');
      return;
    }
    onExit();
  };

  return (
    <Modal
      open={open}
      title="پشتیبان‌گیری هنگام خروج"
      closable={false}
      maskClosable={false}
      keyboard
      onCancel={cancel}
      destroyOnHidden
      footer={
        <Space>
          <Button onClick={cancel} disabled={busy}>انصراف</Button>
          <Button onClick={onExit} disabled={busy}>خروج بدون پشتیبان‌گیری</Button>
          <Button type="primary" loading={busy} onClick={backupAndExit}>
            {failure === null ? 'پشتیبان‌گیری و خروج' : 'تلاش دوباره'}
          </Button>
        </Space>
      }
    >
      <p>آیا مایل به تهیه پشتیبان پیش از بستن برنامه هستید؟</p>
      <p style={{ fontSize: 13, color: '#888' }}>
        فایل پشتیبان در مسیر تنظیم‌شده (تنظیمات → پشتیبان‌گیری خودکار) ذخیره می‌شود. در صورتی که مسیری تنظیم نشده
        باشد، محل ذخیره‌سازی از شما پرسیده خواهد شد.
      </p>
      {busy && progress && !progress.modal && <BackupProgressLine running={progress} />}
      {failure !== null && (
        <Alert
          type="error"
          showIcon
          message="پشتیبان‌گیری انجام نشد"
          description={failure || undefined}
        />
      )}
    </Modal>
  );
}
