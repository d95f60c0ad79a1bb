// The settings screen in Debian's chromium against the page host's real back end: every panel on
// its own, a currency label that the cashflow list then shows, a backup through the save dialog and
// its time in the table, sample data refused on a book in use, the book emptied behind its tick box
// and filled with sample data, and at last the backup restored, which asks for a restart that ends
// the program.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { artifactsDir, openPage, screenshot, plain, waitUntil } from './harness.mjs';

let session;
let host;
let page;
const ipc = (cmd, args) => session.host.ipc(cmd, args);

before(async () => {
  session = await openPage({
    viewport: { width: 1400, height: 900 },
    prepare: async ({ host: h }) => {
      const category = (await h.ipc('get_expense_categories')).find((c) => c.parent_id !== null);
      await h.ipc('add_expense', { expense: {
        expense_date: '2025-03-20', category_id: category.id, amount: 150000, payment_method: 'cash', payment_status: 'paid',
        supplier_name: 'لوازم‌التحریر نمونه', description: 'خرید کاغذ',
      } });
    },
  });
  ({ host, page } = session);
  await page.waitForURL(/\/cashflow$/);
});

after(() => session?.stop());

// A text as a pattern that matches it with or without its zero-width non-joiners.
const loose = (text) =>
  new RegExp([...plain(text)].map((c) => c.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')).join('\u200c?'));

const headerOf = (label) => page.locator('.ant-collapse-header').filter({ hasText: loose(label) });
const button = (name, scope = page) => scope.getByRole('button', { name: loose(name) });
const visibleModal = (title) => page.locator('.ant-modal-wrap:visible .ant-modal').filter({ hasText: loose(title) });
const notice = (text) => page.locator('.ant-message-notice').filter({ hasText: loose(text) }).first();

// The text of an element as drawn and where its lines begin after the first: the index of each
// character that starts a line of its own.
const lineStarts = (locator) => locator.evaluate((element) => {
  const starts = [];
  let text = '';
  let top = null;
  const walker = document.createTreeWalker(element, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    for (let i = 0; i < node.data.length; i += 1) {
      const range = document.createRange();
      range.setStart(node, i);
      range.setEnd(node, i + 1);
      const rect = range.getClientRects()[0];
      if (rect) {
        if (top !== null && rect.top > top + 1) starts.push(text.length);
        top = rect.top;
      }
      text += node.data[i];
    }
  }
  return { text, starts };
});

async function openSettings() {
  await page.getByRole('menuitem', { name: /تنظیمات/ }).click();
  await page.waitForURL(/\/settings$/);
  await page.locator('.settings-collapse').waitFor();
}

// Opens one panel of the accordion (the others close) and waits for its content.
async function openPanel(label) {
  const item = page.locator('.settings-collapse > .ant-collapse-item').filter({ has: headerOf(label) });
  if (!(await item.evaluate((el) => el.classList.contains('ant-collapse-item-active')))) await item.locator('.ant-collapse-header').click();
  await item.locator('.ant-collapse-content-active').waitFor();
  await still();
  return item;
}

// The page has stopped moving: no panel opening or closing, no dialog or its mask zooming or
// fading in or out. A dialog counts as shown from its first frame, so a photograph waits for this.
async function still() {
  await page.waitForFunction(() => !document.querySelector('.ant-motion-collapse, [class*="ant-zoom-"], [class*="ant-fade-"]'));
}

async function stillShot(name) {
  await still();
  await screenshot(page, name);
}

// The whole of one open panel, however tall.
async function panelShot(item, name) {
  mkdirSync(artifactsDir, { recursive: true });
  await item.screenshot({ path: join(artifactsDir, `${name}.png`) });
}

const PANELS = [
  ['ظاهر', 'settings-appearance'],
  ['مجموعه، طرف‌حساب و مبالغ', 'settings-organization'],
  ['تنظیمات چاپ', 'settings-print'],
  ['پشتیبان و دیتابیس', 'settings-data'],
  ['شبکه', 'settings-network'],
  ['پیامک', 'settings-sms'],
  ['کاربران و نقش‌ها', 'settings-users'],
  ['درباره', 'settings-about'],
];

test('every panel, one open at a time', { timeout: 120000 }, async () => {
  await openSettings();
  assert.equal(await page.locator('.settings-collapse .ant-collapse-item-active').count(), 0);
  const shown = (await page.locator('.settings-collapse .ant-collapse-header').allInnerTexts()).map(plain);
  assert.deepEqual(shown, PANELS.map(([label]) => plain(label)));
  await page.locator('[data-screen="settings"]').getByText(loose('راهنمای تنظیمات')).first().waitFor();
  // Tall enough that the longest panel is seen whole.
  await page.setViewportSize({ width: 1400, height: 1800 });
  for (const [label, name] of PANELS) {
    const item = await openPanel(label);
    assert.equal(await page.locator('.settings-collapse .ant-collapse-item-active').count(), 1);
    await panelShot(item, name);
  }
  await page.setViewportSize({ width: 1400, height: 900 });
});

test('a custom currency label is what the cashflow list shows after amounts', { timeout: 120000 }, async () => {
  await openSettings();
  const panel = await openPanel('مجموعه، طرف‌حساب و مبالغ');
  const card = panel.locator('[data-settings-card="مبالغ و محاسبات"]');
  await card.locator('.ant-select').first().click();
  await page.locator('.ant-select-dropdown:not(.ant-select-dropdown-hidden) .ant-select-item-option[title="سفارشی"]').click();
  await notice('واحد پول به‌روزرسانی شد').waitFor();
  const label = card.locator('[data-settings-field="currency_label"]');
  await label.fill('دلار');
  await label.press('Tab');
  await waitUntil(() => ipc('get_setting', { key: 'currency_label' }), (v) => v === 'دلار', 'the saved label');
  assert.equal(await ipc('get_setting', { key: 'currency_preset' }), 'custom');

  await page.getByRole('menuitem', { name: loose('هزینه‌ها') }).click();
  await page.waitForURL(/\/cashflow$/);
  const row = page.locator('.ant-table-tbody tr.ant-table-row').filter({ hasText: 'EXP-000001' });
  await row.filter({ hasText: '۱۵۰٬۰۰۰ دلار' }).waitFor();
  await screenshot(page, 'settings-currency-in-cashflow');
});

let archive;

test('a backup through the save dialog, and its time in the table', { timeout: 120000 }, async () => {
  await openSettings();
  const panel = await openPanel('پشتیبان و دیتابیس');
  assert.equal(plain(await panel.locator('[data-last-backup]').innerText()), '—');
  const book = join(host.dataHome, 'com.varqesh.app', 'varqesh.db');
  assert.equal(await panel.locator('[data-database-path]').innerText(), book);

  // The dialog answers a .db name; the archive is written with .zip in its place.
  await host.queueFileDialogAnswers([{ path: join(host.dataHome, 'backups', 'office.db') }]);
  await button('پشتیبان‌گیری', panel).first().click();
  archive = join(host.dataHome, 'backups', 'office.zip');
  await notice(`پشتیبان ذخیره شد (۰ مدرک پیوست): ${archive}`).waitFor();
  // The path keeps its left-to-right order inside the Persian sentence.
  assert.equal(await notice('پشتیبان ذخیره شد').locator('bdi[dir="ltr"]').innerText(), archive);
  assert.ok(existsSync(archive));
  await panel.locator('[data-last-backup]').filter({ hasText: /^[۰-۹]{4}\/[۰-۹]{2}\/[۰-۹]{2}، [۰-۹]{2}:[۰-۹]{2}:[۰-۹]{2}$/ }).waitFor();
  assert.match(await ipc('get_setting', { key: 'last_backup' }), /^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d$/);
  await stillShot('settings-after-backup');
});

test('sample data is refused on a book in use; the book emptied behind the tick box, then filled', { timeout: 120000 }, async () => {
  await openSettings();
  let panel = await openPanel('پشتیبان و دیتابیس');
  await button('ایجاد داده‌های نمونه', panel).click();
  await button('ایجاد داده‌های نمونه', visibleModal('این کار فقط روی دیتابیس خالی انجام می‌شود')).click();
  await notice('ابتدا دیتابیس را خالی کنید').waitFor();
  assert.equal((await ipc('get_expenses')).length, 1);

  // The notices so far have gone, so the dialog is photographed whole.
  await page.waitForFunction(() => !document.querySelector('.ant-message-notice'));
  await button('خالی‌کردن دیتابیس', panel).click();
  const dialog = visibleModal('خالی‌کردن کامل دیتابیس');
  const clear = button('حذف دائمی — غیرقابل بازگشت', dialog);
  await clear.waitFor();
  assert.equal(await clear.isDisabled(), true);
  await stillShot('settings-clear-dialog');
  await dialog.getByRole('checkbox').check();
  assert.equal(await clear.isDisabled(), false);
  // Cancelled, it opens again with the box unticked.
  await button('انصراف', dialog).click();
  await dialog.waitFor({ state: 'hidden' });
  await button('خالی‌کردن دیتابیس', panel).click();
  await clear.waitFor();
  assert.equal(await dialog.getByRole('checkbox').isChecked(), false);
  assert.equal(await clear.isDisabled(), true);
  await dialog.getByRole('checkbox').check();
  const reloaded = page.waitForEvent('load');
  await clear.click();
  await reloaded;
  assert.deepEqual(await ipc('get_expenses'), []);
  const accounts = await ipc('get_financial_accounts');
  assert.deepEqual(accounts.map((a) => [plain(a.name), a.balance, a.is_default]), [['صندوق', 0, true]]);

  await page.locator('.settings-collapse').waitFor();
  panel = await openPanel('پشتیبان و دیتابیس');
  // Nothing is made before the question is answered: declined, the book stays empty.
  const ask = visibleModal('این کار فقط روی دیتابیس خالی انجام می‌شود');
  await button('ایجاد داده‌های نمونه', panel).click();
  await ask.waitFor();
  await still();
  await button('انصراف', ask).click();
  await ask.waitFor({ state: 'hidden' });
  assert.deepEqual(await ipc('get_expenses'), []);
  // Each button is pressed once its dialog has stopped zooming in, as a person presses it.
  await button('ایجاد داده‌های نمونه', panel).click();
  await ask.waitFor();
  await still();
  await button('ایجاد داده‌های نمونه', ask).click();
  await ask.waitFor({ state: 'hidden' });
  const made = visibleModal('داده‌های نمونه ایجاد شد');
  await made.filter({ hasText: loose('۳ طرف‌حساب، ۱ شارژ، ۴ هزینه و ۲ یادآور ثبت شد.') }).waitFor();
  await stillShot('settings-sample-made');
  const again = page.waitForEvent('load');
  await button('بارگذاری مجدد برنامه', made).click();
  await again;
  await page.getByRole('menuitem', { name: loose('هزینه‌ها') }).click();
  await page.locator('.ant-table-tbody tr.ant-table-row').filter({ hasText: 'SAMPLE-EXP-004' }).waitFor();
  assert.equal((await ipc('get_expenses')).length, 4);
});

test('restoring the backup asks first, then asks for a restart, and closing the program ends it', { timeout: 120000 }, async () => {
  assert.ok(archive, 'the backup of the earlier test');
  await page.goto(`${host.url}/settings`);
  const panel = await openPanel('پشتیبان و دیتابیس');
  const current = await panel.locator('[data-database-path]').innerText();
  await host.queueFileDialogAnswers([{ path: archive }]);
  await button('بازیابی', panel).click();
  // The question names the backup by its date and says where the current book stays.
  const question = visibleModal('بازیابی پشتیبان');
  await question.locator('[data-restore-question]').waitFor();
  assert.match(await question.innerText(), /پشتیبان ۱۴[۰-۹]{2}\/[۰-۹]{2}\/[۰-۹]{2}/);
  assert.equal(await question.locator('bdi').innerText(), current);
  // The path reads whole on a line of its own, not cut at a hyphen of "varqesh-e2e-home-…".
  const lines = await lineStarts(question.locator('bdi'));
  assert.equal(lines.text, current);
  assert.deepEqual(lines.starts, [], `lines of ${lines.text} begin at ${lines.starts}`);
  await stillShot('settings-restore-question');
  await button('بازیابی', question).click();
  const done = visibleModal('بازیابی با موفقیت انجام شد');
  await done.filter({ hasText: loose('برای اعمال کامل تغییرات، لازم است برنامه بسته شود و مجدداً اجرا کنید.') }).waitFor();
  assert.equal(await done.locator('.ant-modal-close').count(), 0);

  // The book in use is the archive's, unpacked into a folder of its own.
  const expenses = await ipc('get_expenses');
  assert.deepEqual(expenses.map((e) => [e.amount, e.description]), [[150000, 'خرید کاغذ']]);
  await panel.locator('[data-database-path]').filter({ hasText: /restored_\d{8}_\d{6}[\\/]database\.db$/ }).waitFor();
  await page.keyboard.press('Escape');
  await done.waitFor();
  await stillShot('settings-restore-done');

  await button('بستن برنامه', done).click();
  const ended = await host.child.ended(15000);
  assert.deepEqual(ended, { code: 0, signal: null });
});
