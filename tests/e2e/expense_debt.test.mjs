// The expense form's debtor field in Debian's chromium against the page host: a pending expense
// with a chosen contact records what the fund owes that contact, and the contact's ledger shows it.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, plain, waitUntil } from './harness.mjs';

let session;
let host;
let page;
let contactId;

before(async () => {
  session = await openPage({
    viewport: { width: 1440, height: 900 },
    prepare: async ({ host: h }) => {
      contactId = await h.ipc('add_contact', { contact: { name: 'پیمانکار ساختمان', phones: [], tags: [], bank_accounts: [] } });
    },
  });
  ({ host, page } = session);
  await page.waitForURL(/\/cashflow$/);
});

after(() => session?.stop());

test('a pending expense with a debtor records a payable debt on the contact', async () => {
  await page.getByRole('button', { name: 'هزینه جدید' }).click();
  const dialog = page.locator('.ant-modal').filter({ hasText: 'هزینه جدید' }).filter({ has: page.locator('form') });
  await dialog.waitFor();
  await page.waitForFunction(() => document.querySelector('#number')?.value === 'EXP-000001');
  await dialog.locator('#amount').fill('230000');
  await dialog.locator('.ant-cascader').click();
  await page.locator('.ant-cascader-menu-item[title="ایاب و ذهاب"]').hover();
  await page.locator('.ant-cascader-menu-item[title="پیک موتوری"]').click();
  await dialog.locator('.ant-select').filter({ has: page.locator('#payment_status') }).click();
  await page.locator('.ant-select-item-option').filter({ hasText: 'در انتظار پرداخت' }).click();

  const debtor = dialog.locator('.ant-form-item').filter({ hasText: 'بدهکار' }).locator('.ant-select');
  await debtor.click();
  await page.locator('.ant-select-item-option').filter({ hasText: 'پیمانکار ساختمان' }).click();
  await dialog.getByRole('button', { name: 'ثبت' }).click();
  await page.getByText('هزینه ثبت شد').waitFor();

  const rows = await waitUntil(() => host.ipc('get_contact_transactions', { contactId }),
    (r) => r.length === 1, 'the debt on the contact');
  assert.equal(rows[0].source, 'manual_debt');
  assert.equal(rows[0].amount, 230000);
  assert.equal(rows[0].flow, 'credit');
  assert.equal(plain(rows[0].title), plain('هزینه EXP-000001'));
  const ledger = await host.ipc('get_contact_ledger', { contactId });
  assert.equal(ledger.net_balance, -230000);
  assert.equal(ledger.total_payable, 230000);
});
