// The header's bell: the unread count on a badge, and a pop-over with the latest notifications,
// where one is marked read by a click, deleted, or all are marked read or cleared at once, and where
// the user asks for new announcements and is told the outcome in one short message.
//
// A notification's title and message come from outside (the announcement service): they are shown
// as text only, and only the http and https addresses in a message become links, which open in
// the system's browser, never inside the window.

import type { MouseEvent } from 'react';
import { Badge, Button, Empty, List, Popconfirm, Popover, Tooltip, Typography, message as toast } from 'antd';
import {
  BellOutlined, CheckCircleFilled, CheckOutlined, CloseCircleFilled, DeleteOutlined, ExclamationCircleFilled,
  InfoCircleFilled, SyncOutlined,
} from '@ant-design/icons';
import { onServerPcOnly } from '../kit/commandClient';
import { formatDatabaseTime } from '../kit/dates';
import { HoverTooltip } from '../kit/HoverTooltip';
import { ServerPcOnly } from '../kit/ServerPcOnly';
import { openWithSystem } from '../kit/desktopShell';
import { toPersianDigits } from '../kit/persian';
import type { NotificationRow } from '../contract/commands';
import { useNotificationsStore } from './notificationsStore';
import { messageRuns } from './messageRuns';

// What the check button tells the user of the answer of syncRemoteAnnouncements.
export function announcementCheckMessage(answer: number | null): { kind: 'error' | 'warning' | 'success' | 'info'; text: string } {
  if (answer === null) return { kind: 'error', text: 'بررسی اعلان‌ها ناموفق بود. اتصال اینترنت را بررسی کنید.' };
  if (answer < 0) return { kind: 'warning', text: 'سرور اعلان‌ها در دسترس نیست. کمی بعد دوباره تلاش کنید.' };
  if (answer > 0) return { kind: 'success', text: `${answer} اعلان جدید دریافت شد` };
  return { kind: 'info', text: 'اعلان جدیدی موجود نیست' };
}

function LevelIcon({ level }: { level: string }) {
  switch (level) {
    case 'success': return <CheckCircleFilled style={{ color: '#52c41a' }} />;
    case 'error': return <CloseCircleFilled style={{ color: '#ff4d4f' }} />;
    case 'warning': return <ExclamationCircleFilled style={{ color: '#faad14' }} />;
    default: return <InfoCircleFilled style={{ color: '#1677ff' }} />;
  }
}

function openLink(event: MouseEvent, address: string) {
  event.preventDefault();
  event.stopPropagation(); // a link is not a click on its notification: it stays unread
  openWithSystem(address).catch((error) => console.error('Error opening link:', error));
}

function MessageText({ text }: { text: string }) {
  return (
    <div data-notification-message style={{ fontSize: 12, whiteSpace: 'pre-wrap', overflowWrap: 'anywhere' }}>
      {messageRuns(text).map((run, i) =>
        'link' in run ? (
          <a key={i} href={run.link} rel="noreferrer" onClick={(e) => openLink(e, run.link)}>{run.link}</a>
        ) : (
          <span key={i}>{run.text}</span>
        ),
      )}
    </div>
  );
}

function NotificationItem({ notification: n }: { notification: NotificationRow }) {
  const store = useNotificationsStore.getState;
  return (
    <List.Item
      data-notification={n.id}
      data-unread={n.is_read ? undefined : true}
      onClick={() => {
        if (!n.is_read) void store().markAsRead(n.id);
      }}
      style={{
        background: n.is_read ? 'transparent' : 'rgba(22,119,255,0.06)', borderRadius: 6, paddingInline: 6,
        cursor: n.is_read ? 'default' : 'pointer',
      }}
      actions={[
        <Button
          key="delete" type="text" size="small" icon={<DeleteOutlined />} aria-label="حذف اعلان"
          onClick={(e) => {
            e.stopPropagation();
            void store().deleteNotification(n.id);
          }}
        />,
      ]}
    >
      <List.Item.Meta
        avatar={<LevelIcon level={n.level} />}
        title={<span style={{ fontSize: 13, fontWeight: n.is_read ? 400 : 700 }}>{n.title}</span>}
        description={
          <>
            {n.message && <Typography.Text type="secondary"><MessageText text={n.message} /></Typography.Text>}
            <Typography.Text type="secondary" data-notification-time style={{ fontSize: 11 }}>
              {formatDatabaseTime(n.created_at)}
            </Typography.Text>
          </>
        }
      />
    </List.Item>
  );
}

function Panel() {
  const notifications = useNotificationsStore((s) => s.notifications);
  const syncing = useNotificationsStore((s) => s.syncingAnnouncements);
  const store = useNotificationsStore.getState;

  // Clearing cannot be undone: it asks first, then says what happened (a failed clearing leaves
  // the list as it was).
  const clearAll = async () => {
    await store().clearAll();
    if (store().notifications.length === 0) toast.success('همه اعلان‌ها پاک شد');
    else toast.error('پاک کردن اعلان‌ها انجام نشد');
  };

  const check = async () => {
    const { kind, text } = announcementCheckMessage(await store().syncRemoteAnnouncements());
    toast[kind](text);
  };

  return (
    <div data-notification-panel style={{ width: 340 }}>
      <div style={{ display: 'flex', alignItems: 'center', justifyContent: 'space-between', marginBottom: 6 }}>
        <Typography.Text strong>اعلان‌ها</Typography.Text>
        <span>
          {/* Disabled while any check runs, the shell's timed ones included. */}
          <Tooltip title="بررسی اعلان جدید">
            <Button type="text" size="small" icon={<SyncOutlined spin={syncing} />} disabled={syncing} onClick={check} aria-label="بررسی اعلان جدید" />
          </Tooltip>
          {notifications.length > 0 && (
            <>
              <Tooltip title="علامت‌گذاری همه به‌عنوان خوانده‌شده">
                <Button
                  type="text" size="small" icon={<CheckOutlined />} aria-label="علامت‌گذاری همه به‌عنوان خوانده‌شده"
                  onClick={() => void store().markAllAsRead()}
                />
              </Tooltip>
              <Popconfirm title="همه اعلان‌ها پاک شوند؟" okText="پاک کردن" cancelText="انصراف" okButtonProps={{ danger: true }}
                onConfirm={() => void clearAll()}>
                <Tooltip title="پاک کردن همه">
                  <Button type="text" size="small" icon={<DeleteOutlined />} aria-label="پاک کردن همه" />
                </Tooltip>
              </Popconfirm>
            </>
          )}
        </span>
      </div>
      {notifications.length === 0 ? (
        <Empty image={Empty.PRESENTED_IMAGE_SIMPLE} description="رویدادی ثبت نشده است" />
      ) : (
        <List
          size="small"
          style={{ maxHeight: 360, overflowY: 'auto' }}
          dataSource={notifications}
          rowKey="id"
          renderItem={(n) => <NotificationItem notification={n} />}
        />
      )}
    </div>
  );
}

// On a PC in client mode the LAN server serves no notification or announcement command: the panel
// says so and nothing is read.
const serverPcOnly = () => onServerPcOnly('get_notifications');

export function NotificationBell() {
  const unread = useNotificationsStore((s) => s.unreadCount);
  const content = serverPcOnly() ? (
    <div data-notification-panel style={{ width: 340 }}>
      <ServerPcOnly what="اعلان‌ها" card={false} />
    </div>
  ) : (
    <Panel />
  );
  return (
    <Popover content={content} trigger="click" placement="bottomLeft">
      <HoverTooltip title={unread > 0 ? `${toPersianDigits(unread)} اعلان جدید` : 'اعلان‌ها'}>
        <Badge count={unread} overflowCount={99} size="small" title={toPersianDigits(unread)}>
          <Button type="text" shape="circle" icon={<BellOutlined />} aria-label="اعلان‌ها" />
        </Badge>
      </HoverTooltip>
    </Popover>
  );
}
