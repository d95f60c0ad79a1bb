// The dialog of a running backup or restore: what it is doing and, where the back end counts it, how
// much of it is done. It cannot be closed: the work runs to its end on the back end anyway.
// BackupProgressLine is the same report for a dialog of its own (the exit prompt).

import { Modal, Progress, Space, Spin, Typography } from 'antd';
import { toPersianDigits } from '../kit/persian';
import { percentOf, type RunningOperation } from './backupProgress';

const TITLES = { backup: 'پشتیبان‌گیری', restore: 'بازیابی پشتیبان' } as const;

const STAGE_TEXTS: Record<string, string> = {
  snapshot: 'تهیه نسخه‌ای از دیتابیس',
  archive: 'فشرده‌سازی دیتابیس و مدارک',
  check: 'بررسی فایل پشتیبان',
  extract: 'استخراج دیتابیس و مدارک',
  open: 'باز کردن و بررسی دیتابیس بازیابی‌شده',
  done: 'پایان کار',
};

function stageText(running: RunningOperation): string {
  if (running.stage) return STAGE_TEXTS[running.stage];
  return running.operation === 'backup' ? 'در حال پشتیبان‌گیری…' : 'در حال بازیابی پشتیبان…';
}

export function BackupProgressLine({ running }: { running: RunningOperation }) {
  const percent = percentOf(running);
  return (
    <div data-backup-progress={running.stage ?? 'waiting'}>
      <Space>
        <Spin size="small" />
        <Typography.Text>{stageText(running)}</Typography.Text>
      </Space>
      {percent !== null && (
        <Progress percent={percent} size="small" format={(p) => `${toPersianDigits(p ?? 0)}٪`} />
      )}
    </div>
  );
}

export function BackupProgressDialog({ running, shown }: { running: RunningOperation | null; shown: boolean }) {
  return (
    <Modal open={shown} title={running ? TITLES[running.operation] : ''} closable={false} maskClosable={false}
      keyboard={false} footer={null} destroyOnHidden>
      {running && <BackupProgressLine running={running} />}
    </Modal>
  );
}
