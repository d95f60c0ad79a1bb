// The automatic backup's settings: on or off, daily or weekly, the prompt when the window closes,
// and the folder of the automatic and exit backups; a test button and the time of the last run.

import { useEffect, useRef, useState } from 'react';
import { Button, Input, Select, Space, Switch, Tooltip, Typography, message } from 'antd';
import { FolderOpenOutlined } from '@ant-design/icons';
import type { SettingKey } from '../contract/commands';
import { showFailure } from '../kit/actionFeedback';
import { formatDateTime } from '../kit/dates';
import { FilePath, PATH_FIELD_STYLE } from '../kit/FilePath';
import { saveAndTell } from './saveFeedback';
import { settingsStore, useSettingsStore, type BackupAnswer } from './settingsStore';

const AUTO_BACKUP_SAVED = 'تنظیمات پشتیبان خودکار ذخیره شد';

const save = (key: SettingKey, value: string) =>
  saveAndTell(() => settingsStore.getState().saveField(key, value), AUTO_BACKUP_SAVED);

// What the test button tells of the check it ran: the archive it wrote, or why it wrote none.
export function autoBackupTestMessage(answer: BackupAnswer): { kind: 'success' | 'info' | 'warning'; text: string; path?: string } {
  if ('success' in answer && answer.success) return { kind: 'success', text: 'پشتیبان خودکار ذخیره شد: ', path: answer.path };
  if ('skipped' in answer && answer.reason === 'disabled') {
    return { kind: 'warning', text: 'پشتیبان خودکار خاموش است؛ برای آزمودن، آن را فعال کنید.' };
  }
  if ('skipped' in answer && answer.reason === 'not_due') {
    return { kind: 'info', text: 'هنوز زمان پشتیبان خودکار بعدی نرسیده است؛ پشتیبانی گرفته نشد.' };
  }
  return { kind: 'warning', text: 'پوشه‌ای برای پشتیبان خودکار پیدا نشد؛ مسیر پشتیبان‌گیری را انتخاب کنید.' };
}

const INTERVALS = [
  { value: 'daily', label: 'روزانه' },
  { value: 'weekly', label: 'هفتگی' },
];

// A stored time as the screen shows it, or "—" when there is none.
export function shownTime(value: string | null | undefined): string | null {
  if (!value) return null;
  const shown = formatDateTime(value);
  return shown === '-' ? null : shown;
}

export function AutoBackupBox() {
  const enabled = useSettingsStore((s) => s.autoBackupEnabled);
  const interval = useSettingsStore((s) => s.autoBackupInterval);
  const promptOnClose = useSettingsStore((s) => s.closeBackupPromptEnabled);
  const folder = useSettingsStore((s) => s.autoBackupPath);
  const lastRun = useSettingsStore((s) => s.autoBackupLastRun);
  const store = settingsStore.getState();

  // The field shows what is typed; the store holds it trimmed, so a blank typed inside a folder's
  // name is not lost on the way.
  const [typed, setTyped] = useState(folder);
  useEffect(() => {
    setTyped((current) => (current.trim() === folder ? current : folder));
  }, [folder]);

  const saveFolder = () => save('auto_backup_path', settingsStore.getState().autoBackupPath);
  // The folder typed is saved when the field is left, if it changed.
  const folderAtFocus = useRef<string | null>(null);

  const chooseFolder = async () => {
    try {
      const chosen = await store.pickBackupFolder();
      if (!chosen) return;
      store.setAutoBackupPath(chosen);
      void saveFolder();
    } catch (error) {
      showFailure(error);
    }
  };

  // The test backs up only when the backup is due, as the timer does, and tells what came of it.
  const test = async () => {
    try {
      const { kind, text, path } = autoBackupTestMessage(await settingsStore.getState().runAutoBackupIfDue(false));
      message[kind](path ? <span>{text}<FilePath path={path} /></span> : text);
    } catch (error) {
      showFailure(error);
    }
  };

  return (
    <div data-auto-backup style={{ border: '1px dashed var(--ant-color-border, #d9d9d9)', borderRadius: 8, padding: 12, marginTop: 16 }}>
      <Typography.Text strong style={{ display: 'block', marginBottom: 8 }}>پشتیبان خودکار</Typography.Text>
      <Space wrap>
        <Space size={4}>
          <Typography.Text>فعال</Typography.Text>
          <Switch size="small" checked={enabled} data-settings-switch="auto_backup_enabled" onChange={(on) => {
            store.setAutoBackupEnabled(on);
            void save('auto_backup_enabled', on ? 'true' : 'false');
          }} />
        </Space>
        <Select size="small" style={{ width: 90 }} value={interval} options={INTERVALS} aria-label="دوره پشتیبان خودکار"
          onChange={(v: string) => {
            store.setAutoBackupInterval(v);
            void save('auto_backup_interval', settingsStore.getState().autoBackupInterval);
          }} />
        <Space size={4}>
          <Typography.Text>هنگام بستن</Typography.Text>
          <Switch size="small" checked={promptOnClose} data-settings-switch="close_backup_prompt_enabled" onChange={(on) => {
            store.setCloseBackupPromptEnabled(on);
            void save('close_backup_prompt_enabled', on ? 'true' : 'false');
          }} />
        </Space>
        <Space.Compact size="small">
          <Input size="small" style={{ width: 260, ...PATH_FIELD_STYLE }} placeholder="مسیر پشتیبان‌گیری" value={typed} data-settings-field="auto_backup_path"
            onChange={(e) => {
              setTyped(e.target.value);
              store.setAutoBackupPath(e.target.value);
            }}
            onFocus={() => {
              folderAtFocus.current = settingsStore.getState().autoBackupPath;
            }}
            onBlur={() => {
              if (folderAtFocus.current !== settingsStore.getState().autoBackupPath) void saveFolder();
              folderAtFocus.current = null;
            }} />
          <Tooltip title="انتخاب پوشه">
            <Button size="small" icon={<FolderOpenOutlined />} aria-label="انتخاب پوشه" onClick={chooseFolder} />
          </Tooltip>
        </Space.Compact>
        <Button size="small" onClick={() => void test()}>تست</Button>
      </Space>
      <Typography.Paragraph type="secondary" style={{ marginTop: 8, marginBottom: 0 }} data-auto-backup-last-run>
        {`آخرین اجرا: ${shownTime(lastRun) ?? '—'}`}
      </Typography.Paragraph>
    </div>
  );
}
