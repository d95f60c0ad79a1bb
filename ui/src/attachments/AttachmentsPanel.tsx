// The attached files of one expense or top-up: listed with thumbnails for images, added through the
// file dialog, opened with the system and deleted. The panel keeps nothing of its own: every change
// goes to the back end and the list is read again. A form for a record that is not saved yet gives
// it a temporary negative owner id. On a page working against a LAN server (client mode) a file of
// this PC cannot be attached, since the server reads only its own disk: the panel says where
// attachments are added instead of offering the file dialog.

import { useCallback, useEffect, useRef, useState } from 'react';
import { Alert, Button, Empty, List, Popconfirm, Space, Tag, Tooltip, Typography, message } from 'antd';
import {
  DeleteOutlined, EyeOutlined, FileImageOutlined, FilePdfOutlined, FileTextOutlined, PaperClipOutlined, PlusOutlined,
} from '@ant-design/icons';
import { showFailure } from '../kit/actionFeedback';
import { networkMode } from '../kit/commandClient';
import { FilePath } from '../kit/FilePath';
import { toPersianDigits } from '../kit/persian';
import { useAttachmentsStore, type Attachment } from './attachmentsStore';

// A size in bytes as the user reads it: bytes, else kilobytes or megabytes with one decimal.
export function formatFileSize(value: unknown): string {
  const n = Number(value);
  const bytes = Number.isFinite(n) ? n : 0;
  if (bytes < 1024) return `${toPersianDigits(bytes)} بایت`;
  if (bytes < 1048576) return `${toPersianDigits((bytes / 1024).toFixed(1))} کیلوبایت`;
  return `${toPersianDigits((bytes / 1048576).toFixed(1))} مگابایت`;
}

const isImage = (a: Attachment) => String(a.mime_type ?? '').startsWith('image/');

function TypeIcon({ mime }: { mime: string | null }) {
  const style = { fontSize: 22 };
  if (String(mime ?? '').startsWith('image/')) return <FileImageOutlined style={{ ...style, color: '#1677ff' }} />;
  if (mime === 'application/pdf') return <FilePdfOutlined style={{ ...style, color: '#cf1322' }} />;
  return <FileTextOutlined style={{ ...style, color: '#8c8c8c' }} />;
}

export interface AttachmentsPanelProps {
  entityType: 'expense' | 'income';
  // A real id or a temporary negative one; absent while there is no owner yet.
  entityId?: number | null;
  required?: boolean;
  disabled?: boolean;
  onCountChange?: (count: number) => void;
}

export function AttachmentsPanel({ entityType, entityId, required = false, disabled = false, onCountChange }: AttachmentsPanelProps) {
  const [items, setItems] = useState<Attachment[]>([]);
  const [loading, setLoading] = useState(false);
  const [adding, setAdding] = useState(false);
  const [previews, setPreviews] = useState<Record<number, string>>({});
  const countChanged = useRef(onCountChange);
  countChanged.current = onCountChange;
  // Answers for an owner, or a list, that is no longer shown are dropped.
  const listRequest = useRef(0);
  const previewRequest = useRef(0);
  useEffect(
    () => () => {
      listRequest.current += 1;
      previewRequest.current += 1;
    },
    [],
  );

  const hasOwner = entityId !== null && entityId !== undefined;

  const load = useCallback(async () => {
    if (entityId === null || entityId === undefined) return;
    const mine = ++listRequest.current;
    setLoading(true);
    try {
      const list = await useAttachmentsStore.getState().getAttachments(entityType, entityId);
      if (mine !== listRequest.current) return;
      setItems(list);
      countChanged.current?.(list.length);
    } catch (error) {
      if (mine === listRequest.current) showFailure(error, 'خطا در بارگذاری مدارک');
    } finally {
      if (mine === listRequest.current) setLoading(false);
    }
  }, [entityType, entityId]);

  useEffect(() => {
    void load();
  }, [load]);

  useEffect(() => {
    const mine = ++previewRequest.current;
    const images = items.filter(isImage);
    if (images.length === 0) {
      setPreviews({});
      return;
    }
    const { loadImagePreview } = useAttachmentsStore.getState();
    void Promise.all(images.map(async (a) => [a.id, await loadImagePreview(a.full_path)] as const)).then((loaded) => {
      if (mine !== previewRequest.current) return;
      const next: Record<number, string> = {};
      for (const [id, url] of loaded) if (url) next[id] = url;
      setPreviews(next);
    });
  }, [items]);

  const add = async () => {
    try {
      const store = useAttachmentsStore.getState();
      const path = await store.pickAttachmentFile();
      if (!path) return;
      setAdding(true);
      await store.addAttachment(entityType, entityId as number, path);
      message.success('مدرک پیوست شد');
      await load();
    } catch (error) {
      showFailure(error, 'افزودن مدرک ناموفق بود');
    } finally {
      setAdding(false);
    }
  };

  const remove = async (id: number) => {
    try {
      await useAttachmentsStore.getState().deleteAttachment(id);
      message.success('مدرک حذف شد');
      await load();
    } catch (error) {
      showFailure(error, 'حذف مدرک ناموفق بود');
    }
  };

  const open = async (id: number) => {
    try {
      await useAttachmentsStore.getState().openAttachment(id);
    } catch (error) {
      showFailure(error, 'باز کردن فایل ناموفق بود');
    }
  };

  const shown = hasOwner ? items : [];

  return (
    <div className="attachments-panel" style={{ marginBottom: 12 }}>
      <div style={{ display: 'flex', justifyContent: 'space-between', alignItems: 'center', marginBottom: 8 }}>
        <Space size={6}>
          <PaperClipOutlined />
          <Typography.Text strong>مدارک پیوست</Typography.Text>
          {required ? <Tag color="red">الزامی</Tag> : <Tag>اختیاری</Tag>}
          {shown.length > 0 && <Tag color="blue">{`${toPersianDigits(shown.length)} فایل`}</Tag>}
        </Space>
        {networkMode === 'client' ? (
          <Typography.Text type="secondary" style={{ fontSize: 12 }} data-attachments-server-only>
            مدرک را روی رایانه سرور پیوست کنید؛ فایل این رایانه از راه شبکه پیوست نمی‌شود.
          </Typography.Text>
        ) : (
          <Button size="small" icon={<PlusOutlined />} loading={adding} disabled={disabled} onClick={() => void add()}>
            افزودن مدرک
          </Button>
        )}
      </div>
      {required && shown.length === 0 && (
        <Alert
          type="warning"
          showIcon
          style={{ marginBottom: 8 }}
          message="برای ثبت این هزینه، پیوست کردن حداقل یک مدرک (فاکتور یا رسید) الزامی است."
        />
      )}
      <List
        size="small"
        bordered
        loading={loading}
        dataSource={shown}
        locale={{ emptyText: <Empty image={Empty.PRESENTED_IMAGE_SIMPLE} description="مدرکی پیوست نشده" /> }}
        renderItem={(a) => (
          <List.Item
            actions={[
              <Tooltip key="open" title="باز کردن فایل">
                <Button type="link" size="small" icon={<EyeOutlined />} aria-label="باز کردن فایل" onClick={() => void open(a.id)} />
              </Tooltip>,
              <Popconfirm
                key="delete"
                title="این مدرک حذف شود؟"
                description="فایل از پوشه مدارک برنامه هم پاک می‌شود."
                okText="بله"
                cancelText="خیر"
                disabled={disabled}
                onConfirm={() => remove(a.id)}
              >
                <Button type="link" danger size="small" icon={<DeleteOutlined />} aria-label="حذف مدرک" disabled={disabled} />
              </Popconfirm>,
            ]}
          >
            <List.Item.Meta
              avatar={
                previews[a.id] ? (
                  <img src={previews[a.id]} alt={a.file_name} width={40} height={40} style={{ objectFit: 'cover', borderRadius: 6 }} />
                ) : (
                  <TypeIcon mime={a.mime_type} />
                )
              }
              title={
                <Typography.Text ellipsis={{ tooltip: <FilePath path={a.file_name} /> }}>
                  <FilePath path={a.file_name} />
                </Typography.Text>
              }
              description={
                <Typography.Text type="secondary" style={{ fontSize: 11 }}>
                  {formatFileSize(a.size_bytes)}
                </Typography.Text>
              }
            />
          </List.Item>
        )}
      />
    </div>
  );
}
