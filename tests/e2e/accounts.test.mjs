// The accounts screen in Debian's chromium against the page host's real back end: create a bank
// account, transfer money into it from the cash box, read both balances and both ledger lines,
// export the ledger workbook through the scripted save dialog, then cancel the transfer.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { openPage, screenshot, plain, readWorkbook } from './harness.mjs';

const CASH_START = 5_000_000;
const MOVED = 1_200_000;

let session;
let page;
const ipc = (cmd, args) => session.host.ipc(cmd, args);

// A whole amount as the screen writes it: Persian digits in groups of three.
const fa = (n) => String(n).replace(/\B(?=(\d{3})+(?!\d))/g, '\u066c').replace(/[0-9]/g, (d) => String.fromCharCode(0x06f0 + Number(d)));

before(async () => {
  session = await openPage({
    viewport: { width: 1400, height: 900 },
    // The cash box gets money to move through its opening balance, as the edit form would set it.
    prepare: async ({ host }) => {
      const [cash] = await host.ipc('get_financial_accounts');
      await host.ipc('update_financial_account', { id: cash.id, account: { name: cash.name, account_type: 'cash', initial_balance: CASH_START } });
    },
  });
  page = session.page;
  await page.waitForURL(/\/cashflow$/);
});

after(() => session?.stop());

const modal = () => page.locator('.ant-modal-wrap:visible .ant-modal');
const formItem = (label) => modal().locator('.ant-form-item').filter({ hasText: label });

async function expectMessage(text) {
  const notice = page.locator('.ant-message-notice').filter({ hasText: text });
  await notice.first().waitFor();
}

// Picks an option of a choice field; waits for its list to close, so that the next field's list is
// the only one open.
async function choose(label, option) {
  const open = '.ant-select-dropdown:not(.ant-select-dropdown-hidden)';
  await formItem(label).locator('.ant-select-selector').click();
  await page.locator(`${open} .ant-select-item-option[title="${option}"]`).click();
  await page.waitForFunction((sel) => document.querySelectorAll(sel).length === 0, open);
}

const card = (id) => page.locator(`[data-account-card="${id}"]`);
const balanceOf = async (id) => plain(await card(id).locator('[data-account-balance]').innerText());

async function ledgerRows() {
  const rows = page.locator('[data-ledger-panel] tbody tr.ant-table-row');
  return (await rows.evaluateAll((trs) => trs.map((tr) => [...tr.cells].map((td) => td.innerText.trim()))));
}

async function waitForBalances(expected) {
  for (const [id, amount] of expected) {
    await page.waitForFunction(
      ([sel, text]) => document.querySelector(sel)?.textContent.includes(text),
      [`[data-account-card="${id}"] [data-account-balance]`, fa(amount)],
    );
  }
}

test('a bank account, a transfer from the cash box, its ledger lines, the workbook, and the cancel', { timeout: 120000 }, async () => {
  await page.getByRole('menuitem', { name: /صندوق و بانک/ }).click();
  await page.waitForURL(/\/accounts$/);
  const [cash] = await ipc('get_financial_accounts');
  await card(cash.id).waitFor();
  assert.match(await balanceOf(cash.id), new RegExp(fa(CASH_START)));

  // A new bank account.
  await page.getByRole('button', { name: 'حساب جدید' }).click();
  await formItem('نام حساب').locator('input').fill('بانک ملت');
  await formItem('نام بانک').locator('input').fill('ملت');
  await modal().getByRole('button', { name: 'ایجاد حساب' }).click();
  await expectMessage('حساب جدید ایجاد شد');
  const bank = (await ipc('get_financial_accounts')).find((a) => a.name === 'بانک ملت');
  assert.ok(bank, 'the new account is listed');
  await card(bank.id).waitFor();
  assert.equal(bank.account_type, 'bank');
  assert.equal(bank.balance, 0);

  // A transfer from the cash box into it, dated today by the dialog.
  await page.locator('[data-screen="accounts"] button').filter({ hasText: /^انتقال$/ }).click();
  await choose('از حساب', cash.name);
  await choose('به حساب', 'بانک ملت');
  await formItem('مبلغ').locator('input').fill(String(MOVED));
  await formItem('شرح').locator('input').fill('واریز به بانک');
  await modal().getByRole('button', { name: 'ثبت انتقال' }).click();
  await expectMessage('انتقال با موفقیت ثبت شد');
  await waitForBalances([[cash.id, CASH_START - MOVED], [bank.id, MOVED]]);
  const summary = plain(await page.locator('[data-accounts-summary]').innerText());
  assert.match(summary, new RegExp(fa(CASH_START)));

  // The two ledger lines: out of the cash box to the bank, into the bank from the cash box.
  await card(cash.id).getByRole('button', { name: 'گردش' }).click();
  await page.locator('[data-ledger-panel] tbody tr.ant-table-row').first().waitFor();
  const cashRows = await ledgerRows();
  const cashTransfer = cashRows.find((r) => r[1] === 'انتقال');
  assert.ok(cashTransfer, JSON.stringify(cashRows));
  assert.equal(plain(cashTransfer[2]), plain(`${fa(MOVED)} تومان`));
  assert.equal(cashTransfer[3], 'بانک ملت');
  assert.equal(cashTransfer[4], 'واریز به بانک');

  await card(bank.id).getByRole('button', { name: 'گردش' }).click();
  await page.waitForFunction(() => document.querySelector('[data-ledger-panel]')?.textContent.includes('گردش حساب: بانک ملت'));
  await page.locator('[data-ledger-panel] tbody tr.ant-table-row').first().waitFor();
  const bankRows = await ledgerRows();
  assert.equal(bankRows.length, 1, JSON.stringify(bankRows));
  assert.deepEqual([bankRows[0][1], plain(bankRows[0][2]), bankRows[0][3]], ['انتقال', plain(`+${fa(MOVED)} تومان`), cash.name]);
  await screenshot(page, 'accounts-transfer');

  // The open ledger's workbook, saved where the scripted dialog says.
  const target = join(session.host.dataHome, 'bank-ledger');
  await session.host.queueFileDialogAnswers([{ path: target }]);
  await page.locator('[data-ledger-panel]').getByRole('button', { name: 'خروجی اکسل' }).click();
  await expectMessage('فایل اکسل ذخیره شد');
  const workbook = await readWorkbook(`${target}.xlsx`);
  assert.deepEqual(workbook.worksheets.map((w) => w.name), ['گردش-حساب']);
  const sheet = workbook.worksheets[0];
  assert.deepEqual(sheet.getRow(1).values.slice(1), ['ردیف', 'تاریخ', 'نوع', 'مبلغ (تومان)', 'مانده (تومان)', 'طرف', 'شرح']);
  const line = sheet.getRow(2).values.slice(1);
  assert.deepEqual([line[0], line[2], line[3], line[4], line[5], line[6]], [1, 'انتقال', MOVED, MOVED, cash.name, 'واریز به بانک']);
  assert.match(line[1], /^[۰-۹]{4}\/[۰-۹]{2}\/[۰-۹]{2}$/);

  // Cancelling the transfer from the bank's ledger gives both balances back and empties the ledger.
  await page.locator('[data-ledger-panel]').getByRole('button', { name: 'لغو انتقال' }).click();
  await page.locator('.ant-popover:visible').getByRole('button', { name: 'لغو انتقال' }).click();
  await expectMessage('انتقال لغو شد');
  await waitForBalances([[cash.id, CASH_START], [bank.id, 0]]);
  await page.locator('[data-ledger-panel] .ant-table-placeholder').filter({ hasText: 'گردشی ثبت نشده' }).waitFor();
  assert.deepEqual(await ipc('get_account_ledger', { accountId: bank.id }), []);
  assert.equal((await ipc('get_account_ledger', { accountId: cash.id })).filter((e) => e.source_type === 'transfer').length, 0);

  // The workbook of all ledgers: the cash box's one remaining line (its opening balance), none of the bank.
  const allTarget = join(session.host.dataHome, 'all-ledgers.XLSX');
  await session.host.queueFileDialogAnswers([{ path: allTarget }]);
  await page.locator('[data-screen="accounts"] button').filter({ hasText: /^خروجی اکسل همه حساب/ }).click();
  await expectMessage('فایل اکسل همه حساب');
  const all = await readWorkbook(allTarget);
  assert.deepEqual(all.worksheets.map((w) => plain(w.name)), [plain('همه-حساب‌ها')]);
  assert.equal(all.worksheets[0].rowCount, 2);
  const only = all.worksheets[0].getRow(2).values.slice(1);
  assert.deepEqual([only[0], only[1], only[3], only[4], only[5]], [cash.name, 1, 'تعدیل موجودی اولیه', CASH_START, CASH_START]);
});
