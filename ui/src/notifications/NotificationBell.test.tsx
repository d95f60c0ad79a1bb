import { fireEvent, render, screen, waitFor } from '@testing-library/react';
import { NotificationBell, announcementCheckMessage } from './NotificationBell';
import { messageRuns } from './messageRuns';
import type { NotificationRow } from '../contract/commands';
import { useNotificationsStore } from './notificationsStore';
import { fakeBridge, namesOf } from '../test/fakeBridge';
import { plain } from '../test/text';

const row = (id: number, extra: Partial<NotificationRow> = {}): NotificationRow => ({
  id, level: 'info', title: `n${id}`, message: null, is_read: false, created_at: '2024-01-05 09:34:05', ...extra,
});

beforeEach(() => {
  useNotificationsStore.setState({ notifications: [], unreadCount: 0, syncingAnnouncements: false });
});

test.each([
  ['نسخه تازه https://example.com/notes?a=1 را ببینید', [
    { text: 'نسخه تازه ' }, { link: 'https://example.com/notes?a=1' }, { text: ' را ببینید' }]],
  ['http://a.b\nو https://c.d', [{ link: 'http://a.b' }, { text: '\nو ' }, { link: 'https://c.d' }]],
  ['javascript:alert(1) ftp://x.y www.example.com', [{ text: 'javascript:alert(1) ftp://x.y www.example.com' }]],
  ['<a href="https://x.y">x</a>', [{ text: '<a href="' }, { link: 'https://x.y">x</a>' }]],
  ['', []],
])('the message %j is cut into %j', (message, runs) => {
  expect(messageRuns(message)).toEqual(runs);
});

test.each([
  [null, 'error', 'بررسی اعلان‌ها ناموفق بود. اتصال اینترنت را بررسی کنید.'],
  [-1, 'warning', 'سرور اعلان‌ها در دسترس نیست. کمی بعد دوباره تلاش کنید.'],
  [3, 'success', '3 اعلان جدید دریافت شد'],
  [0, 'info', 'اعلان جدیدی موجود نیست'],
])('an announcement check answering %j shows the %s message', (answer, kind, text) => {
  expect(announcementCheckMessage(answer)).toEqual({ kind, text });
});

async function openPanel() {
  render(<NotificationBell />);
  fireEvent.click(screen.getByRole('button', { name: 'اعلان‌ها' }));
  return waitFor(() => {
    const panel = document.querySelector('[data-notification-panel]');
    if (!panel) throw new Error('the panel is not open');
    return panel as HTMLElement;
  });
}

test('titles and messages show as text; an address opens with the system and leaves its notification unread', async () => {
  useNotificationsStore.setState({
    unreadCount: 1,
    notifications: [row(1, { title: '<img src=x onerror=alert(1)>', message: 'ببینید <b>https://example.com/a</b> را' })],
  });
  const calls = fakeBridge({ 'plugin:shell|open': () => null });
  const panel = await openPanel();
  expect(panel.querySelector('img, b')).toBeNull();
  expect(panel.textContent).toContain('<img src=x onerror=alert(1)>');
  const links = panel.querySelectorAll('a[href]');
  expect([...links].map((a) => a.getAttribute('href'))).toEqual(['https://example.com/a</b>']);
  fireEvent.click(links[0]);
  await waitFor(() => expect(calls).toEqual([['plugin:shell|open', { path: 'https://example.com/a</b>' }]]));
  expect(useNotificationsStore.getState().notifications[0].is_read).toBe(false);
});

test('a click marks an unread notification read and never a read one; an unknown level shows the information icon', async () => {
  useNotificationsStore.setState({ unreadCount: 1, notifications: [row(2), row(1, { is_read: true, level: 'mystery' })] });
  const calls = fakeBridge({ mark_notification_read: () => null, get_unread_notification_count: () => 0 });
  const panel = await openPanel();
  const items = panel.querySelectorAll<HTMLElement>('[data-notification]');
  expect(items[0].style.background).toBe('rgba(22, 119, 255, 0.06)');
  expect(items[1].style.background).toBe('transparent');
  expect(items[1].querySelector('.anticon-info-circle')).not.toBeNull();
  fireEvent.click(items[1]);
  fireEvent.click(items[0]);
  await waitFor(() => expect(useNotificationsStore.getState().unreadCount).toBe(0));
  expect(namesOf(calls)).toEqual(['mark_notification_read', 'get_unread_notification_count']);
  expect(calls[0][1]).toEqual({ id: 2 });
});

test('after deleting the last notification the panel is empty and offers neither mark-all nor clear', async () => {
  useNotificationsStore.setState({ unreadCount: 1, notifications: [row(1)] });
  fakeBridge({ delete_notification: () => null, get_unread_notification_count: () => 0 });
  const panel = await openPanel();
  expect(screen.getByRole('button', { name: 'پاک کردن همه' })).toBeInTheDocument();
  fireEvent.click(screen.getByRole('button', { name: 'حذف اعلان' }));
  await waitFor(() => expect(plain(panel.textContent)).toContain(plain('رویدادی ثبت نشده است')));
  expect(screen.queryByRole('button', { name: 'پاک کردن همه' })).toBeNull();
  expect(screen.queryByRole('button', { name: 'علامت‌گذاری همه به‌عنوان خوانده‌شده' })).toBeNull();
});

test('clearing all asks first: no keeps every notification, yes clears them and says so', async () => {
  useNotificationsStore.setState({ unreadCount: 2, notifications: [row(2), row(1)] });
  const calls = fakeBridge({ clear_all_notifications: () => null });
  await openPanel();
  fireEvent.click(screen.getByRole('button', { name: 'پاک کردن همه' }));
  const question = await screen.findByText(plain('همه اعلان‌ها پاک شوند؟'), { normalizer: plain });
  expect(calls).toEqual([]);
  fireEvent.click(screen.getByRole('button', { name: 'انصراف' }));
  await waitFor(() => expect(question).not.toBeVisible());
  expect(calls).toEqual([]);
  expect(document.querySelectorAll('[data-notification]')).toHaveLength(2);

  fireEvent.click(screen.getByRole('button', { name: 'پاک کردن همه' }));
  fireEvent.click(await screen.findByRole('button', { name: 'پاک کردن' }));
  await waitFor(() => expect(plain(document.body.textContent)).toContain(plain('همه اعلان‌ها پاک شد')));
  expect(namesOf(calls)).toEqual(['clear_all_notifications']);
  expect(useNotificationsStore.getState().unreadCount).toBe(0);
});

test('the check button shows on an empty list, spins and stays disabled while the check runs, then tells the count', async () => {
  let answer: (count: number) => void = () => {};
  const calls = fakeBridge({
    sync_remote_announcements: () => new Promise<number>((resolve) => { answer = resolve; }),
    get_notifications: () => [row(5), row(4)],
    get_unread_notification_count: () => 2,
  });
  await openPanel();
  const check = screen.getByRole('button', { name: 'بررسی اعلان جدید' });
  fireEvent.click(check);
  await waitFor(() => expect(check).toBeDisabled());
  expect(check.querySelector('.anticon-spin')).not.toBeNull();
  answer(2);
  await waitFor(() => expect(plain(document.body.textContent)).toContain('2 اعلان جدید دریافت شد'));
  expect(check).toBeEnabled();
  expect(check.querySelector('.anticon-spin')).toBeNull();
  expect(document.querySelectorAll('[data-notification]')).toHaveLength(2);
  expect(namesOf(calls)).toEqual(['sync_remote_announcements', 'get_notifications', 'get_unread_notification_count']);
});

test('a failed check tells the user to look at the connection and lists nothing again', async () => {
  const calls = fakeBridge({ sync_remote_announcements: () => { throw 'timed out'; } });
  const consoleError = vi.spyOn(console, 'error').mockImplementation(() => {});
  await openPanel();
  fireEvent.click(screen.getByRole('button', { name: 'بررسی اعلان جدید' }));
  await waitFor(() => expect(plain(document.body.textContent)).toContain(plain('بررسی اعلان‌ها ناموفق بود. اتصال اینترنت را بررسی کنید.')));
  expect(namesOf(calls)).toEqual(['sync_remote_announcements']);
  expect(consoleError).toHaveBeenCalledWith('Error syncing remote announcements:', 'timed out');
  consoleError.mockRestore();
});

test('an automatic check under way keeps the check button disabled', async () => {
  useNotificationsStore.setState({ syncingAnnouncements: true });
  await openPanel();
  expect(screen.getByRole('button', { name: 'بررسی اعلان جدید' })).toBeDisabled();
});
