// The contact ledger in Debian's chromium against the page host's real back end: a contact with two
// unpaid manual debts is paid part of them through the four-step wizard (each step photographed); the
// ledger shows the payment by its whole amount, the debts it paid and the running balance, which both
// move; a second payment beyond the debts shows the credit it left inside its line, and the credit's
// own line counts nowhere; both are cancelled from their rows, which gives back every figure they
// moved; the full statement is previewed and the ledger exported as CSV through the scripted save
// dialog.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { openPage, screenshot, plain } from './harness.mjs';

const CASH_START = 5_000_000;
const OLDER_DEBT = 500_000;
const NEWER_DEBT = 400_000;
const PAID = 600_000;

let session;
let page;
let contactId;
let cash;
let olderId;
let newerId;
const ipc = (cmd, args) => session.host.ipc(cmd, args);

// A whole amount as the screen writes it: Persian digits in groups of three.
const fa = (n) => String(n).replace(/\B(?=(\d{3})+(?!\d))/g, '\u066c').replace(/[0-9]/g, (d) => String.fromCharCode(0x06f0 + Number(d)));

before(async () => {
  session = await openPage({
    viewport: { width: 1500, height: 950 },
    prepare: async ({ host }) => {
      [cash] = await host.ipc('get_financial_accounts');
      await host.ipc('update_financial_account', { id: cash.id, account: { name: cash.name, account_type: 'cash', initial_balance: CASH_START } });
      contactId = await host.ipc('add_contact', { contact: { name: 'شرکت آلفا', city: 'کرج' } });
      olderId = await host.ipc('create_manual_debt_command', { debt: { contact_id: contactId, amount: OLDER_DEBT, issue_date: '2024-01-10', description: 'وام اول' } });
      newerId = await host.ipc('create_manual_debt_command', { debt: { contact_id: contactId, amount: NEWER_DEBT, issue_date: '2024-02-10', description: 'وام دوم' } });
    },
    path: '/',
  });
  page = session.page;
  await page.waitForURL(/\/cashflow$/);
  await page.evaluate((id) => {
    window.history.pushState({}, '', `/contacts/${id}/ledger`);
    window.dispatchEvent(new PopStateEvent('popstate'));
  }, contactId);
  await page.locator('[data-screen="contact-ledger"]').waitFor();
});

after(() => session?.stop());

const wizard = () => page.locator('[data-payment-wizard]');
const modal = () => page.locator('.ant-modal-wrap:visible .ant-modal');

async function expectMessage(text) {
  await page.locator('.ant-message-notice').filter({ hasText: text }).first().waitFor();
}

// The table's rows as the user reads them: [row key, date, type, description, debit, credit, balance].
async function ledgerRows() {
  return page.locator('[data-ledger-table] tbody tr.ant-table-row').evaluateAll((trs) =>
    trs.map((tr) => [tr.getAttribute('data-row-key'), ...[...tr.cells].slice(0, 6).map((td) => td.innerText.replace(/\s+/g, ' ').trim())]));
}

async function waitForBalanceTag(text) {
  await page.waitForFunction((t) => {
    const tag = document.querySelector('[data-ledger-balance]');
    return tag && tag.textContent.replaceAll('\u200c', '').includes(t);
  }, plain(text));
}

// No dialog or its mask is zooming or fading: a photograph shows the dialog whole, a click lands.
const still = () => page.waitForFunction(() => !document.querySelector('[class*="ant-zoom-"], [class*="ant-fade-"]'));

const cashBalance = async () => (await ipc('get_financial_accounts')).find((a) => a.id === cash.id).balance;

// Pays the contact through the wizard: the amount, then cash from the default account, no details, the
// review; photographs each step when `photos` names the shots.
async function payThroughWizard(amount, photos) {
  await page.getByRole('button', { name: /پرداخت به طرف‌حساب/ }).click();
  await page.locator('[data-payment-wizard][data-step="1"]').waitFor();
  await still();
  await modal().locator('.ant-form-item').filter({ hasText: 'مبلغ' }).locator('input').fill(String(amount));
  if (photos) await screenshot(page, `${photos}-1`);
  for (const step of ['2', '3', '4']) {
    await modal().getByRole('button', { name: 'مرحله بعد' }).click();
    await page.locator(`[data-payment-wizard][data-step="${step}"]`).waitFor();
    if (step === '2') await modal().locator('.ant-select-selection-item').filter({ hasText: cash.name }).first().waitFor();
    if (photos) await screenshot(page, `${photos}-${step}`);
  }
  const review = plain(await wizard().locator('[data-wizard-review]').innerText());
  assert.match(review, new RegExp(`${fa(amount)} تومان`));
  assert.match(review, /نقد/);
  await modal().getByRole('button', { name: 'ثبت پرداخت' }).click();
  await expectMessage('پرداخت به طرف‌حساب ثبت شد');
  await page.locator('[data-payment-wizard]').waitFor({ state: 'detached' });
}

// Where the element's "تومان" is drawn beside the figure written before it ("۹۰۰٬۰۰۰ تومان"),
// measured on the laid-out text.
const currencySide = (locator) => locator.evaluate((el) => {
  const node = [...el.childNodes].find((n) => n.nodeType === Node.TEXT_NODE && n.textContent.includes('تومان'));
  const box = (start, end) => {
    const range = el.ownerDocument.createRange();
    range.setStart(node, start);
    range.setEnd(node, end);
    return range.getBoundingClientRect();
  };
  const text = node.textContent;
  const at = text.indexOf('تومان');
  const figure = box(text.search(/[۰-۹]/), text.lastIndexOf(' ', at));
  const currency = box(at, at + 'تومان'.length);
  return currency.right <= figure.left ? 'left of the figure' : currency.left >= figure.right ? 'right of the figure' : 'overlapping';
});

const owedToContact = (n) => `مانده: ${fa(n)} تومان — شما به طرف‌حساب بدهکارید`;

test('pay part of two debts through the wizard, see the ledger, cancel, print and export', { timeout: 180000 }, async () => {
  const whole = OLDER_DEBT + NEWER_DEBT;
  await waitForBalanceTag(owedToContact(whole));
  assert.deepEqual((await ledgerRows()).map((r) => [r[0], r[5], r[6]]), [
    [`mdebt-${olderId}`, fa(OLDER_DEBT), `${fa(OLDER_DEBT)} بستانکار`],
    [`mdebt-${newerId}`, fa(NEWER_DEBT), `${fa(whole)} بستانکار`],
  ]);
  await screenshot(page, 'contact-ledger-before');

  // Part of the debts: the older one is paid, the newer one keeps what the payment left of it.
  await page.getByRole('button', { name: /پرداخت به طرف‌حساب/ }).waitFor();
  assert.equal(await page.locator('[data-payment-wizard]').count(), 0);
  await payThroughWizard(PAID, 'contact-ledger-wizard');
  const left = whole - PAID;
  await waitForBalanceTag(owedToContact(left));
  let rows = await ledgerRows();
  // The payment went wholly on the debts: its line shows all of it and moves the balance by it; the
  // debts it paid stay lines, the older one paid, the newer one with what is left of it.
  const firstLines = rows.filter((r) => r[0].startsWith('manual-'));
  assert.equal(firstLines.length, 1, JSON.stringify(rows));
  const firstKey = firstLines[0][0];
  assert.deepEqual([firstLines[0][4], firstLines[0][5], plain(firstLines[0][6])], [fa(PAID), '—', plain(`${fa(left)} بستانکار`)]);
  assert.deepEqual(rows.filter((r) => r[0].startsWith('mdebt-')).map((r) => [r[0], r[5], r[6]]), [
    [`mdebt-${olderId}`, fa(OLDER_DEBT), `${fa(OLDER_DEBT)} بستانکار`],
    [`mdebt-${newerId}`, fa(NEWER_DEBT), `${fa(whole)} بستانکار`],
  ]);
  assert.match(plain(rows.find((r) => r[0] === `mdebt-${olderId}`)[3]), new RegExp(plain('وضعیت: تسویه \\(مانده: ۰\\)')));
  assert.match(plain(rows.find((r) => r[0] === `mdebt-${newerId}`)[3]), new RegExp(plain(`وضعیت: فعال \\(مانده: ${fa(left)}\\)`)));
  assert.equal(await cashBalance(), CASH_START - PAID);
  assert.equal((await ipc('get_contact_ledger', { contactId })).net_balance, -left);
  await screenshot(page, 'contact-ledger-paid');

  // A second payment beyond what is still owed: the rest of the debt is paid and the excess is a
  // credit on the contact, inside the payment's line, which moves the balance by the whole payment.
  const second = 400_000;
  await payThroughWizard(second);
  const credit = second - left;
  await waitForBalanceTag(`مانده: ${fa(credit)} تومان — طرف‌حساب به شما بدهکار است`);
  rows = await ledgerRows();
  assert.equal(rows.filter((r) => r[0].startsWith('mdebt-')).length, 2, JSON.stringify(rows));
  // Its credit has a line of its own that says what it is and shows no amount.
  const creditRow = (await ipc('get_contact_transactions', { contactId }))
    .find((t) => t.source === 'manual' && t.manual_payment_type === 'receive_from_customer');
  assert.ok(creditRow);
  const line = rows.find((r) => r[0] === creditRow.row_key);
  assert.ok(line, JSON.stringify(rows));
  const secondLine = rows.find((r) => r[0] === `manual-${creditRow.manual_payment_id}`);
  assert.ok(secondLine, JSON.stringify(rows));
  assert.deepEqual([secondLine[4], secondLine[5], plain(secondLine[6])], [fa(second), '—', plain(`${fa(credit)} بدهکار`)]);
  assert.match(secondLine[3], new RegExp(`اعتبار مازاد: ${fa(credit)}`));
  assert.ok(rows.find((r) => r[0] === firstKey), JSON.stringify(rows));
  assert.equal(line[2], 'اعتبار مازاد');
  assert.match(plain(line[3]), new RegExp(`^پرداخت #[۰-۹]+ — ${plain('اعتبار مازاد پرداختی \\(طلب از طرف‌حساب\\)')}`));
  assert.deepEqual([line[4], line[5], plain(line[6])], ['—', '—', plain(`${fa(credit)} بدهکار`)]);
  assert.equal(await cashBalance(), CASH_START - PAID - second);
  await screenshot(page, 'contact-ledger-credit');

  // Cancelling that payment gives back everything it did: the debt it paid, the cash, the balance.
  await page.locator(`[data-row-key="${line[0]}"] [data-cancel-payment]`).click();
  await page.locator('.ant-popover:visible').getByRole('button', { name: 'بله' }).click();
  await expectMessage('پرداخت دستی لغو شد');
  await waitForBalanceTag(owedToContact(left));
  rows = await ledgerRows();
  assert.deepEqual(rows.map((r) => [r[0], r[5], r[6]]), [
    [`mdebt-${olderId}`, fa(OLDER_DEBT), `${fa(OLDER_DEBT)} بستانکار`],
    [`mdebt-${newerId}`, fa(NEWER_DEBT), `${fa(whole)} بستانکار`],
    [firstKey, '—', `${fa(left)} بستانکار`],
  ]);
  assert.equal(await cashBalance(), CASH_START - PAID);
  assert.equal((await ipc('get_contact_ledger', { contactId })).net_balance, -left);

  // The first payment, spent wholly on the debts, is cancelled from its own line: both debts are owed again.
  await page.locator(`[data-row-key="${firstKey}"] [data-cancel-payment]`).click();
  await page.locator('.ant-popover:visible').getByRole('button', { name: 'بله' }).click();
  await expectMessage('پرداخت دستی لغو شد');
  await waitForBalanceTag(owedToContact(whole));
  rows = await ledgerRows();
  assert.deepEqual(rows.map((r) => [r[0], r[5], r[6]]), [
    [`mdebt-${olderId}`, fa(OLDER_DEBT), `${fa(OLDER_DEBT)} بستانکار`],
    [`mdebt-${newerId}`, fa(NEWER_DEBT), `${fa(whole)} بستانکار`],
  ]);
  assert.equal(await cashBalance(), CASH_START);
  assert.equal((await ipc('get_contact_ledger', { contactId })).net_balance, -whole);

  // The full statement in the preview.
  await page.getByRole('button', { name: /مشاهده گزارش/ }).click();
  const frame = page.frameLocator('iframe[title="print-preview"]');
  await frame.locator('table.ledger tbody tr').first().waitFor();
  await still();
  assert.equal(plain(await frame.locator('h1').innerText()), plain('گزارش حساب طرف‌حساب'));
  const printed = await frame.locator('table.ledger tbody tr').evaluateAll((trs) => trs.map((tr) => [...tr.cells].map((td) => td.textContent.trim())));
  assert.deepEqual(printed.map((r) => [r[0], r[2], r[3], r[5]]), [
    ['۱', 'سند بدهی', 'وام اول', fa(OLDER_DEBT)],
    ['۲', 'سند بدهی', 'وام دوم', fa(NEWER_DEBT)],
  ]);
  assert.match(plain(await frame.locator('table.ledger tfoot').innerText()), new RegExp(plain('طرف‌حساب طلبکار')));
  assert.match(plain(await frame.locator('.summary-box').innerText()), new RegExp(`${fa(whole)} تومان`));
  // The totals row puts the currency on the same side of its figures as the summary items do.
  const cardSide = await currencySide(frame.locator('.summary-box .value').nth(1));
  assert.equal(cardSide, 'left of the figure');
  for (let cell = 0; cell < 3; cell += 1) {
    assert.equal(await currencySide(frame.locator('table.ledger tfoot td.num').nth(cell)), cardSide, `total ${cell + 1}`);
  }
  await screenshot(page, 'contact-ledger-statement');
  await modal().getByRole('button', { name: 'بستن' }).click();

  // The CSV, saved where the scripted dialog says, read back.
  const target = join(session.host.dataHome, 'alpha-ledger');
  await session.host.queueFileDialogAnswers([{ path: target }]);
  await page.getByRole('button', { name: /اکسل/ }).click();
  await expectMessage('فایل اکسل دانلود شد');
  const text = readFileSync(`${target}.csv`, 'utf8');
  assert.ok(text.startsWith('\ufeff'));
  const lines = text.slice(1).split('\n');
  assert.equal(lines[0], '"ردیف","تاریخ","نوع تراکنش","شرح","بدهکار (تومان)","بستانکار (تومان)","مانده (تومان)","وضعیت"');
  assert.deepEqual(lines.slice(1), [
    `"1","۱۴۰۲/۱۰/۲۰","سند بدهی","وام اول","","${OLDER_DEBT}","-${OLDER_DEBT}","فعال (مانده: ${fa(OLDER_DEBT)})"`,
    `"2","۱۴۰۲/۱۱/۲۱","سند بدهی","وام دوم","","${NEWER_DEBT}","-${whole}","فعال (مانده: ${fa(NEWER_DEBT)})"`,
  ]);
});
