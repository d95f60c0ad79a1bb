// The header's bell: the unread count and a pop-over list of the latest notifications.

import { Badge, Button, Empty, List, Popover } from 'antd';
import { BellOutlined } from '@ant-design/icons';
import { useNotificationsStore } from '../../notifications/notificationsStore';
import { formatDateTime } from '../dates';
import { toPersianDigits } from '../persian';

export function NotificationBell() {
  const notifications = useNotificationsStore((s) => s.notifications);
  const unread = useNotificationsStore((s) => s.unreadCount);
  const content = notifications.length ? (
    <List
      size="small"
      style={{ width: 320, maxHeight: 400, overflow: 'auto' }}
      dataSource={notifications}
      renderItem={(n) => (
        <List.Item>
          <List.Item.Meta title={n.title} description={<>{n.message}<br />{formatDateTime(n.created_at)}</>} />
        </List.Item>
      )}
    />
  ) : (
    <Empty image={Empty.PRESENTED_IMAGE_SIMPLE} />
  );
  return (
    <Popover content={content} trigger="click" placement="bottomLeft">
      <Badge count={unread} overflowCount={99} size="small" title={toPersianDigits(unread)}>
        <Button type="text" shape="circle" icon={<BellOutlined />} aria-label="اعلان‌ها" />
      </Badge>
    </Popover>
  );
}
