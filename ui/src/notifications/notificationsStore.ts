// Notifications of the header's bell, and the check for new announcements.
//
// No action throws: a failure goes to the console and the state keeps its last good value. The
// commands may answer in any order, so listings and counts each carry a ticket: an answer is
// applied only while its ticket is still the latest, and an older answer that arrives after a
// newer one is dropped. A change made here after its command succeeded (marking, deleting,
// clearing) also takes a new ticket, so that a listing or count asked for before the change
// cannot bring back the state from before it.

import { create } from 'zustand';
import type { NotificationRow } from '../contract/commands';
import { hasDesktopBridge, invokeCommand, onServerPcOnly } from '../kit/commandClient';

export const NOTIFICATION_LIST_LIMIT = 50;

interface NotificationsState {
  // The newest first; created_at is the book's UTC time "YYYY-MM-DD HH:MM:SS".
  notifications: NotificationRow[];
  unreadCount: number;
  syncingAnnouncements: boolean;
  fetchNotifications: () => Promise<void>;
  refreshUnreadCount: () => Promise<void>;
  syncRemoteAnnouncements: () => Promise<number | null>;
  notify: (level: string, title: string, message?: string | null) => Promise<void>;
  markAsRead: (id: number) => Promise<void>;
  markAllAsRead: () => Promise<void>;
  deleteNotification: (id: number) => Promise<void>;
  clearAll: () => Promise<void>;
}

let listingTicket = 0;
let countTicket = 0;

export const useNotificationsStore = create<NotificationsState>()((set, get) => {
  // Runs a change's command; on success applies its local change and answers true.
  const change = async (work: () => Promise<unknown>, apply: () => void, failure: string): Promise<boolean> => {
    try {
      await work();
    } catch (error) {
      console.error(failure, error);
      return false;
    }
    listingTicket += 1;
    apply();
    return true;
  };

  return {
    notifications: [],
    unreadCount: 0,
    syncingAnnouncements: false,

    // The newest 50, then the unread count of the whole table.
    // On a PC in client mode the LAN server serves no notification or announcement command: the
    // reads and the check send nothing (the bell's panel says where they are kept).
    fetchNotifications: async () => {
      if (onServerPcOnly('get_notifications')) return;
      const ticket = ++listingTicket;
      try {
        const rows = await invokeCommand('get_notifications', { limit: NOTIFICATION_LIST_LIMIT });
        if (ticket !== listingTicket) return;
        set({ notifications: rows ?? [] });
      } catch (error) {
        console.error('Error loading notifications:', error);
        return;
      }
      await get().refreshUnreadCount();
    },

    refreshUnreadCount: async () => {
      if (onServerPcOnly('get_unread_notification_count')) return;
      const ticket = ++countTicket;
      try {
        const count = await invokeCommand('get_unread_notification_count');
        if (ticket === countTicket) set({ unreadCount: Number(count ?? 0) || 0 });
      } catch (error) {
        console.error('Error loading unread notification count:', error);
      }
    },

    // The number of new notifications (the list already holds them when it is above 0), -1 when
    // the announcement service was not available, or null when the check failed. Outside the
    // desktop shell there is nothing to check.
    syncRemoteAnnouncements: async () => {
      if (!hasDesktopBridge() || onServerPcOnly('sync_remote_announcements')) return 0;
      set({ syncingAnnouncements: true });
      try {
        const count = Number((await invokeCommand('sync_remote_announcements')) ?? 0) || 0;
        if (count > 0) await get().fetchNotifications();
        return count;
      } catch (error) {
        console.error('Error syncing remote announcements:', error);
        return null;
      } finally {
        set({ syncingAnnouncements: false });
      }
    },

    notify: async (level, title, message) => {
      try {
        await invokeCommand('add_notification', { level, title, message: message ? message : null });
      } catch (error) {
        console.error('Error adding notification:', error);
        return;
      }
      await get().fetchNotifications();
    },

    markAsRead: async (id) => {
      const done = await change(
        () => invokeCommand('mark_notification_read', { id }),
        () => set({ notifications: get().notifications.map((n) => (n.id === id ? { ...n, is_read: true } : n)) }),
        'Error marking notification as read:',
      );
      if (done) void get().refreshUnreadCount();
    },

    markAllAsRead: async () => {
      await change(
        () => invokeCommand('mark_all_notifications_read'),
        () => {
          countTicket += 1;
          set({ notifications: get().notifications.map((n) => ({ ...n, is_read: true })), unreadCount: 0 });
        },
        'Error marking all notifications as read:',
      );
    },

    deleteNotification: async (id) => {
      const done = await change(
        () => invokeCommand('delete_notification', { id }),
        () => set({ notifications: get().notifications.filter((n) => n.id !== id) }),
        'Error deleting notification:',
      );
      if (done) void get().refreshUnreadCount();
    },

    clearAll: async () => {
      await change(
        () => invokeCommand('clear_all_notifications'),
        () => {
          countTicket += 1;
          set({ notifications: [], unreadCount: 0 });
        },
        'Error clearing notifications:',
      );
    },
  };
});
