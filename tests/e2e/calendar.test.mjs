// The calendar screen and the header's bell in Debian's chromium against the page host's real back
// end: a reminder added on a Jalali day shows on the grid and in the side panel, an expense still
// to be paid that month shows with its amount, and the bell counts an unread notification, opens
// its link with the system and marks it read. The page runs in Tehran's time zone, so that the
// book's UTC time stamps must be moved to be right.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, screenshot, plain, waitUntil } from './harness.mjs';

const ZONE = 'Asia/Tehran';
const LINK = 'https://example.com/release-notes';
const EXPENSE_AMOUNT = 2_750_000;

let session;
let page;
const ipc = (cmd, args) => session.host.ipc(cmd, args);

// Persian digits, and a whole amount grouped as the page writes it.
const faDigits = (text) => String(text).replace(/[0-9]/g, (d) => String.fromCharCode(0x06f0 + Number(d)));
const faAmount = (n) => faDigits(String(n).replace(/\B(?=(\d{3})+(?!\d))/g, '\u066c'));

// The Jalali year, month and day of a Gregorian "YYYY-MM-DD", by the engine's own Persian calendar:
// a reading independent of the page's arithmetic.
function jalaliOf(iso) {
  const parts = new Intl.DateTimeFormat('en-u-ca-persian-nu-latn', { year: 'numeric', month: 'numeric', day: 'numeric', timeZone: 'UTC' })
    .formatToParts(new Date(`${iso}T12:00:00Z`));
  const part = (type) => Number(parts.find((p) => p.type === type).value);
  return { year: part('year'), month: part('month'), day: part('day') };
}

const cellOfDay = (day) => page.locator('[data-day]').filter({ has: page.locator('[data-day-number]', { hasText: new RegExp(`^${faDigits(day)}$`) }) });
const panel = () => page.locator('[data-day-panel]');
const textOf = async (locator) => plain(await locator.innerText());

async function expectMessage(text) {
  await page.locator('.ant-message-notice').filter({ hasText: text }).first().waitFor();
}

before(async () => {
  session = await openPage({
    viewport: { width: 1600, height: 1000 },
    path: '/calendar',
    prepare: async ({ host, browser }) => {
      const cdp = await browser.context.newCDPSession(browser.page);
      await cdp.send('Emulation.setTimezoneOverride', { timezoneId: ZONE });
      await host.ipc('add_notification', { level: 'warning', title: 'نسخه تازه', message: `یادداشت‌های انتشار: ${LINK} را ببینید` });
    },
  });
  page = session.page;
  await page.locator('[data-month-grid]').waitFor();
}, { timeout: 120000 });

after(() => session?.stop());

// Right to left, the previous month lies to the right and its arrow points right; the next month's
// points left.
test('the month arrows point their own ways', async () => {
  const previous = page.getByRole('button', { name: 'ماه قبل' });
  const next = page.getByRole('button', { name: 'ماه بعد' });
  assert.ok(await previous.locator('.anticon-right').count() === 1, 'the previous month\'s arrow points right');
  assert.ok(await next.locator('.anticon-left').count() === 1, 'the next month\'s arrow points left');
  assert.ok((await previous.boundingBox()).x > (await next.boundingBox()).x);
  for (const b of [previous, next]) {
    assert.equal(await b.locator('svg').evaluate((el) => getComputedStyle(el).transform), 'none');
  }
});

test('a reminder added on a Jalali day shows on the grid and in the side panel', { timeout: 60000 }, async () => {
  const cell = cellOfDay(10);
  const date = await cell.getAttribute('data-day');
  const jalali = jalaliOf(date);
  assert.equal(jalali.day, 10);
  assert.match(await textOf(page.locator('[data-month-title]')), new RegExp(faDigits(jalali.year)));

  await cell.click();
  assert.match(await textOf(panel().locator('[data-day-long-date]')), new RegExp(`^\\S+ ${faDigits(10)} \\S+ ${faDigits(jalali.year)}$`));
  await panel().getByRole('button', { name: /افزودن یادآوری/ }).click();
  const form = page.getByRole('dialog');
  // The title has the focus as the dialog opens; Enter in it saves.
  const title = form.getByPlaceholder('مثال: جلسه با مشتری');
  await page.waitForFunction(() => document.activeElement?.getAttribute('placeholder') === 'مثال: جلسه با مشتری');
  await form.getByPlaceholder('توضیحات...').fill('با مالک تماس گرفته شود');
  await title.fill('تمدید قرارداد اجاره');
  await title.press('Enter');
  await expectMessage('یادآوری ثبت شد');
  await form.waitFor({ state: 'detached' });

  await cell.locator('[data-day-reminder]', { hasText: 'تمدید قرارداد اجاره' }).waitFor();
  const row = panel().locator('[data-reminder-row]');
  await row.waitFor();
  assert.match(await textOf(row), /تمدید قرارداد اجاره[\s\S]*با مالک تماس گرفته شود[\s\S]*یادآوری/);

  const [stored] = await ipc('get_calendar_reminders', { startDate: date, endDate: date });
  assert.deepEqual([stored.title, stored.description, stored.event_type, stored.is_completed], ['تمدید قرارداد اجاره', 'با مالک تماس گرفته شود', 'reminder', false]);
});

test('an expense still to be paid that month shows on its day and in the month to pay, with its amount', { timeout: 60000 }, async () => {
  const date = await cellOfDay(15).getAttribute('data-day');
  const category = (await ipc('get_expense_categories')).find((c) => c.parent_id !== null);
  await ipc('add_expense', { expense: {
    expense_date: date, category_id: category.id, amount: EXPENSE_AMOUNT, payment_method: 'cash', payment_status: 'pending',
    description: 'قبض برق دفتر',
  } });
  // The screen loads a month when it opens and on a change of month.
  await page.reload();
  const cell = cellOfDay(15);
  const title = `هزینه: ${category.name}`;
  // A day cell cuts a title after 18 characters.
  const chars = Array.from(title);
  const cellTitle = chars.length > 18 ? `${chars.slice(0, 18).join('')}...` : title;
  const shown = cell.locator('[data-day-event]');
  await shown.waitFor();
  assert.equal(plain(await shown.innerText()), plain(cellTitle));
  assert.equal(await cell.locator('[data-dot="#eb2f96"]').count(), 1);

  await cell.click();
  const card = panel().locator('[data-event-card^="expense_"]');
  await card.waitFor(); // the day opens on its expenses and top-ups
  const cardText = await textOf(card);
  assert.ok(cardText.includes(plain(title)), cardText);
  assert.ok(cardText.includes(`${faAmount(EXPENSE_AMOUNT)} تومان`), cardText);
  assert.ok(cardText.includes('قبض برق دفتر') && cardText.includes('در انتظار'), cardText);

  const toPay = page.locator('[data-summary-card="pay"] [data-summary-total]');
  assert.equal(await textOf(toPay), `${faAmount(EXPENSE_AMOUNT)} تومان`);
  await page.waitForFunction(() => document.getAnimations().length === 0);
  await screenshot(page, 'calendar-month');
});

test('the bell counts the unread notification, opens its link with the system, and marks it read', { timeout: 60000 }, async () => {
  const badge = page.locator('.main-layout-header .ant-badge .ant-scroll-number');
  await page.locator('.main-layout-header .ant-badge .ant-scroll-number[title="۱"]').waitFor();
  await page.locator('.main-layout-header').getByRole('button', { name: 'اعلان‌ها' }).click();
  const item = page.locator('[data-notification-panel] [data-notification]');
  await item.waitFor();

  // The book's UTC stamp, shown at Tehran's time.
  const [stored] = await ipc('get_notifications', { limit: 1 });
  const local = new Date(Date.parse(`${stored.created_at.replace(' ', 'T')}Z`) + 210 * 60000);
  const hhmm = `${String(local.getUTCHours()).padStart(2, '0')}:${String(local.getUTCMinutes()).padStart(2, '0')}`;
  assert.match(await textOf(item.locator('[data-notification-time]')), new RegExp(`، ${faDigits(hhmm)}:`));
  await page.mouse.move(800, 900); // the bell's tooltip away from the panel's title
  await page.locator('.ant-tooltip').filter({ hasText: 'اعلان جدید' }).waitFor({ state: 'hidden' });
  await page.waitForFunction(() => document.getAnimations().length === 0); // the pop-over has opened
  await screenshot(page, 'calendar-bell');

  await item.getByRole('link', { name: LINK }).click();
  await waitUntil(() => session.host.record(), (r) => r.opened.includes(LINK), 'the link to be opened with the system');
  assert.equal(await item.getAttribute('data-unread'), 'true');

  await item.locator('.ant-list-item-meta-title').click();
  await badge.waitFor({ state: 'detached' });
  assert.equal(await item.getAttribute('data-unread'), null);
  assert.equal(await ipc('get_unread_notification_count'), 0);

  // Clearing all asks first: declined, the notification stays; confirmed, all go and it says so.
  const clearAll = page.locator('[data-notification-panel]').getByRole('button', { name: 'پاک کردن همه' });
  const question = page.locator('.ant-popconfirm').filter({ hasText: 'همه اعلان‌ها پاک شوند؟' });
  await clearAll.click();
  await question.getByRole('button', { name: 'انصراف' }).click();
  await question.waitFor({ state: 'hidden' });
  assert.equal((await ipc('get_notifications', { limit: 10 })).length, 1);
  await clearAll.click();
  await question.getByRole('button', { name: 'پاک کردن' }).click();
  await expectMessage('همه اعلان‌ها پاک شد');
  assert.deepEqual(await ipc('get_notifications', { limit: 10 }), []);
});

test('a month of six weeks fits a 1280×720 window, its last week in view', { timeout: 60000 }, async () => {
  await page.setViewportSize({ width: 1280, height: 720 });
  try {
    await page.goto(`${session.host.url}/calendar`);
    const weeksShown = () => page.locator('[data-month-grid] [data-day], [data-month-grid] [data-empty-cell]').count();
    // A month that starts late in the week spills into a sixth week; one comes within a year.
    for (let months = 0; (await weeksShown()) <= 35; months += 1) {
      assert.ok(months < 12, 'no month of six weeks within a year');
      const title = await page.locator('[data-month-title]').innerText();
      await page.getByRole('button', { name: 'ماه بعد' }).click();
      await page.waitForFunction((before) => document.querySelector('[data-month-title]')?.innerText !== before, title);
    }
    await page.evaluate(() => document.fonts.ready.then(() => true));
    const fit = await page.evaluate(() => {
      const area = document.querySelector('main');
      const days = [...document.querySelectorAll('[data-month-grid] [data-day]')];
      return {
        areaBottom: area.getBoundingClientRect().bottom,
        lastBottom: days[days.length - 1].getBoundingClientRect().bottom,
        scrolls: area.scrollHeight > area.clientHeight,
        shortest: Math.min(...days.map((d) => d.getBoundingClientRect().height)),
      };
    });
    await screenshot(page, 'calendar-1280x720');
    assert.ok(fit.lastBottom <= fit.areaBottom, `the last week ends at ${fit.lastBottom}, the window's area at ${fit.areaBottom}`);
    assert.equal(fit.scrolls, false, 'the screen scrolls');
    // A day still shows its number, its dots and a line of its entries.
    assert.ok(fit.shortest >= 72, `a day is ${fit.shortest} pixels high`);
  } finally {
    await page.setViewportSize({ width: 1600, height: 1000 });
  }
});
