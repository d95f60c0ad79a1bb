// The CRM screen in Debian's chromium against the page host's real back end: a call recorded for a
// contact with today as its next-contact date becomes a due reminder (counted, warned about, listed
// in its pop-up) until it is dismissed there; a task added in the tasks tab is completed with its
// toggle; and the arrow keys move through the contact list from the page and from the search box,
// but not from inside a dialog.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, plain, screenshot } from './harness.mjs';

const CONTACTS = ['آرش رضایی', 'بهرام کاظمی', 'پروین صادقی', 'ژاله محمدی'];

let session;
let page;
const ipc = (cmd, args) => session.host.ipc(cmd, args);
const ids = {};

const entry = (name) => page.locator('[data-contact-entry]').filter({ hasText: name });
const selectedName = async () => plain(await page.locator('[data-contact-entry][aria-selected="true"] strong').innerText());
const card = (name) => page.locator(`[data-crm-card="${name}"]`);
const faDigits = (text) => String(text).replace(/[0-9]/g, (d) => String.fromCharCode(0x06f0 + Number(d)));

async function expectMessage(text) {
  await page.locator('.ant-message-notice').filter({ hasText: text }).first().waitFor();
}

// The Jalali form "YYYY/MM/DD" of the browser's local today, by the engine's own Persian calendar:
// a reading independent of the page's arithmetic. Also gives the Gregorian "YYYY-MM-DD".
async function browserToday() {
  return page.evaluate(() => {
    const now = new Date();
    const parts = new Intl.DateTimeFormat('en-u-ca-persian-nu-latn', { year: 'numeric', month: '2-digit', day: '2-digit' })
      .formatToParts(now);
    const part = (type) => parts.find((p) => p.type === type).value;
    const pad = (n) => String(n).padStart(2, '0');
    return {
      jalali: `${part('year')}/${part('month')}/${part('day')}`,
      iso: `${now.getFullYear()}-${pad(now.getMonth() + 1)}-${pad(now.getDate())}`,
    };
  });
}

before(async () => {
  session = await openPage({
    viewport: { width: 1500, height: 950 },
    path: '/crm',
    prepare: async ({ host }) => {
      for (const [i, name] of CONTACTS.entries()) {
        ids[name] = await host.ipc('add_contact', { contact: { name, phone_fax: `0912000000${i}` } });
      }
    },
  });
  page = session.page;
  await entry(CONTACTS[3]).waitFor();
}, { timeout: 120000 });

after(() => session?.stop());

test('a call with today as its next-contact date is a due reminder until it is dismissed', { timeout: 90000 }, async () => {
  const contact = CONTACTS[1];
  const today = await browserToday();
  assert.match(plain(await card('due').innerText()), new RegExp(`یادآورهای امروز:\\s*${faDigits(0)}`));

  await entry(contact).click();
  await page.locator('[data-crm-header]').filter({ hasText: contact }).waitFor();
  await page.getByRole('button', { name: /ثبت تعامل/ }).click();
  const dialog = page.getByRole('dialog');
  // The first field to type in has the focus as the dialog opens.
  await page.waitForFunction(() => document.activeElement?.getAttribute('placeholder') === 'عنوان (اختیاری)');
  await dialog.locator('.ant-select').click();
  await page.locator('.ant-select-dropdown .ant-select-item-option').filter({ hasText: 'تماس' }).click();
  await dialog.getByPlaceholder('عنوان (اختیاری)').fill('پیگیری پیش‌فاکتور');
  await dialog.getByPlaceholder('توضیحات...').fill('قرار شد قیمت نهایی را اعلام کنیم');
  await dialog.getByPlaceholder('انتخاب تاریخ تماس بعدی (اختیاری)').fill(today.jalali);
  await dialog.getByPlaceholder('عنوان (اختیاری)').click();
  await dialog.getByRole('switch').click();
  // Enter in a field saves.
  await dialog.getByPlaceholder('عنوان (اختیاری)').press('Enter');
  await expectMessage('تعامل ثبت شد');
  await dialog.waitFor({ state: 'hidden' });

  const [stored] = await ipc('get_crm_interactions', { contactId: ids[contact] });
  assert.deepEqual(
    [stored.interaction_type, stored.title, stored.next_contact_date, stored.reminder_enabled],
    ['call', 'پیگیری پیش‌فاکتور', today.iso, true]);

  // Counted as due, warned about once, tagged red in the table.
  await card('due').filter({ hasText: new RegExp(`یادآورهای امروز:\\s*${faDigits(1)}`) }).waitFor();
  const warning = page.locator('.ant-notification-notice').filter({ hasText: 'یادآوری تماس' });
  await warning.waitFor();
  assert.match(plain(await warning.innerText()), new RegExp(`${faDigits(1)} یادآوری تماس[\\s\\S]*${contact}[\\s\\S]*پیگیری پیش`));
  const row = page.locator('[data-interactions-table] .ant-table-row').first();
  await row.filter({ hasText: 'پیگیری پیش' }).waitFor();
  assert.match(await row.locator('[data-next-contact]').getAttribute('class'), /red/);
  await screenshot(page, 'crm-reminder-due');

  // Dismissed from the pop-up of the due reminders.
  await page.getByRole('button', { name: 'یادآورهای امروز' }).click();
  const item = page.locator('.ant-popover [data-reminder-item]').filter({ hasText: contact });
  await item.waitFor();
  await page.waitForFunction(() => {
    const popover = document.querySelector('.ant-popover:not(.ant-popover-hidden)');
    return popover && getComputedStyle(popover).opacity === '1';
  });
  await screenshot(page, 'crm-reminder-popup');
  await item.getByText('رد', { exact: true }).click();
  await page.locator('.ant-popconfirm').getByRole('button', { name: 'بله' }).click();
  await expectMessage('یادآوری غیرفعال شد');
  await card('due').filter({ hasText: new RegExp(`یادآورهای امروز:\\s*${faDigits(0)}`) }).waitFor();
  assert.deepEqual(await ipc('get_crm_interaction_reminders'), []);
  const [kept] = await ipc('get_crm_interactions', { contactId: ids[contact] });
  assert.deepEqual([kept.next_contact_date, kept.reminder_enabled], [today.iso, false]);
  await page.keyboard.press('Escape');
});

test('a task added for the chosen contact is completed with its toggle', { timeout: 60000 }, async () => {
  await page.getByRole('tab', { name: /پیگیری/ }).click();
  await page.getByRole('button', { name: /وظیفه جدید/ }).click();
  const dialog = page.getByRole('dialog');
  await dialog.getByPlaceholder('عنوان وظیفه').fill('ارسال قرارداد');
  await dialog.getByPlaceholder('توضیحات (اختیاری)').fill('نسخه امضاشده');
  await dialog.getByRole('button', { name: /ذخیره/ }).click();
  await expectMessage('وظیفه ایجاد شد');
  await dialog.waitFor({ state: 'hidden' });

  const row = page.locator('[data-tasks-table] .ant-table-row').filter({ hasText: 'ارسال قرارداد' });
  await row.waitFor();
  assert.match(plain(await row.innerText()), new RegExp(`${CONTACTS[1]}[\\s\\S]*در انتظار`));
  await card('tasks').filter({ hasText: new RegExp(`پیگیری‌?ها:\\s*${faDigits(1)}`) }).waitFor();

  await row.locator('[data-task-toggle]').click();
  await expectMessage('انجام شد');
  await row.filter({ hasText: 'انجام شده' }).waitFor();
  await card('tasks').filter({ hasText: new RegExp(`پیگیری‌?ها:\\s*${faDigits(0)}`) }).waitFor();
  const [task] = await ipc('get_crm_tasks');
  assert.deepEqual([task.title, task.contact_id, task.description, task.status], ['ارسال قرارداد', ids[CONTACTS[1]], 'نسخه امضاشده', 'done']);
  await screenshot(page, 'crm-task-done');
});

test('the arrow keys move through the contact list, from the search box too, but not in a dialog', { timeout: 60000 }, async () => {
  await page.getByRole('tab', { name: /تعاملات/ }).click();
  await page.evaluate(() => document.activeElement?.blur());
  assert.equal(await selectedName(), CONTACTS[1]);
  const steps = [['ArrowDown', 2], ['ArrowDown', 3], ['ArrowDown', 3], ['ArrowUp', 2], ['ArrowUp', 1], ['ArrowUp', 0], ['ArrowUp', 0]];
  for (const [key, expected] of steps) {
    await page.keyboard.press(key);
    await page.locator('[data-contact-entry][aria-selected="true"]').filter({ hasText: CONTACTS[expected] }).waitFor();
  }

  await page.locator('[data-crm-search]').click();
  await page.keyboard.press('ArrowDown');
  await page.locator('[data-contact-entry][aria-selected="true"]').filter({ hasText: CONTACTS[1] }).waitFor();

  await page.getByRole('button', { name: /ثبت تعامل/ }).click();
  const dialog = page.getByRole('dialog');
  await dialog.getByPlaceholder('عنوان (اختیاری)').click();
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('ArrowDown');
  await dialog.getByRole('button', { name: /انصراف/ }).click();
  await dialog.waitFor({ state: 'hidden' });
  assert.equal(await selectedName(), CONTACTS[1]);
  await screenshot(page, 'crm-contact-list');
});
