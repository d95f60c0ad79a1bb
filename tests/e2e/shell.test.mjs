// The page shell in Debian's chromium against the page host: right-to-left Persian, a menu entry
// for every screen that opens it, the view menu's dashboard layouts, today's Jalali date in the
// header, the zoom buttons, and a screenshot of the first screen.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, screenshot, plain, waitUntil } from './harness.mjs';

let session;

before(async () => {
  session = await openPage({ viewport: { width: 1600, height: 900 } });
  await session.page.waitForURL(/\/cashflow$/);
  await session.page.locator('.main-layout-header').waitFor();
});

after(() => session?.stop());

// Today as the header writes it, from the engine's own Persian calendar: an independent reading.
function todayLong() {
  const parts = Object.fromEntries(
    new Intl.DateTimeFormat('fa-IR-u-ca-persian', { weekday: 'long', day: 'numeric', month: 'long', year: 'numeric' })
      .formatToParts(new Date()).map((p) => [p.type, p.value]));
  return `${parts.weekday} ${parts.day} ${parts.month} ${parts.year.replace(/\s.*$/, '')}`;
}

test('the index redirects to the cashflow screen without keeping / in the history', async () => {
  const { page, host } = session;
  const before = await page.evaluate(() => history.length);
  await page.goto(host.url + '/');
  await page.waitForURL(/\/cashflow$/);
  const after = await page.evaluate(() => history.length);
  assert.equal(after - before, 1);
});

test('the page is right-to-left Persian with the sidebar on the right', async () => {
  const { page } = session;
  assert.deepEqual(await page.evaluate(() => [document.documentElement.lang, document.documentElement.dir]), ['fa', 'rtl']);
  assert.equal(plain(await page.title()), plain('ورقش — مدیریت تنخواه‌گردان'));
  const sider = await page.locator('.ant-layout-sider').boundingBox();
  const width = page.viewportSize().width;
  assert.ok(sider.x + sider.width >= width - 1 && sider.x > width / 2, `sidebar at ${sider.x}`);
  assert.equal(await page.locator('.screen-menu').evaluate((menu) => getComputedStyle(menu).direction), 'rtl',
    'the menu is laid out right-to-left');
  const [icon, label] = await page.locator('.screen-menu-item').first().evaluate((item) =>
    [item.querySelector('.screen-menu-icon'), item.querySelector('.screen-menu-label')].map((e) => e.getBoundingClientRect().width));
  assert.ok(icon > 0 && label <= 1, 'collapsed, an entry shows its icon alone');
  const font = await page.evaluate(() => getComputedStyle(document.querySelector('button')).fontFamily);
  assert.match(font, /Vazirmatn FD/);
});

// Each menu entry, in order, with what its screen draws.
const MENU = [
  ['هزینه‌ها', /\/cashflow$/, '.cashflow-screen'],
  ['صندوق و بانک', /\/accounts$/, '[data-screen="accounts"]'],
  ['طرف‌حساب‌ها', /\/contacts$/, '[data-screen="contacts"]'],
  ['تقویم مالی', /\/calendar$/, '[data-screen="calendar"]'],
  ['ارتباط با مشتریان', /\/crm$/, '[data-crm-screen]'],
  ['پیامک', /\/sms-campaigns$/, '[data-screen="sms-campaigns"]'],
  ['تنظیمات', /\/settings$/, '[data-screen="settings"]'],
];

test('the menu has an entry for every screen, in order, and the cashflow entry is selected', async () => {
  const { page } = session;
  const entries = await page.locator('.screen-menu-item').evaluateAll((items) => items.map((i) => i.textContent.trim()));
  assert.deepEqual(entries.map(plain), MENU.map(([label]) => plain(label)));
  assert.equal(plain(await page.locator('.screen-menu-item-selected').textContent()), plain('هزینه‌ها'));
});

test('every menu entry opens its screen and is then the selected one', async () => {
  const { page } = session;
  for (const [label, address, screen] of [...MENU.slice(1), MENU[0]]) {
    await page.locator('.screen-menu-item').filter({ hasText: label }).click();
    await page.waitForURL(address);
    await page.locator(screen).first().waitFor();
    assert.equal(plain(await page.locator('.screen-menu-item-selected').textContent()), plain(label), label);
  }
});

test("the view menu's dashboard layouts each open their screen and are kept, and its appearance entry the settings", async () => {
  const { page, host } = session;
  const choose = async (label) => {
    await page.getByRole('button', { name: 'نمایش' }).click();
    await page.locator('.ant-dropdown-menu-submenu-title').filter({ hasText: 'طرح داشبورد' }).hover();
    await page.locator('.ant-dropdown-menu-item').filter({ hasText: label }).click();
  };
  await choose('تقویم مالی');
  await page.waitForURL(/\/calendar$/);
  await page.locator('[data-screen="calendar"]').waitFor();
  await waitUntil(() => host.ipc('get_setting', { key: 'dashboard_layout' }), (v) => v === 'calendar', 'the stored layout');
  await choose('تنخواه');
  await page.waitForURL(/\/cashflow$/);
  await page.locator('.cashflow-screen').waitFor();
  await waitUntil(() => host.ipc('get_setting', { key: 'dashboard_layout' }), (v) => v === 'imprest', 'the stored layout');
  // The menu's other entry opens the settings screen.
  await page.getByRole('button', { name: 'نمایش' }).click();
  await page.locator('.ant-dropdown-menu-item').filter({ hasText: 'تنظیمات ظاهر' }).click();
  await page.waitForURL(/\/settings$/);
  await page.locator('[data-screen="settings"]').waitFor();
  await page.locator('.screen-menu-item').filter({ hasText: 'هزینه‌ها' }).click();
  await page.waitForURL(/\/cashflow$/);
});

test("the header shows today's long Jalali date in Persian digits", async () => {
  const text = (await session.page.getByTestId('header-date').textContent()).trim();
  assert.equal(plain(text), plain(todayLong()));
  assert.match(text, /[۰-۹]/);
  assert.doesNotMatch(text, /[0-9]/);
});

test('the zoom buttons set the web view zoom in steps of ten percent', async () => {
  const { page, host } = session;
  await page.getByRole('button', { name: plain('بزرگ کردن نوشته‌ها و آیتم‌ها') }).or(
    page.getByRole('button', { name: 'بزرگ کردن نوشته‌ها و آیتم‌ها' })).first().click();
  // The zoom reaches the shell as a bridge call the button does not wait for.
  const zoom = await waitUntil(async () => (await host.record()).zoom, (z) => z === 1.1, 'the zoom of 1.1');
  assert.equal(zoom, 1.1);
});

test('the component kit speaks Persian: the empty notification list', async () => {
  const { page } = session;
  await page.getByRole('button', { name: plain('اعلان‌ها') }).or(page.getByRole('button', { name: 'اعلان‌ها' })).first().click();
  const empty = page.locator('.ant-popover .ant-empty');
  await empty.waitFor();
  // The bell writes its own text under the picture; the picture's title is the kit's, and English
  // there would mean the kit's Persian locale was lost in the build.
  assert.equal(plain(await empty.locator('.ant-empty-description').textContent()), plain('رویدادی ثبت نشده است'));
  assert.equal(plain(await empty.locator('.ant-empty-image title').textContent()), plain('داده‌ای موجود نیست'));
  await page.keyboard.press('Escape');
  await page.locator('.main-layout-header').click({ position: { x: 600, y: 20 } });
});

test('the search dialog opens with its title and placeholder', async () => {
  const { page } = session;
  await page.getByRole('button', { name: 'جستجو' }).click();
  const dialog = page.locator('.ant-modal');
  await dialog.waitFor();
  assert.equal(plain(await dialog.locator('.ant-modal-title').textContent()), 'جستجو');
  assert.equal(plain(await dialog.locator('input').getAttribute('placeholder')), plain('نام طرف‌حساب، شماره هزینه، شرح هزینه...'));
  await dialog.locator('.ant-modal-close').click();
  await dialog.waitFor({ state: 'hidden' });
});

test('a contact ledger path selects the contacts entry; an unknown path shows nothing', async () => {
  const { page, host } = session;
  await page.goto(host.url + '/contacts/7/ledger');
  await page.locator('.main-layout-header').waitFor();
  assert.equal(plain(await page.locator('.screen-menu-item-selected').textContent()), plain('طرف‌حساب‌ها'));
  await page.goto(host.url + '/no-such-screen');
  // The shell sets the document's density once it has rendered the routes: from then on, a missing
  // header means that the path rendered none.
  await page.waitForFunction(() => document.documentElement.hasAttribute('data-density'));
  assert.equal(await page.locator('.main-layout-header').count(), 0);
  await page.goto(host.url + '/');
  await page.waitForURL(/\/cashflow$/);
  await page.locator('.main-layout-header').waitFor();
  // The first screen as the user sees it: its (empty) list shown and its fonts loaded.
  await page.getByText('هزینه‌ای ثبت نشده').waitFor();
  await page.evaluate(() => document.fonts.ready.then(() => true));
  await screenshot(page, 'shell-first-screen');
});
