// Notifications of the header's bell, and the check for new announcements.

import { create } from 'zustand';
import { hasDesktopBridge, invokeCommand } from '../shell/commandClient';

// One notification as get_notifications lists it; created_at is the book's UTC time
// "YYYY-MM-DD HH:MM:SS".
export interface NotificationRow {
  id: number;
  level: 'info' | 'success' | 'warning' | 'error';
  title: string;
  message: string | null;
  is_read: boolean;
  created_at: string;
}

interface NotificationsState {
  notifications: NotificationRow[];
  unreadCount: number;
  fetchNotifications: () => Promise<void>;
  syncRemoteAnnouncements: () => Promise<number | null>;
}

let latestRequest = 0;

export const useNotificationsStore = create<NotificationsState>()((set, get) => ({
  notifications: [],
  unreadCount: 0,
  fetchNotifications: async () => {
    const request = ++latestRequest;
    try {
      const rows = await invokeCommand<NotificationRow[] | null>('get_notifications', { limit: 50 });
      if (request !== latestRequest) return; // a newer fetch has started: its reply wins
      set({ notifications: rows ?? [] });
      const unread = await invokeCommand<number | null>('get_unread_notification_count');
      if (request === latestRequest) set({ unreadCount: unread ?? 0 });
    } catch (error) {
      console.error('Error fetching notifications:', error);
    }
  },
  syncRemoteAnnouncements: async () => {
    if (!hasDesktopBridge()) return 0;
    try {
      const count = await invokeCommand<number>('sync_remote_announcements');
      if (count > 0) await get().fetchNotifications();
      return count;
    } catch (error) {
      console.error('Error syncing announcements:', error);
      return null;
    }
  },
}));
