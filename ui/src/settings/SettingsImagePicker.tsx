// An image of the organisation for printed headers (logo, stamp or signature): its path shortened
// to the last two parts, a button that picks the file, a button that removes it, and a preview read
// from the file itself.

import { useEffect, useState } from 'react';
import { Button, Input, Space, Typography, message } from 'antd';
import { DeleteOutlined } from '@ant-design/icons';
import { useAttachmentsStore } from '../attachments/attachmentsStore';

// The last two parts of a path, joined by the separator the path itself uses: "/" on this system,
// a backslash for a path that has only those (one stored by a Windows PC).
export function shortenPath(path: string): string {
  const separator = path.includes('\\') && !path.includes('/') ? '\\' : '/';
  return path.split(/[\\/]/).filter(Boolean).slice(-2).join(separator);
}

interface Props {
  label: string;
  path: string;
  // Asks for a file; null when the user cancelled.
  onPick: () => Promise<string | null>;
  // Stores a chosen path, or the empty text for none; `done` is the message to show.
  onChange: (path: string, done: string) => void;
  removedMessage: string;
}

export function SettingsImagePicker({ label, path, onPick, onChange, removedMessage }: Props) {
  const [preview, setPreview] = useState<string | null>(null);

  // A preview that is still loading when the path changes is dropped.
  useEffect(() => {
    let current = true;
    setPreview(null);
    useAttachmentsStore.getState().loadImagePreview(path).then((data) => {
      if (current) setPreview(data);
    });
    return () => {
      current = false;
    };
  }, [path]);

  const pick = async () => {
    let chosen: string | null;
    try {
      chosen = await onPick();
    } catch {
      message.error('انتخاب تصویر انجام نشد');
      return;
    }
    if (chosen) onChange(chosen, 'تصویر ذخیره شد');
  };

  return (
    <div className="settings-image-picker" data-image-picker={label}>
      <Typography.Text strong style={{ display: 'block', marginBottom: 4 }}>{label}</Typography.Text>
      <Space.Compact style={{ width: '100%' }}>
        <Input readOnly dir="ltr" value={shortenPath(path)} title={path || undefined} />
        <Button onClick={pick}>انتخاب</Button>
        {path && <Button danger icon={<DeleteOutlined />} title="حذف" aria-label="حذف" onClick={() => onChange('', removedMessage)} />}
      </Space.Compact>
      <div className="settings-image-picker__preview">
        {preview ? <img src={preview} alt={label} /> : <Typography.Text type="secondary">انتخاب نشده</Typography.Text>}
      </div>
    </div>
  );
}
