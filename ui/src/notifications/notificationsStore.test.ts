import type { NotificationRow } from '../contract/commands';
import { useNotificationsStore } from './notificationsStore';
import { fakeBridge, namesOf, offContract } from '../test/fakeBridge';
import { heldCalls } from '../test/answers';

const row = (id: number, is_read = false): NotificationRow => ({
  id, level: 'info', title: `n${id}`, message: null, is_read, created_at: '2024-01-05 09:34:05',
});

const s = () => useNotificationsStore.getState();
const ids = () => s().notifications.map((n) => n.id);

let consoleError: ReturnType<typeof vi.spyOn>;

beforeEach(() => {
  useNotificationsStore.setState({ notifications: [], unreadCount: 0, syncingAnnouncements: false });
  consoleError = vi.spyOn(console, 'error').mockImplementation(() => {});
});

afterEach(() => {
  vi.restoreAllMocks();
});

describe('the latest answer wins', () => {
  // Each case starts two requests, lets their answers arrive in the given order, and names what the
  // store must hold at the end: the answer of the request started last, whatever the arrival order.
  test.each([
    ['listings, answered in order', 'list', [0, 1]],
    ['listings, the older answering last', 'list', [1, 0]],
    ['counts, answered in order', 'count', [0, 1]],
    ['counts, the older answering last', 'count', [1, 0]],
  ] as const)('%s', async (_what, kind, order) => {
    const { held, handler } = heldCalls<unknown>();
    fakeBridge(kind === 'list'
      ? { get_notifications: handler, get_unread_notification_count: () => 1 }
      : { get_unread_notification_count: handler });
    const start = kind === 'list' ? () => s().fetchNotifications() : () => s().refreshUnreadCount();
    const runs = [start(), start()];
    const answers = kind === 'list' ? [[row(1)], [row(2), row(1)]] : [3, 7];
    for (const i of order) {
      held[i].answer(answers[i]);
      await runs[i];
    }
    if (kind === 'list') expect(ids()).toEqual([2, 1]);
    else expect(s().unreadCount).toBe(7);
  });

  test('a listing overtaken by a newer one asks for no count of its own', async () => {
    const listings = heldCalls<NotificationRow[]>();
    const calls = fakeBridge({ get_notifications: listings.handler, get_unread_notification_count: () => 1 });
    const older = s().fetchNotifications();
    const newer = s().fetchNotifications();
    listings.held[1].answer([row(2)]);
    await newer;
    listings.held[0].answer([row(1)]);
    await older;
    expect(ids()).toEqual([2]);
    expect(namesOf(calls).filter((n) => n === 'get_unread_notification_count')).toHaveLength(1);
  });

  test('a listing asked for before a mark cannot bring back the unread state', async () => {
    useNotificationsStore.setState({ notifications: [row(1)], unreadCount: 1 });
    const listings = heldCalls<NotificationRow[]>();
    fakeBridge({ get_notifications: listings.handler, get_unread_notification_count: () => 0, mark_notification_read: () => null });
    const listing = s().fetchNotifications();
    await s().markAsRead(1);
    listings.held[0].answer([row(1, false)]); // read by the back end before the mark
    await listing;
    expect(s().notifications[0].is_read).toBe(true);
  });

  test('a count asked for before mark-all or clear cannot raise the badge again', async () => {
    for (const action of ['markAllAsRead', 'clearAll'] as const) {
      useNotificationsStore.setState({ notifications: [row(1), row(2)], unreadCount: 2 });
      const counts = heldCalls<number>();
      fakeBridge({ get_unread_notification_count: counts.handler, mark_all_notifications_read: () => null, clear_all_notifications: () => null });
      const count = s().refreshUnreadCount();
      await s()[action]();
      counts.held[0].answer(2);
      await count;
      expect(s().unreadCount, action).toBe(0);
    }
  });
});

describe('changes', () => {
  test('marking one read sets it read locally, then the badge follows the back end', async () => {
    useNotificationsStore.setState({ notifications: [row(1), row(2)], unreadCount: 2 });
    const calls = fakeBridge({ mark_notification_read: () => null, get_unread_notification_count: () => 1 });
    await s().markAsRead(1);
    await vi.waitFor(() => expect(s().unreadCount).toBe(1));
    expect(s().notifications.map((n) => n.is_read)).toEqual([true, false]);
    expect(calls).toEqual([['mark_notification_read', { id: 1 }], ['get_unread_notification_count', {}]]);
  });

  test('mark-all and clear set the badge to 0 themselves; deleting asks for the count', async () => {
    useNotificationsStore.setState({ notifications: [row(1), row(2, true)], unreadCount: 5 });
    let calls = fakeBridge({ mark_all_notifications_read: () => null });
    await s().markAllAsRead();
    expect([s().notifications.every((n) => n.is_read), s().unreadCount]).toEqual([true, 0]);
    expect(namesOf(calls)).toEqual(['mark_all_notifications_read']);

    calls = fakeBridge({ delete_notification: () => null, get_unread_notification_count: () => 0 });
    await s().deleteNotification(1);
    expect(ids()).toEqual([2]);
    await vi.waitFor(() => expect(namesOf(calls)).toEqual(['delete_notification', 'get_unread_notification_count']));

    useNotificationsStore.setState({ unreadCount: 4 });
    calls = fakeBridge({ clear_all_notifications: () => null });
    await s().clearAll();
    expect([ids(), s().unreadCount]).toEqual([[], 0]);
  });

  // Every failure goes to the console with its own text; the store keeps what it had.
  test.each([
    ['fetchNotifications', () => s().fetchNotifications(), 'get_notifications', 'Error loading notifications:'],
    ['refreshUnreadCount', () => s().refreshUnreadCount(), 'get_unread_notification_count', 'Error loading unread notification count:'],
    ['notify', () => s().notify('info', 't', 'm'), 'add_notification', 'Error adding notification:'],
    ['markAsRead', () => s().markAsRead(1), 'mark_notification_read', 'Error marking notification as read:'],
    ['markAllAsRead', () => s().markAllAsRead(), 'mark_all_notifications_read', 'Error marking all notifications as read:'],
    ['deleteNotification', () => s().deleteNotification(1), 'delete_notification', 'Error deleting notification:'],
    ['clearAll', () => s().clearAll(), 'clear_all_notifications', 'Error clearing notifications:'],
  ] as const)('%s failing keeps the state and logs it', async (_name, run, command, text) => {
    useNotificationsStore.setState({ notifications: [row(1), row(2)], unreadCount: 2 });
    const calls = fakeBridge({ [command]: () => { throw 'database is locked'; } });
    await expect(run()).resolves.toBeUndefined();
    expect([ids(), s().notifications[0].is_read, s().unreadCount]).toEqual([[1, 2], false, 2]);
    expect(consoleError).toHaveBeenCalledWith(text, 'database is locked');
    expect(namesOf(calls)).toEqual([command]);
  });

  test('notify sends an empty message as none and lists again', async () => {
    const calls = fakeBridge({ add_notification: () => 5, get_notifications: () => [row(5)], get_unread_notification_count: () => 1 });
    await s().notify('warning', 'عنوان', '');
    expect(calls[0]).toEqual(['add_notification', { level: 'warning', title: 'عنوان', message: null }]);
    expect([ids(), s().unreadCount]).toEqual([[5], 1]);
  });
});

describe('the announcement check', () => {
  test('outside the desktop shell it answers 0 and sends nothing', async () => {
    await expect(s().syncRemoteAnnouncements()).resolves.toBe(0);
    expect(s().syncingAnnouncements).toBe(false);
  });

  test.each([
    ['three new ones: the list already holds them', () => 3, 3, true],
    ['the service unavailable: -1, nothing listed', () => -1, -1, false],
    ['nothing new: 0', () => offContract<number>(null), 0, false],
    ['the check failing: null', () => { throw 'timeout'; }, null, false],
  ])('%s', async (_what, handler, answer, listed) => {
    const calls = fakeBridge({
      sync_remote_announcements: handler, get_notifications: () => [row(3), row(2), row(1)], get_unread_notification_count: () => 3,
    });
    const check = s().syncRemoteAnnouncements();
    expect(s().syncingAnnouncements).toBe(true);
    await expect(check).resolves.toBe(answer);
    expect(s().syncingAnnouncements).toBe(false);
    expect(namesOf(calls).includes('get_notifications')).toBe(listed);
    if (listed) expect([ids(), s().unreadCount]).toEqual([[3, 2, 1], 3]);
    if (answer === null) expect(consoleError).toHaveBeenCalledWith('Error syncing remote announcements:', 'timeout');
  });
});
