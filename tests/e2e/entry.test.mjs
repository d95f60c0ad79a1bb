// Dates and amounts as a user enters them, in Debian's chromium against the page host: typed at human
// speed (150 ms a key) or pasted, then committed by clicking the save button, by Tab or by Enter (in
// a date field, one Enter to take the day and close the calendar, one to save). What
// the book stores must be what the field showed, and a text the field cannot take must stop the save
// with a field error. The expense form and the transfer dialog share the date and amount controls of
// every form. A clerk at the keyboard types the amount as the form opens and works its lists with
// Enter, which opens a list and picks in it, and never saves from one.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, plain, screenshot, waitUntil } from './harness.mjs';

const HUMAN_DELAY = 150;
const DATE_ERROR = 'تاریخ معتبر نیست';

let session;
let page;
const ipc = (cmd, args) => session.host.ipc(cmd, args);

before(async () => {
  session = await openPage({
    viewport: { width: 1400, height: 900 },
    // Two accounts of their own for the transfers: the expenses are paid from the cash box.
    prepare: async ({ host, browser: { context } }) => {
      await host.ipc('add_financial_account', { account: { name: 'صندوق انتقال', account_type: 'cash', initial_balance: 1_000_000_000 } });
      await host.ipc('add_financial_account', { account: { name: 'بانک ملت', account_type: 'bank' } });
      await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: host.url });
    },
  });
  page = session.page;
  await page.waitForURL(/\/cashflow$/);
}, { timeout: 120000 });

after(() => session?.stop());

const openModal = () => page.locator('.ant-modal-wrap:visible .ant-modal');
const formItem = (label) => openModal().locator('.ant-form-item').filter({ hasText: label });

// Replaces what the input holds: key by key as a person types, the same with the last key taken
// back ("corrected"), or at once from the clipboard.
async function enter(input, text, how) {
  await input.click();
  await page.keyboard.press('Control+A');
  if (how === 'typed' || how === 'corrected') {
    await page.keyboard.type(text, { delay: HUMAN_DELAY });
    if (how === 'corrected') await page.keyboard.press('Backspace', { delay: HUMAN_DELAY });
  } else {
    await page.evaluate((t) => navigator.clipboard.writeText(t), text);
    await page.keyboard.press('Control+V');
  }
}

async function commit(how, saveButton) {
  if (how === 'Enter') {
    const inDateField = await page.evaluate(() => !!document.activeElement?.closest('.ant-picker'));
    await page.keyboard.press('Enter');
    if (inDateField) {
      // Enter in a date field takes the typed day and closes its calendar; the next Enter saves.
      await page.locator('.ant-picker-dropdown:not(.ant-picker-dropdown-hidden)').waitFor({ state: 'hidden' });
      await page.keyboard.press('Enter');
    }
    return;
  }
  if (how === 'Tab') await page.keyboard.press('Tab');
  await saveButton().click();
}

// Typing shows an error for each part of a date that is no date yet. The field's own state says
// whether its text is refused now; the error shown under it lags behind (it is taken back a moment
// later, then fades out), and on a loaded machine a save that then closed the dialog was taken for
// a refused one. An outcome is an error the field holds now, and not one on its way out.
const HELD_ERROR = '.ant-form-item-has-error .ant-form-item-explain-error:not(.ant-show-help-item-leave)';

// What came of a save: the field's error, or the new record once the dialog has closed. On a
// machine running many tests at once a save has been seen to take over half a minute; a refusal
// shows at once and a save ends the wait as soon as the dialog closes, so the long bound only
// costs time when something is wrong.
async function outcome(itemLabel, stored) {
  const error = openModal().locator('.ant-form-item.ant-form-item-has-error').filter({ hasText: itemLabel })
    .locator('.ant-form-item-explain-error:not(.ant-show-help-item-leave)');
  const closed = page.locator('.ant-modal-wrap:visible .ant-modal form');
  await page.waitForFunction(
    (shown) => document.querySelector(`.ant-modal-wrap:not([style*="display: none"]) ${shown}`)
      || !document.querySelector('.ant-modal-wrap:not([style*="display: none"]) .ant-modal form'),
    HELD_ERROR, { timeout: 90000 },
  ).catch(() => {});
  if (await closed.count() && await error.count()) return { error: plain(await error.first().innerText()) };
  if (await closed.count()) return { error: '(no error shown, the dialog stays open)' };
  return { stored: await stored() };
}

// ---- the expense form ----

let expenseCount = 0;

async function openExpenseForm() {
  await page.getByRole('button', { name: 'هزینه جدید' }).click();
  await openModal().filter({ hasText: 'هزینه جدید' }).locator('form').waitFor();
  // The proposed number marks the end of the form's own filling-in (number, today, account).
  await page.waitForFunction(() => /^EXP-/.test(document.querySelector('#number')?.value ?? ''));
}

async function closeExpenseOutcome(result) {
  if (result.stored !== undefined) {
    // A click that lands while the question is still zooming in can be lost on a loaded machine:
    // the answer is clicked again until the question has gone, a bounded number of times.
    const question = page.locator('.ant-modal-confirm').filter({ hasText: 'سند پرداخت چاپ شود؟' });
    for (let attempt = 1; ; attempt += 1) {
      await question.getByRole('button', { name: 'بعداً' }).click();
      try {
        await question.waitFor({ state: 'detached', timeout: 4000 });
        break;
      } catch (e) {
        if (attempt === 5) throw e;
      }
    }
  } else {
    await openModal().locator('.ant-modal-close').click();
    await page.locator('.ant-modal-wrap:visible .ant-modal form').waitFor({ state: 'detached' }).catch(() => {});
    await page.waitForFunction(() => !document.querySelector('.ant-modal-wrap:not([style*="display: none"]) .ant-modal form'));
  }
}

// The newest expense, once the book holds one more than before.
async function newExpense(field) {
  const list = await waitUntil(() => ipc('get_expenses'), (l) => l.length > expenseCount, 'the new expense');
  expenseCount = list.length;
  return list.reduce((a, b) => (b.id > a.id ? b : a))[field];
}

const saveExpense = () => openModal().getByRole('button', { name: 'ثبت' });

async function expenseWithDate(text, entry, how) {
  await openExpenseForm();
  await openModal().locator('#amount').fill('1000');
  await enter(openModal().locator('#date'), text, entry);
  await commit(how, saveExpense);
  const result = await outcome('تاریخ', () => newExpense('expense_date'));
  await closeExpenseOutcome(result);
  return result;
}

async function expenseWithAmount(text) {
  await openExpenseForm();
  await enter(openModal().locator('#amount'), text, 'typed');
  await commit('click save', saveExpense);
  const result = await outcome('مبلغ', () => newExpense('amount'));
  await closeExpenseOutcome(result);
  if (result.stored !== undefined) {
    // The largest amount is only accepted by a balance that leaves room for it: each stored
    // expense goes again, so every row meets the same balance.
    const list = await ipc('get_expenses');
    await ipc('delete_expense', { id: list.reduce((a, b) => (b.id > a.id ? b : a)).id });
    expenseCount -= 1;
  }
  return result;
}

// Brings the default account's balance up to zero with a received income, so that an expense of
// the largest amount keeps its balance inside the money range.
async function balanceTheDefaultAccount() {
  const accounts = await ipc('get_financial_accounts');
  const id = await ipc('get_default_financial_account_id');
  const balance = accounts.find((a) => a.id === id).balance;
  if (balance >= 0) return;
  const [category] = await ipc('get_income_categories');
  await ipc('add_income', {
    income: { income_date: '2025-01-01', category_id: category.id, amount: -balance, payment_method: 'cash', account_id: id },
  });
}

// ---- the transfer dialog ----

let transferCount = 0;
let bankId;

async function openTransferDialog() {
  await page.locator('[data-screen="accounts"] button').filter({ hasText: /^انتقال$/ }).click();
  await openModal().filter({ hasText: 'انتقال بین حساب‌ها' }).locator('form').waitFor();
  for (const [label, option] of [['از حساب', 'صندوق انتقال'], ['به حساب', 'بانک ملت']]) {
    const open = '.ant-select-dropdown:not(.ant-select-dropdown-hidden)';
    await formItem(label).locator('.ant-select-selector').click();
    await page.locator(`${open} .ant-select-item-option`).filter({ hasText: option }).first().click();
    await page.waitForFunction((sel) => document.querySelectorAll(sel).length === 0, open);
  }
  await openModal().locator('#amount').fill('1000');
}

async function newTransferDate() {
  const ledger = await waitUntil(() => ipc('get_account_ledger', { accountId: bankId }), (l) => l.length > transferCount, 'the new transfer');
  transferCount = ledger.length;
  return ledger.reduce((a, b) => (b.id > a.id ? b : a)).entry_date;
}

async function transferWithDate(text, entry, how) {
  await openTransferDialog();
  await enter(openModal().locator('#transfer_date'), text, entry);
  await commit(how, () => openModal().getByRole('button', { name: 'ثبت انتقال' }));
  const result = await outcome('تاریخ', newTransferDate);
  if (result.stored === undefined) {
    if (text === '1402/12/30') {
      await openModal().locator('.ant-modal-title').click(); // the calendar would cover the error
      await screenshot(page, 'entry-transfer-date-refused');
    }
    await openModal().getByRole('button', { name: 'انصراف' }).click();
    await page.waitForFunction(() => !document.querySelector('.ant-modal-wrap:not([style*="display: none"]) .ant-modal form'));
  }
  return result;
}

// ---- the tables ----

const stored = (value) => ({ stored: value });
const refused = (error) => ({ error: plain(error) });

test('a date typed or pasted in the expense form is stored as shown, an impossible one is refused', { timeout: 300000 }, async () => {
  // [text, entry, commit, outcome]
  const rows = [
    ['1403/12/30', 'typed', 'click save', stored('2025-03-20')],
    ['1404/10/15', 'typed', 'Tab', stored('2026-01-05')],
    ['1405/08/15', 'typed', 'Enter', stored('2026-11-06')],
    ['1404/1/5', 'typed', 'click save', stored('2025-03-25')],
    ['1404/10/15', 'corrected', 'Tab', stored('2025-12-22')], // 1404/10/1 is the 1st of Dey
    ['۱۴۰۳/۱۲/۳۰', 'pasted', 'click save', stored('2025-03-20')],
    ['1404/10/15', 'pasted', 'Enter', stored('2026-01-05')],
    ['2025-03-20', 'pasted', 'Tab', stored('2025-03-20')],
    ['1402/12/30', 'typed', 'click save', refused(DATE_ERROR)],
    ['1405/07/31', 'pasted', 'Enter', refused(DATE_ERROR)],
    ['1405/13/01', 'pasted', 'click save', refused(DATE_ERROR)],
    ['abc', 'typed', 'Tab', refused(DATE_ERROR)],
    ['2024-02-30', 'pasted', 'click save', refused(DATE_ERROR)],
  ];
  const got = [];
  for (const [text, entry, how] of rows) got.push([text, entry, how, await expenseWithDate(text, entry, how)]);
  assert.deepEqual(got, rows);
});

test('an amount typed in the expense form is stored as typed, one it cannot take is refused', { timeout: 180000 }, async () => {
  const rows = [
    ['1500', stored(1500)],
    ['۱۲۳۴۵۶', stored(123456)],
    ['9007199254740991', stored(9007199254740991)],
    ['0', refused('مبلغ باید بیشتر از صفر باشد')],
    ['-5', refused('مبلغ باید بیشتر از صفر باشد')],
    ['12.7', refused('مبلغ باید عدد صحیح باشد')],
    ['1e5', refused('مبلغ باید عدد صحیح باشد')],
    ['9007199254740992', refused('مبلغ بیش از حد مجاز است')],
  ];
  await balanceTheDefaultAccount();
  const got = [];
  for (const [text] of rows) got.push([text, await expenseWithAmount(text)]);
  assert.deepEqual(got, rows);
});

test('at the keyboard: what is typed at once fills the amount, Enter opens a list and picks the typed match, Enter in a field saves', { timeout: 120000 }, async () => {
  const lunch = (await ipc('get_expense_categories')).find((c) => c.name === 'ناهار و غذای پرسنل');
  const focused = () => page.evaluate(() => document.activeElement?.id);
  const openList = (kind) => page.locator(`.ant-${kind}-dropdown:not(.ant-${kind}-dropdown-hidden)`);
  const listShown = (kind) => page.waitForFunction((sel) => document.querySelector(sel)?.checkVisibility(), `.ant-${kind}-dropdown:not(.ant-${kind}-dropdown-hidden)`);
  const listGone = (kind) => page.waitForFunction((sel) => !document.querySelector(sel)?.checkVisibility(), `.ant-${kind}-dropdown:not(.ant-${kind}-dropdown-hidden)`);

  // Typed right after the click, while the form is drawn and its number is asked for.
  await page.getByRole('button', { name: 'هزینه جدید' }).click();
  await page.keyboard.type('350000', { delay: 20 });
  await page.waitForFunction(() => /^EXP-/.test(document.querySelector('#number')?.value ?? ''));
  assert.equal(await focused(), 'amount');

  // Enter on the closed category list opens it; the typed match is picked with Enter.
  await page.keyboard.press('Tab');
  assert.equal(await focused(), 'category_id');
  await page.keyboard.press('Enter');
  await listShown('cascader');
  await page.keyboard.type('ناهار', { delay: 20 });
  await openList('cascader').locator('.ant-cascader-menu-item').filter({ hasText: 'ناهار' }).first().waitFor();
  await page.keyboard.press('Enter');
  await listGone('cascader');
  assert.equal(plain(await formItem('سرفصل').locator('.ant-select-selection-item').innerText()),
    plain('پذیرایی و آبدارخانه / ناهار و غذای پرسنل'));

  // The method list the same; the first Escape closes the list alone.
  await page.keyboard.press('Tab');
  assert.equal(await focused(), 'payment_method');
  await page.keyboard.press('Enter');
  await listShown('select');
  await page.keyboard.press('Escape');
  await listGone('select');
  assert.equal(await openModal().locator('form').count(), 1);
  assert.deepEqual((await ipc('get_expenses')).length, expenseCount);

  // Enter in a plain field saves.
  await openModal().locator('#receipt_number').focus();
  await page.keyboard.press('Enter');
  const result = await outcome('مبلغ', async () => {
    const list = await waitUntil(() => ipc('get_expenses'), (l) => l.length > expenseCount, 'the new expense');
    expenseCount = list.length;
    const { amount, category_id: categoryId } = list.reduce((a, b) => (b.id > a.id ? b : a));
    return { amount, categoryId };
  });
  await closeExpenseOutcome(result);
  assert.deepEqual(result, stored({ amount: 350000, categoryId: lunch.id }));
});

test('a date typed or pasted in the transfer dialog is stored as shown, an impossible one is refused', { timeout: 180000 }, async () => {
  await page.getByRole('menuitem', { name: /صندوق و بانک/ }).click();
  await page.waitForURL(/\/accounts$/);
  bankId = (await ipc('get_financial_accounts')).find((a) => a.name === 'بانک ملت').id;
  const rows = [
    ['1403/12/30', 'typed', 'click save', stored('2025-03-20')],
    ['1404/10/15', 'typed', 'Tab', stored('2026-01-05')],
    ['1405/08/15', 'pasted', 'Enter', stored('2026-11-06')],
    ['1402/12/30', 'typed', 'Enter', refused(DATE_ERROR)],
    ['2024-02-30', 'pasted', 'click save', refused(DATE_ERROR)],
  ];
  const got = [];
  for (const [text, entry, how] of rows) got.push([text, entry, how, await transferWithDate(text, entry, how)]);
  assert.deepEqual(got, rows);
});
