// The contacts screen in Debian's chromium against the page host's real back end: a stored
// contact's credit and payment from the contact summaries, in its row and the sums; a contact added
// through the form with two phones, a bank account and two new tags; found by search and by tag;
// then a generated workbook of 50 contacts imported, 10 of them updates of stored contacts whose
// sheet cells are partly empty, which keep their stored city, postal code, phones and bank accounts;
// a workbook with a bank name column beside the name, imported with its progress shown; an older
// .xls file refused with its own message; a card, sheba and phone typed in Persian digits, and
// searches that fold the digits and the Arabic yeh and kaf; a save of a contact that is not in the
// book refused; and the table fitting its area at 1400×900 and 1024×768.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { openPage, screenshot, plain, waitUntil } from './harness.mjs';

const top = resolve(dirname(fileURLToPath(import.meta.url)), '..', '..');
const ExcelJS = createRequire(join(top, 'ui', 'package.json'))('exceljs');

const fa = (n) => String(n).replace(/[0-9]/g, (d) => String.fromCharCode(0x06f0 + Number(d)));
const STORED = 10;
const OWED = 1250000;
const PAID = 250000;
// A figure's digits as Latin digits, its separators left out.
const digitsOf = (text) => text.replace(/[۰-۹]/g, (d) => String(d.charCodeAt(0) - 0x06f0)).replace(/[^0-9]/g, '');
const phoneOf = (i) => `0912000${String(i).padStart(4, '0')}`;

let session;
let page;
const pageErrors = [];
const ipc = (cmd, args) => session.host.ipc(cmd, args);

before(async () => {
  session = await openPage({
    viewport: { width: 1500, height: 950 },
    // Ten stored contacts with a city, a postal code, two phones, a bank account and a tag; the
    // first is owed a recorded debt, a part of it paid.
    prepare: async ({ host, browser }) => {
      browser.page.on('pageerror', (error) => pageErrors.push(String(error)));
      const tag = await host.ipc('add_tag', { name: 'قدیمی' });
      for (let i = 1; i <= STORED; i++) {
        const id = await host.ipc('add_contact', {
          contact: {
            name: `مشتری قدیم ${i}`, city: 'شیراز', postal_code: '7100000000', national_id: `00${i}`,
            phones: [phoneOf(i), '07130000000'],
            bank_accounts: [{ bank_name: 'ملت', holder_name: `مشتری قدیم ${i}`, account_number: `${i}00` }],
          },
        });
        await host.ipc('set_contact_tags', { payload: { contact_id: id, tag_ids: [tag] } });
        if (i === 1) {
          await host.ipc('create_manual_debt_command', { debt: { contact_id: id, amount: OWED, issue_date: '2024-03-01' } });
          await host.ipc('apply_contact_payment_out_command', {
            contactId: id, payment: { payment_date: '2024-03-10', payment_amount: PAID, payment_method: 'cash' },
          });
        }
      }
    },
    path: '/contacts',
  });
  page = session.page;
});

after(() => session?.stop());

const modal = () => page.locator('.ant-modal-wrap:visible .ant-modal').last();
const formItem = (label) => modal().locator('.ant-form-item').filter({ hasText: label });
const rows = () => page.locator('[data-screen="contacts"] tbody tr.ant-table-row');
const rowNames = async () => (await rows().locator('td:nth-child(2)').allInnerTexts()).map((t) => t.trim());

async function expectMessage(text, timeout) {
  await page.locator('.ant-message-notice').filter({ hasText: text }).first().waitFor({ timeout });
}

// An import writes each row with two or three commands, each a committed change: its closing
// message may come later than one action's wait on a machine running other suites beside it.
const IMPORT_WAIT = 90000;

async function waitForRowNames(accept, what) {
  await page.waitForFunction(() => !document.querySelector('[data-screen="contacts"] .ant-spin-spinning'));
  return waitUntil(rowNames, accept, what);
}

// The focused field's placeholder, once one has the focus.
const focusedPlaceholder = () => page.waitForFunction(() => document.activeElement?.getAttribute('placeholder'))
  .then((handle) => handle.jsonValue());

// A new tag from the contact form's tag field: the name field has the focus as the dialog opens, and
// Enter in it saves.
async function newTag(name) {
  await modal().getByRole('button', { name: 'برچسب جدید' }).click();
  const dialog = page.locator('.ant-modal-wrap:visible .ant-modal').filter({ hasText: 'برچسب جدید' });
  assert.equal(await focusedPlaceholder(), 'نام برچسب *');
  const field = dialog.getByPlaceholder('نام برچسب *');
  await field.fill(name);
  await field.press('Enter');
  await dialog.waitFor({ state: 'hidden' });
}

test('a contact through the form, found by search and by tag', { timeout: 120000 }, async () => {
  await rows().first().waitFor();
  assert.equal((await rowNames()).length, STORED);
  // What the business still owes the first contact is its credit; the payment has its own column.
  // Its row, then the sums row: debt, credit, payment.
  const figuresOfFirst = async () => {
    const row = rows().nth((await rowNames()).indexOf('مشتری قدیم 1'));
    const sums = page.locator('[data-screen="contacts"] [data-contact-totals] td');
    const texts = [...(await row.locator('td').allInnerTexts()).slice(4, 7), ...(await sums.allInnerTexts()).slice(1, 4)];
    return texts.map((t) => digitsOf(t) || t.trim());
  };
  const figures = ['—', String(OWED - PAID), String(PAID)];
  await waitUntil(figuresOfFirst, (f) => f[1] !== '—', 'the balance of the first contact');
  assert.deepEqual(await figuresOfFirst(), [...figures, ...figures]);

  await page.getByRole('button', { name: 'شخص جدید' }).click();
  await modal().getByPlaceholder('نام شخص یا شرکت').fill('فروشگاه نیلوفر');
  await formItem('شماره تماس ۱').locator('input').fill('09351112233');
  await formItem('شماره تماس ۲').locator('input').fill('02144556677');
  await modal().locator('[data-bank-slot="1"]').getByPlaceholder('مثلاً بانک ملت').fill('بانک سپه');
  await modal().locator('[data-bank-slot="1"]').getByPlaceholder('۱۶ رقم').fill('5892101234567890');
  await newTag('عمده‌فروش');
  await newTag('تهران');
  assert.deepEqual(await modal().locator('.ant-select-selection-item').allInnerTexts(), ['عمده‌فروش', 'تهران']);
  await screenshot(page, 'contacts-form');
  await modal().getByRole('button', { name: 'ذخیره' }).click();
  await expectMessage('شخص با موفقیت اضافه شد');

  const added = (await ipc('get_contacts')).find((c) => c.name === 'فروشگاه نیلوفر');
  assert.ok(added, 'the contact is stored');
  assert.deepEqual(added.phones, ['09351112233', '02144556677']);
  assert.equal(added.phone_fax, '09351112233');
  assert.deepEqual(added.bank_accounts, [
    { bank_name: 'بانک سپه', holder_name: 'فروشگاه نیلوفر', card_number: '5892101234567890', sheba_number: null, account_number: null },
  ]);
  assert.deepEqual(added.tags, ['عمده‌فروش', 'تهران']);

  // By search: a part of the name, then the main phone.
  await page.locator('[data-contact-search] input, input[data-contact-search]').first().fill('نیلوفر');
  await waitForRowNames((n) => n.length === 1 && n[0] === 'فروشگاه نیلوفر', 'the search by name');
  await page.locator('[data-contact-search] input, input[data-contact-search]').first().fill('0935111');
  await waitForRowNames((n) => n.length === 1 && n[0] === 'فروشگاه نیلوفر', 'the search by phone');
  await page.locator('[data-contact-search] input, input[data-contact-search]').first().fill('');
  await waitForRowNames((n) => n.length === STORED + 1, 'every contact again');

  // By tag.
  await page.locator('[data-tag-filter] .ant-select-selector, .ant-select[data-tag-filter] .ant-select-selector').first().click();
  await page.locator('.ant-select-dropdown:not(.ant-select-dropdown-hidden) .ant-select-item-option[title="تهران"]').click();
  await page.keyboard.press('Escape');
  await waitForRowNames((n) => n.length === 1 && n[0] === 'فروشگاه نیلوفر', 'the tag filter');
  const tagsCell = plain(await rows().first().locator('td:nth-child(3)').innerText());
  assert.match(tagsCell, /عمدهفروش/);
  await screenshot(page, 'contacts-tag-filter');
  await page.locator('[data-tag-filter] .ant-select-clear, .ant-select[data-tag-filter] .ant-select-clear').first().click({ force: true });
  await waitForRowNames((n) => n.length === STORED + 1, 'every contact after the filter');
  assert.deepEqual(pageErrors, []);
});

async function workbookFile(path) {
  const workbook = new ExcelJS.Workbook();
  workbook.addWorksheet('یادداشت').addRows([['این برگه فقط توضیح است']]);
  const ws = workbook.addWorksheet('اشخاص');
  ws.addRows([['فهرست اشخاص'], [], ['نام', 'تلفن', 'برچسب', 'کد ملی', 'شهرستان', 'کد پستی']]);
  for (let i = 1; i <= STORED; i++) {
    // An update of a stored contact: its phone in Persian digits, a new national id, no city, no postal code.
    ws.addRow([`مشتری قدیم ${i}`, fa(phoneOf(i)), 'بازگشته', `99${i}`, null, null]);
  }
  for (let i = 1; i <= 40; i++) {
    ws.addRow([`مشتری تازه ${i}`, `0913${String(i).padStart(7, '0')}`, i % 2 ? 'تازه، اکسل' : 'تازه', null, 'اصفهان', null]);
  }
  await workbook.xlsx.writeFile(path);
}

test('a workbook of 50 contacts, 10 of them updates that keep what the sheet leaves empty', { timeout: 180000 }, async () => {
  const path = join(session.host.dataHome, 'contacts.xlsx');
  await workbookFile(path);
  await session.host.queueFileDialogAnswers([{ path }]);
  await page.getByRole('button', { name: 'ورود از اکسل' }).click();
  await page.locator('.ant-modal-confirm').getByRole('button', { name: 'انتخاب فایل' }).click();
  const dialog = page.locator('.ant-modal-wrap:visible .ant-modal').filter({ hasText: 'ورود اشخاص از اکسل' });
  await dialog.locator('[data-import-counts]').waitFor();
  assert.equal(plain(await dialog.locator('[data-import-counts]').innerText()), `${fa(50)} ردیف معتبر`);
  await dialog.getByText('رد کردن اشخاص تکراری').click();
  // With duplicates no longer skipped, merging tags can be chosen (and stays on).
  await dialog.locator('.ant-checkbox-wrapper-disabled').waitFor({ state: 'detached' });
  await screenshot(page, 'contacts-import-dialog');
  await dialog.getByRole('button', { name: 'شروع ورود' }).click();
  await expectMessage(plain(`${fa(40)} شخص اضافه شد`), IMPORT_WAIT);
  const notice = plain(await page.locator('.ant-message-notice').filter({ hasText: 'شخص اضافه شد' }).first().innerText());
  assert.equal(notice.trim(), plain(`${fa(40)} شخص اضافه شد — ${fa(10)} شخص بهروزرسانی شد`));
  await dialog.waitFor({ state: 'hidden' });

  const contacts = await ipc('get_contacts');
  assert.equal(contacts.length, STORED + 1 + 40);
  for (let i = 1; i <= STORED; i++) {
    const c = contacts.find((x) => x.name === `مشتری قدیم ${i}`);
    assert.equal(c.national_id, `99${i}`, `contact ${i}: the sheet's new value`);
    assert.equal(c.city, 'شیراز', `contact ${i}: city kept`);
    assert.equal(c.postal_code, '7100000000', `contact ${i}: postal code kept`);
    assert.deepEqual(c.phones, [phoneOf(i), '07130000000'], `contact ${i}: phones kept, the sheet's first in Latin digits`);
    assert.deepEqual(c.bank_accounts.map((a) => a.account_number), [`${i}00`], `contact ${i}: bank account kept`);
    assert.deepEqual(c.tags, ['قدیمی', 'بازگشته'], `contact ${i}: tags merged`);
  }
  const fresh = contacts.find((x) => x.name === 'مشتری تازه 1');
  assert.deepEqual([fresh.city, fresh.phone_fax, fresh.phones, fresh.tags], ['اصفهان', '09130000001', ['09130000001'], ['تازه', 'اکسل']]);
  await waitForRowNames((n) => n.length === 20, 'the first page after the import');
  await page.waitForFunction(() => document.querySelector('[data-contact-count]')?.textContent.includes('۵۱'));
  await screenshot(page, 'contacts-after-import');
  assert.deepEqual(pageErrors, []);
});

test('a bank name column beside the name leaves the names alone; the import shows its rows done of the total', { timeout: 180000 }, async () => {
  const ROWS = 60;
  const path = join(session.host.dataHome, 'banked.xlsx');
  const workbook = new ExcelJS.Workbook();
  const ws = workbook.addWorksheet('اشخاص');
  ws.addRow(['نام', 'نام بانک', 'Tags', 'تلفن']);
  // Every third row has no bank: once the bank's column was read as the name, such a row was left out.
  for (let i = 1; i <= ROWS; i++) ws.addRow([`حسن کریمی ${i}`, i % 3 ? 'بانک ملت' : null, 'بانکی', `0915${String(i).padStart(7, '0')}`]);
  await workbook.xlsx.writeFile(path);

  await session.host.queueFileDialogAnswers([{ path }]);
  await page.getByRole('button', { name: 'ورود از اکسل' }).click();
  await page.locator('.ant-modal-confirm').getByRole('button', { name: 'انتخاب فایل' }).click();
  const dialog = page.locator('.ant-modal-wrap:visible .ant-modal').filter({ hasText: 'ورود اشخاص از اکسل' });
  await dialog.locator('[data-import-counts]').waitFor();
  assert.equal(plain(await dialog.locator('[data-import-counts]').innerText()), `${fa(ROWS)} ردیف معتبر`);
  // Every text the progress line shows, as it changes.
  await page.evaluate(() => {
    window.__progressSeen = [];
    window.__progressWatch = new MutationObserver(() => {
      const line = document.querySelector('[data-import-progress]');
      if (line) window.__progressSeen.push(line.textContent);
    });
    window.__progressWatch.observe(document.body, { subtree: true, childList: true, characterData: true });
  });
  await dialog.getByRole('button', { name: 'شروع ورود' }).click();
  await expectMessage(plain(`${fa(ROWS)} شخص اضافه شد`), IMPORT_WAIT);
  await dialog.waitFor({ state: 'hidden' });
  const seen = await page.evaluate(() => {
    window.__progressWatch.disconnect();
    return window.__progressSeen;
  });
  const fractions = [...new Set(seen)].map((t) => t.match(/^([۰-۹]+) از ([۰-۹]+) ردیف$/)).filter(Boolean);
  assert.ok(fractions.length > 0, `a progress line was shown: ${JSON.stringify(seen.slice(0, 5))}`);
  assert.ok(fractions.every((m) => digitsOf(m[2]) === String(ROWS)), 'of the total');
  assert.ok(fractions.some((m) => Number(digitsOf(m[1])) > 0 && Number(digitsOf(m[1])) < ROWS), 'rows done part way');

  const contacts = await ipc('get_contacts');
  const banked = contacts.filter((c) => c.name.startsWith('حسن کریمی '));
  assert.equal(banked.length, ROWS);
  assert.equal(contacts.filter((c) => c.name === 'بانک ملت').length, 0);
  assert.deepEqual(banked.find((c) => c.name === 'حسن کریمی 3').tags, ['بانکی']);
});

test('an older .xls workbook is named for what it is and nothing is imported', { timeout: 60000 }, async () => {
  const path = join(session.host.dataHome, 'old.xls');
  writeFileSync(path, Buffer.from([0xd0, 0xcf, 0x11, 0xe0, 0xa1, 0xb1, 0x1a, 0xe1, 0, 0, 0, 0]));
  const before = (await ipc('get_contacts')).length;
  await session.host.queueFileDialogAnswers([{ path }]);
  await page.getByRole('button', { name: 'ورود از اکسل' }).click();
  await page.locator('.ant-modal-confirm').getByRole('button', { name: 'انتخاب فایل' }).click();
  await expectMessage('xlsx');
  assert.equal(await page.locator('.ant-modal-wrap:visible').filter({ hasText: 'شروع ورود' }).count(), 0);
  assert.equal((await ipc('get_contacts')).length, before);
});

test('the expense form adds its debtor through the contact form and chooses it', { timeout: 60000 }, async () => {
  await page.getByRole('menuitem', { name: /هزینه/ }).first().click();
  await page.waitForURL(/\/cashflow$/);
  await page.getByRole('button', { name: 'هزینه جدید' }).click();
  const expense = page.locator('.ant-modal').filter({ hasText: 'هزینه جدید' }).filter({ has: page.locator('form') });
  await expense.waitFor();
  await expense.locator('.ant-form-item').filter({ hasText: 'وضعیت' }).locator('.ant-select-selector').click();
  await page.locator('.ant-select-dropdown:not(.ant-select-dropdown-hidden) .ant-select-item-option[title="در انتظار پرداخت"]').click();
  const debtor = expense.locator('.ant-form-item').filter({ hasText: 'بدهکار' });
  await debtor.locator('.ant-select-selector').click();
  await page.locator('.ant-select-dropdown:not(.ant-select-dropdown-hidden)').getByRole('button', { name: 'طرف‌حساب جدید' }).click();
  const dialog = page.locator('.ant-modal-wrap:visible .ant-modal').filter({ hasText: 'طرف‌حساب جدید' }).filter({ has: page.locator('[data-contact-form]') });
  // The name has the focus as the dialog opens, and Enter saves.
  assert.equal(await focusedPlaceholder(), 'نام شخص یا شرکت');
  const name = dialog.getByPlaceholder('نام شخص یا شرکت');
  await name.fill('تعمیرگاه البرز');
  await name.press('Enter');
  await expectMessage('شخص با موفقیت اضافه شد');
  await dialog.waitFor({ state: 'hidden' });
  await page.waitForFunction(() => [...document.querySelectorAll('.ant-select-selection-item')].some((e) => e.textContent === 'تعمیرگاه البرز'));
  assert.ok((await ipc('get_contacts')).some((c) => c.name === 'تعمیرگاه البرز'));
  await screenshot(page, 'contacts-expense-debtor');
});

test('digits typed on a Persian keyboard and names stored with Arabic letters', { timeout: 120000 }, async () => {
  await ipc('add_contact', { contact: { name: 'كاظم يزدي', phones: ['09177776655'] } });
  await page.goto(`${session.host.url}/contacts`);
  await rows().first().waitFor();

  // A card typed key by key in Persian digits with dashes between its groups, and a sheba with
  // Persian digits after its IR.
  await page.getByRole('button', { name: 'شخص جدید' }).click();
  await modal().getByPlaceholder('نام شخص یا شرکت').fill('صرافی ایرانیان');
  await formItem('شماره تماس ۱').locator('input').pressSequentially('۰۹۱۹۸۸۸۷۷۶۶');
  await modal().locator('[data-bank-slot="1"]').getByPlaceholder('۱۶ رقم').pressSequentially('۶۰۳۷-۹۹۱۱-۲۲۳۳-۴۴۵۵');
  await modal().locator('[data-bank-slot="1"]').getByPlaceholder('IR + ۲۴ رقم').pressSequentially('IR۱۲۰۱۲۰۰۰۰۰۰۰۰۰۰۰۰۱۲۳۴۵۶۷');
  await screenshot(page, 'contacts-persian-digits');
  await modal().getByRole('button', { name: 'ذخیره' }).click();
  await expectMessage('شخص با موفقیت اضافه شد');
  const saved = (await ipc('get_contacts')).find((c) => c.name === 'صرافی ایرانیان');
  assert.deepEqual(saved.phones, ['09198887766']);
  assert.equal(saved.bank_accounts[0].card_number, '6037-9911-2233-4455');
  assert.equal(saved.bank_accounts[0].sheba_number, 'IR120120000000000001234567');

  const search = page.locator('[data-contact-search] input, input[data-contact-search]').first();
  await search.fill('۰۹۱۷۷۷');
  await waitForRowNames((n) => n.length === 1 && n[0] === 'كاظم يزدي', 'a phone searched in Persian digits');
  await search.fill('کاظم یزدی');
  await waitForRowNames((n) => n.length === 1 && n[0] === 'كاظم يزدي', 'a name typed with the Persian yeh and kaf');
  await search.fill('');

  // The CRM sidebar searches the same way.
  await page.goto(`${session.host.url}/crm`);
  const entries = page.locator('[data-contact-entry]');
  await entries.first().waitFor();
  const sidebarSearch = page.locator('input[data-crm-search], [data-crm-search] input').first();
  await sidebarSearch.fill('۰۹۱۷۷۷');
  await page.waitForFunction(() => [...document.querySelectorAll('[data-contact-entry]')].map((e) => e.querySelector('strong')?.textContent).join('|') === 'كاظم يزدي');
  await sidebarSearch.fill('کاظم یزدی');
  await page.waitForFunction(() => [...document.querySelectorAll('[data-contact-entry]')].map((e) => e.querySelector('strong')?.textContent).join('|') === 'كاظم يزدي');
  assert.deepEqual(pageErrors, []);
});

test('saving a contact that is not in the book says so and stores nothing', { timeout: 120000 }, async () => {
  const before = await ipc('get_contacts');
  // An address of a contact that never was.
  await page.goto(`${session.host.url}/contacts/edit/99999`);
  const form = page.locator('[data-contact-form]');
  await form.getByPlaceholder('نام شخص یا شرکت').fill('شخص خیالی');
  await form.getByRole('button', { name: /به.?روزرسانی/ }).click();
  await expectMessage('شخص یافت نشد');
  assert.equal(await page.locator('.ant-message-notice').filter({ hasText: 'با موفقیت' }).count(), 0);

  // One deleted from another PC while its form is open here.
  const gone = await ipc('add_contact', { contact: { name: 'مشتری رفته' } });
  await page.goto(`${session.host.url}/contacts/edit/${gone}`);
  await page.waitForFunction(() => document.querySelector('[data-contact-form] input')?.value === 'مشتری رفته');
  await ipc('delete_contact', { id: gone });
  await form.getByPlaceholder('نام شخص یا شرکت').fill('مشتری رفته ۲');
  await form.getByRole('button', { name: /به.?روزرسانی/ }).click();
  await expectMessage('شخص یافت نشد');
  await screenshot(page, 'contacts-missing-contact');
  const after = await ipc('get_contacts');
  assert.deepEqual(after.map((c) => c.id).sort(), before.map((c) => c.id).sort());
  assert.ok(!after.some((c) => c.name.startsWith('شخص خیالی') || c.name.startsWith('مشتری رفته')));
});

test('the table fits its area from 1400×900 down to 1024×768 with the money columns in view, each heading on two lines at most', { timeout: 180000 }, async () => {
  // A long tag and large figures, the widest a row gets.
  const tag = await ipc('add_tag', { name: 'تأمین‌کنندهٔ عمدهٔ لوازم اداری و تحریر' });
  const wide = await ipc('add_contact', { contact: { name: 'شرکت بازرگانی و تولیدی نمونهٔ بسیار بلندنام', phones: ['02188776655'] } });
  await ipc('set_contact_tags', { payload: { contact_id: wide, tag_ids: [tag] } });
  await ipc('create_manual_debt_command', { debt: { contact_id: wide, amount: 123456789012, issue_date: '2024-03-01' } });
  for (const [width, height] of [[1400, 900], [1366, 768], [1280, 720], [1024, 768]]) {
    await page.setViewportSize({ width, height });
    await page.goto(`${session.host.url}/contacts`);
    await rows().first().waitFor();
    await page.locator('[data-contact-search] input, input[data-contact-search]').first().fill('بسیار بلندنام');
    await waitForRowNames((n) => n.length === 1, 'the wide row alone');
    await page.waitForFunction(() => /[۱-۹]/.test(document.querySelector('[data-screen="contacts"] [data-contact-totals]')?.textContent ?? ''));
    const fit = await page.evaluate(() => {
      const box = document.querySelector('[data-screen="contacts"] .ant-table-wrapper');
      const area = box.getBoundingClientRect();
      const body = box.querySelector('.ant-table-body') ?? box.querySelector('.ant-table-content');
      const inside = (r) => r.left >= area.left - 0.5 && r.right <= area.right + 0.5;
      // The lines a heading's text is laid out on: the distinct tops of its text's line boxes.
      const linesOf = (th) => {
        const tops = new Set();
        const walker = document.createTreeWalker(th, NodeFilter.SHOW_TEXT);
        for (let node = walker.nextNode(); node; node = walker.nextNode()) {
          const range = document.createRange();
          range.selectNodeContents(node);
          for (const r of range.getClientRects()) if (r.width > 0) tops.add(Math.round(r.top));
        }
        return tops.size;
      };
      const headers = [...box.querySelectorAll('thead th')].map((th) => ({ text: th.textContent.trim(), shown: inside(th.getBoundingClientRect()), lines: linesOf(th) }));
      const row = box.querySelector('tbody tr.ant-table-row');
      // Every chip stays inside its own cell.
      const chips = [...row.querySelectorAll('.ant-tag')].map((chip) => {
        const c = chip.getBoundingClientRect();
        const cell = chip.closest('td').getBoundingClientRect();
        return c.left >= cell.left - 0.5 && c.right <= cell.right + 0.5;
      });
      return { scrolls: body.scrollWidth > body.clientWidth + 1, pageScrolls: document.documentElement.scrollWidth > window.innerWidth, headers, chips };
    });
    await screenshot(page, `contacts-fit-${width}x${height}`);
    assert.equal(fit.scrolls, false, `${width}: the table scrolls sideways`);
    assert.equal(fit.pageScrolls, false, `${width}: the page scrolls sideways`);
    for (const title of ['بدهی', 'طلب', 'پرداخت به طرف', 'عملیات']) {
      const header = fit.headers.find((h) => plain(h.text).startsWith(plain(title)));
      assert.ok(header?.shown, `${width}: the column ${title} is in view: ${JSON.stringify(fit.headers)}`);
    }
    assert.ok(fit.chips.length > 0 && fit.chips.every(Boolean), `${width}: tag chips inside their cell`);
    for (const header of fit.headers) assert.ok(header.lines <= 2, `${width}: the heading ${header.text} takes ${header.lines} lines`);
  }
  await page.setViewportSize({ width: 1500, height: 950 });
});

test('with a currency of two decimals the contact list, the ledger and the cashflow list show one money format', { timeout: 120000 }, async () => {
  const first = (await ipc('get_contacts')).find((c) => c.name === 'مشتری قدیم 1');
  const category = (await ipc('get_expense_categories')).find((c) => c.parent_id !== null);
  // Dated today, so it is the newest row on the cashflow list's first page.
  await ipc('add_expense', { expense: {
    expense_date: new Date().toISOString().slice(0, 10), category_id: category.id, amount: 7531, payment_method: 'cash', description: 'هزینهٔ دو رقم اعشار',
  } });
  await ipc('set_setting', { key: 'currency_precision', value: '2' });
  try {
    // Each screen's figure as the user reads it; every one ends in two decimals.
    const decimals = /[۰-۹]٫[۰-۹]{2}/;
    await page.goto(`${session.host.url}/contacts`);
    await page.locator('[data-contact-search] input, input[data-contact-search]').first().fill(phoneOf(1));
    await waitForRowNames((n) => n.length === 1 && n[0] === 'مشتری قدیم 1', 'the first stored contact alone');
    const listed = (await rows().first().locator('td').allInnerTexts()).filter((t) => /[۱-۹]/.test(t) && !/^[۰-۹]+$/.test(t.trim()));
    const totals = await page.locator('[data-contact-totals]').innerText();

    await page.goto(`${session.host.url}/contacts/${first.id}/ledger`);
    await page.locator('[data-ledger-balance]').waitFor();
    const balance = await page.locator('[data-ledger-balance]').innerText();

    await page.goto(`${session.host.url}/cashflow`);
    // The list shows no description; the row is found by its amount.
    const expense = page.locator('.ant-table-tbody tr.ant-table-row').filter({ hasText: '۷٬۵۳۱' });
    await expense.waitFor();
    const amount = (await expense.locator('td').allInnerTexts()).find((t) => /۷٬۵۳۱/.test(t));
    await screenshot(page, 'contacts-money-format-cashflow');

    const figures = { listed, totals, balance, amount };
    assert.ok(listed.length > 0 && listed.every((t) => decimals.test(t)), JSON.stringify(figures));
    for (const text of [totals, balance, amount]) assert.match(text ?? '', decimals, JSON.stringify(figures));
  } finally {
    await ipc('set_setting', { key: 'currency_precision', value: '0' });
  }
});
