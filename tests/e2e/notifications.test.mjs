// The notifications the page asks for at start-up, in Debian's chromium against the page host's real
// back end: the bell counts the unread ones the book holds and lists them newest first, and the
// calendar commands answer the page through the same bridge.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, plain } from './harness.mjs';

let session;

before(async () => {
  session = await openPage({
    prepare: async ({ host }) => {
      const older = await host.ipc('add_notification', { level: 'info', title: 'اعلان قدیمی' });
      await host.ipc('mark_notification_read', { id: older });
      await host.ipc('add_notification', { level: 'warning', title: 'نسخه تازه', message: 'جزئیات' });
    },
  });
  await session.page.waitForURL(/\/cashflow$/);
  await session.page.locator('.main-layout-header').waitFor();
});

after(() => session?.stop());

test('the bell counts the unread notification and lists both, newest first', async () => {
  const { page } = session;
  const bell = page.getByRole('button', { name: plain('اعلان‌ها') }).or(page.getByRole('button', { name: 'اعلان‌ها' })).first();
  // The badge appears once the store has the count from the back end.
  await page.locator('.ant-badge .ant-scroll-number[title="۱"]').waitFor();
  await bell.click();
  const titles = page.locator('.ant-popover .ant-list-item-meta-title');
  await titles.nth(1).waitFor();
  assert.deepEqual((await titles.allTextContents()).map(plain), ['نسخه تازه', 'اعلان قدیمی']);
  await page.keyboard.press('Escape');
});

test('the calendar commands answer the page from the worker pool', async () => {
  const answer = await session.page.evaluate(async () => {
    const bridge = window.__VARQESH_BRIDGE__;
    const id = await bridge.invoke('add_calendar_reminder', { reminder: { event_date: '2024-03-10', title: 'یادآوری' } });
    const reminders = await bridge.invoke('get_calendar_reminders', { startDate: '2024-03-01', endDate: '2024-03-31' });
    const events = await bridge.invoke('get_financial_events', { startDate: '2024-03-01', endDate: '2024-03-31' });
    return { id, titles: reminders.map((r) => r.title), events };
  });
  assert.equal(typeof answer.id, 'number');
  assert.deepEqual(answer.titles, ['یادآوری']);
  assert.deepEqual(answer.events, []);
});
