// The dialogs as an office PC shows them in Debian's chromium against the page host: at 1280×720 and
// 1366×768 every dialog stays inside the window with its buttons in sight; a new dialog's first field
// has the focus as the dialog is drawn and keeps what was typed before; Enter in a date field with
// its calendar open takes the typed day and saves nothing.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, screenshot, waitUntil } from './harness.mjs';

let session;
let page;
let contactId;
const ipc = (cmd, args) => session.host.ipc(cmd, args);

before(async () => {
  session = await openPage({
    viewport: { width: 1280, height: 720 },
    prepare: async ({ host }) => {
      const category = (await host.ipc('get_expense_categories')).find((c) => c.parent_id !== null);
      await host.ipc('add_expense', { expense: {
        expense_date: '2025-03-20', category_id: category.id, amount: 250000, payment_method: 'cash', payment_status: 'paid',
      } });
      contactId = await host.ipc('add_contact', { contact: { name: 'شرکت آلفا' } });
      await host.ipc('create_manual_debt_command', { debt: { contact_id: contactId, amount: 5000, issue_date: '2024-01-10', description: 'وام' } });
    },
  });
  page = session.page;
  await page.waitForURL(/\/cashflow$/);
  await page.evaluate(() => document.fonts.ready.then(() => true));
}, { timeout: 120000 });

after(() => session?.stop());

const shownDialog = () => page.locator('.ant-modal-wrap:visible .ant-modal');
const stillDialogs = () => page.waitForFunction(() => !document.querySelector('.ant-zoom-appear, .ant-zoom-enter, .ant-zoom-leave'));

async function go(path) {
  await page.evaluate((to) => {
    window.history.pushState({}, '', to);
    window.dispatchEvent(new PopStateEvent('popstate'));
  }, path);
}

// The dialog shown, drawn whole inside the window: its frame no taller than the window, its buttons
// inside it.
async function assertInsideWindow(name, { width, height }) {
  await stillDialogs();
  const boxes = await shownDialog().evaluate((modal) => {
    const box = (el) => { const r = el.getBoundingClientRect(); return { top: Math.round(r.top), bottom: Math.round(r.bottom) }; };
    return { frame: box(modal.querySelector('.ant-modal-content')), buttons: [...modal.querySelectorAll('.ant-modal-footer button')].map(box) };
  });
  assert.ok(boxes.buttons.length > 0, `${name}: no buttons`);
  assert.ok(boxes.frame.top >= 0 && boxes.frame.bottom <= height, `${name} at ${width}×${height}: the dialog spans ${boxes.frame.top}..${boxes.frame.bottom}`);
  for (const b of boxes.buttons) assert.ok(b.bottom <= height, `${name} at ${width}×${height}: a button ends at ${b.bottom}`);
  await screenshot(page, `dialogs-${name}-${width}x${height}`);
}

// Types text as a Persian keyboard layout does: every letter a key pressed with its text. The
// driver's own typing sends a letter it has no key for as text alone, with no key events, which
// reaches only a field that has the focus already: letters typed at once, before the dialog's field
// has it, would be lost where a keyboard's are kept for the field.
async function typeKeys(text) {
  const cdp = await page.context().newCDPSession(page);
  try {
    for (const char of text) {
      await cdp.send('Input.dispatchKeyEvent', { type: 'keyDown', key: char, text: char, unmodifiedText: char });
      await cdp.send('Input.dispatchKeyEvent', { type: 'keyUp', key: char });
    }
  } finally {
    await cdp.detach();
  }
}

// Waits for a field to hold `want`: the letters typed ahead reach it as the dialog is drawn.
const holds = (field, want) => waitUntil(() => field.inputValue(), (value) => value === want, `the field to hold ${want}`, { timeout: 5000 });

async function closeDialog(button) {
  const dialog = shownDialog();
  await dialog.getByRole('button', { name: button }).click();
  await dialog.waitFor({ state: 'hidden' });
}

test('at 1280×720 and 1366×768 the expense form and the print previews keep their buttons in the window', async () => {
  for (const size of [{ width: 1280, height: 720 }, { width: 1366, height: 768 }]) {
    await page.setViewportSize(size);
    await go('/cashflow');
    const row = page.locator('.ant-table-tbody tr.ant-table-row').filter({ hasText: 'EXP-000001' });
    await row.waitFor();

    await page.getByRole('button', { name: 'هزینه جدید' }).click();
    await shownDialog().locator('form').waitFor();
    await assertInsideWindow('expense-form', size);
    await shownDialog().locator('.ant-modal-close').click();
    await shownDialog().waitFor({ state: 'hidden' });

    await row.getByRole('button', { name: 'چاپ سند پرداخت (A5)' }).click();
    await page.frameLocator('iframe[title="print-preview"]').getByText('دویست و پنجاه هزار').waitFor();
    await assertInsideWindow('voucher-preview', size);
    await closeDialog('بستن');

    await page.getByRole('button', { name: 'چاپ گزارش' }).click();
    await page.frameLocator('iframe[title="print-preview"]').locator('table').first().waitFor();
    await assertInsideWindow('report-preview', size);
    await closeDialog('بستن');

    await go(`/contacts/${contactId}/ledger`);
    await page.getByRole('button', { name: /مشاهده گزارش/ }).click();
    await page.frameLocator('iframe[title="print-preview"]').locator('table.ledger tbody tr').first().waitFor();
    await assertInsideWindow('statement-preview', size);
    await closeDialog('بستن');
  }
  await page.setViewportSize({ width: 1280, height: 720 });
});

test('a new dialog\'s first field has the focus as it is drawn, and what was typed at once reaches it', async () => {
  await go('/contacts');
  await page.getByRole('button', { name: 'شخص جدید' }).click();
  await typeKeys('علی احمدی');
  const dialog = shownDialog();
  await holds(dialog.getByPlaceholder('نام شخص یا شرکت'), 'علی احمدی');
  await dialog.getByRole('button', { name: 'ذخیره' }).click();
  await dialog.waitFor({ state: 'hidden' });
  const names = (await ipc('get_contacts')).map((c) => c.name);
  assert.ok(names.includes('علی احمدی'), `the contacts are ${JSON.stringify(names)}`);

  const focusedField = () => page.waitForFunction(() => document.activeElement?.matches('.ant-modal-wrap .ant-modal input, .ant-modal-wrap .ant-modal textarea'), null, { timeout: 5000 });
  const openers = [
    ['/cashflow', 'هزینه جدید'], ['/cashflow', 'شارژ تنخواه'], ['/accounts', 'حساب جدید'], ['/cashflow', 'دوره جدید'],
  ];
  for (const [path, opener] of openers) {
    await go(path);
    if (opener === 'دوره جدید') await page.getByRole('tab', { name: /دوره‌های تنخواه/ }).click();
    await page.getByRole('button', { name: opener }).click();
    await shownDialog().waitFor();
    await focusedField().catch(() => assert.fail(`${opener}: no field has the focus`));
    await page.keyboard.press('Escape');
    await shownDialog().waitFor({ state: 'hidden' });
  }

  // The template dialog: the name typed at once, Enter in it saves once the text is written too.
  await go('/sms-campaigns');
  await page.locator('.ant-tabs-tab').filter({ hasText: 'قالب' }).click();
  await page.getByRole('button', { name: 'قالب جدید' }).click();
  await typeKeys('یادآوری');
  await holds(shownDialog().locator('input').first(), 'یادآوری');
  await shownDialog().locator('textarea').fill('سلام {name}');
  await shownDialog().locator('input').first().press('Enter');
  await shownDialog().waitFor({ state: 'hidden' });
  assert.deepEqual((await ipc('get_sms_templates')).map((t) => t.name), ['یادآوری']);
});

test('Enter in a date field with its calendar open takes the typed day and saves nothing; the next Enter saves', async () => {
  await go('/cashflow');
  const before = (await ipc('get_expenses')).length;
  await page.getByRole('button', { name: 'هزینه جدید' }).click();
  const dialog = shownDialog();
  await dialog.locator('#amount').fill('120000');
  await dialog.locator('#date').click();
  const calendar = page.locator('.ant-picker-dropdown:not(.ant-picker-dropdown-hidden)');
  await calendar.waitFor();
  await page.keyboard.press('Control+A');
  await page.keyboard.type('1403/12/25');
  await page.keyboard.press('Enter');
  await calendar.waitFor({ state: 'hidden' });
  assert.equal(await dialog.locator('#date').inputValue(), '۱۴۰۳/۱۲/۲۵');
  assert.ok(await dialog.isVisible(), 'the form closed on Enter in its date field');
  assert.equal((await ipc('get_expenses')).length, before);
  await page.keyboard.press('Enter');
  await page.locator('.ant-modal-confirm').filter({ hasText: 'سند پرداخت چاپ شود؟' }).getByRole('button', { name: 'بعداً' }).click();
  const stored = await ipc('get_expenses');
  assert.equal(stored.length, before + 1);
  assert.equal(stored.find((e) => e.amount === 120000)?.expense_date, '2025-03-15');
});
