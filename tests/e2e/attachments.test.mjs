// Attachments in Debian's chromium against the page host: two files attached to a new expense through
// the scripted open dialog, saved with it, counted in the list, opened and one deleted in the list's
// attachments window; a new expense cancelled with a file leaves no copy behind.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { openPage, screenshot, tempDir, waitUntil } from './harness.mjs';

let session;
let host;
let page;
let userFiles;
const pageErrors = [];

before(async () => {
  userFiles = tempDir('varqesh-e2e-user-files-');
  writeFileSync(join(userFiles, 'receipt.pdf'), '%PDF-1.4 receipt');
  writeFileSync(join(userFiles, 'invoice & co.txt'), 'invoice');
  session = await openPage({
    viewport: { width: 1440, height: 900 },
    prepare: ({ browser }) => browser.page.on('pageerror', (error) => pageErrors.push(String(error))),
  });
  ({ host, page } = session);
  await page.waitForURL(/\/cashflow$/);
});

after(async () => {
  await session?.stop();
  if (userFiles) rmSync(userFiles, { recursive: true, force: true });
});

const attachmentsFolder = () => join(host.dataHome, 'com.varqesh.app', 'attachments');
const storedCopies = () => (existsSync(attachmentsFolder()) ? readdirSync(attachmentsFolder()) : []);

async function openNewExpense() {
  await page.getByRole('button', { name: 'هزینه جدید' }).click();
  const dialog = page.locator('.ant-modal').filter({ hasText: 'هزینه جدید' }).filter({ has: page.locator('form') });
  await dialog.waitFor();
  await page.waitForFunction(() => /^EXP-/.test(document.querySelector('#number')?.value ?? ''));
  return dialog;
}

// Adds one file through the panel's button; the scripted dialog answers with `path`.
async function attach(panel, path, listed) {
  await host.queueFileDialogAnswers([{ path }]);
  await panel.getByRole('button', { name: /افزودن مدرک/ }).click();
  await panel.locator('.ant-list-item').nth(listed - 1).waitFor();
}

test('two files attached to a new expense are saved with it, counted, opened and one deleted', async () => {
  const dialog = await openNewExpense();
  await dialog.locator('#amount').fill('42000');
  const panel = dialog.locator('.attachments-panel');
  await panel.getByText('مدرکی پیوست نشده').waitFor();
  await attach(panel, join(userFiles, 'receipt.pdf'), 1);
  await attach(panel, join(userFiles, 'invoice & co.txt'), 2);
  await panel.getByText('۲ فایل').waitFor();
  await panel.getByText('invoice & co.txt').waitFor();
  await screenshot(page, 'attachments-new-expense');
  await dialog.getByRole('button', { name: 'ثبت' }).click();

  const question = page.locator('.ant-modal-confirm').filter({ hasText: 'سند پرداخت چاپ شود؟' });
  await question.waitFor();
  await question.getByRole('button', { name: 'بعداً' }).click();

  const [expense] = await host.ipc('get_expenses');
  const saved = await host.ipc('get_attachments', { entityType: 'expense', entityId: expense.id });
  assert.deepEqual(saved.map((a) => a.file_name), ['receipt.pdf', 'invoice & co.txt']);
  assert.deepEqual(storedCopies().sort(), saved.map((a) => a.stored_name).sort());
  // The user's own files stay where they were.
  assert.ok(existsSync(join(userFiles, 'receipt.pdf')));

  const row = page.locator('.ant-table-tbody tr.ant-table-row').filter({ hasText: expense.expense_number });
  const clip = row.locator('button').filter({ has: page.locator('.anticon-paper-clip') });
  await clip.filter({ hasText: '2' }).waitFor();

  await clip.click();
  const filesWindow = page.locator('.ant-modal').filter({ hasText: `مدارک هزینه ${expense.expense_number}` });
  const listed = filesWindow.locator('.ant-list-item');
  await listed.nth(1).waitFor();

  // Opening hands the stored copy to the system.
  await listed.filter({ hasText: 'receipt.pdf' }).getByRole('button', { name: 'باز کردن فایل' }).click();
  await waitUntil(() => host.record(), (r) => r.opened_files.length === 1, 'the file to be opened');
  assert.deepEqual((await host.record()).opened_files, [saved[0].full_path]);

  await listed.filter({ hasText: 'receipt.pdf' }).getByRole('button', { name: 'حذف مدرک' }).click();
  await page.locator('.ant-popconfirm').getByRole('button', { name: 'بله' }).click();
  await filesWindow.getByText('۱ فایل').waitFor();
  assert.equal(await listed.count(), 1);
  await waitUntil(storedCopies, (names) => names.length === 1, 'the deleted copy to go');
  assert.deepEqual(storedCopies(), [saved[1].stored_name]);
  await screenshot(page, 'attachments-window');

  await filesWindow.locator('.ant-modal-close').click();
  await clip.filter({ hasText: '1' }).waitFor();
});

test('a new expense cancelled after a file was attached leaves no copy and no row behind', async () => {
  const before = storedCopies();
  const dialog = await openNewExpense();
  const panel = dialog.locator('.attachments-panel');
  await attach(panel, join(userFiles, 'receipt.pdf'), 1);
  const added = storedCopies().filter((n) => !before.includes(n));
  assert.equal(added.length, 1);
  const counts = await host.ipc('get_attachment_counts', { entityType: 'expense' });
  assert.ok(Object.keys(counts).some((owner) => Number(owner) < 0), JSON.stringify(counts));

  await dialog.locator('.ant-modal-close').click();
  await dialog.waitFor({ state: 'hidden' });
  await waitUntil(storedCopies, (names) => !names.includes(added[0]), 'the cancelled copy to go');
  const after = await host.ipc('get_attachment_counts', { entityType: 'expense' });
  assert.ok(Object.keys(after).every((owner) => Number(owner) > 0), JSON.stringify(after));
  assert.equal((await host.ipc('get_expenses')).length, 1);
  assert.deepEqual(pageErrors, []);
});
