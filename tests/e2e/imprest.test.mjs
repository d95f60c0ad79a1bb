// The imprest periods tab of the cashflow screen in Debian's chromium against the page host's real
// back end: open a period, charge two expenses to it, read its remaining amount, settle it, reopen it
// and print its report.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, screenshot, plain, waitUntil } from './harness.mjs';

let session;
const ipc = (cmd, args) => session.host.ipc(cmd, args);

before(async () => {
  session = await openPage({ viewport: { width: 1600, height: 900 }, path: '/cashflow' });
}, { timeout: 120000 });

after(() => session?.stop());

// The screen keeps its tab only while it lives, so after a reload it shows the expenses again.
const openImprestTab = () => session.page.getByRole('tab', { name: /دوره‌های تنخواه/ }).click();

const TITLE = 'تنخواه دفتر مرکزی – مهرماه';
const periodRow = () => session.page.locator('.imprest-periods-table tr.ant-table-row', { hasText: TITLE });
const textOf = async (locator) => plain(await locator.innerText());

// The period as the book holds it, once it is as `predicate` says: the screen's command may still be
// on its way when the dialog has closed.
const waitForPeriod = (predicate, what) =>
  waitUntil(async () => (await ipc('get_imprest_periods')).find((p) => p.title === TITLE), (p) => p && predicate(p), what);

test('a period is opened, charged, settled, reopened and printed', { timeout: 120000 }, async () => {
  const { page } = session;
  await openImprestTab();
  await page.getByText('هنوز دوره تنخواه').waitFor();

  // Open the period with one million in the fund.
  await page.getByRole('button', { name: /دوره جدید/ }).click();
  const form = page.getByRole('dialog');
  await form.getByPlaceholder(/تنخواه دفتر مرکزی/).fill(TITLE);
  await form.getByRole('spinbutton').fill('1000000');
  await form.getByRole('button', { name: /ذخیره/ }).click();
  await form.waitFor({ state: 'detached' });
  await periodRow().waitFor();
  const opened = await waitForPeriod((p) => p.status === 'open', 'the period to be open');
  assert.equal(opened.opening_amount, 1000000);
  assert.match(opened.start_date, /^\d{4}-\d{2}-\d{2}$/);

  // Two expenses charged to it, recorded through the bridge.
  const category = (await ipc('get_expense_categories')).find((c) => c.parent_id !== null);
  for (const amount of [120000, 180000]) {
    await ipc('add_expense', { expense: {
      expense_date: opened.start_date, category_id: category.id, amount, payment_method: 'cash',
      payment_status: 'paid', imprest_period_id: opened.id, description: `هزینه ${amount}`,
    } });
  }
  await page.reload();
  await openImprestTab();
  await periodRow().waitFor();
  assert.match(await textOf(periodRow()), /۷۰۰٬۰۰۰ تومان/);
  assert.match(await textOf(page.locator('.imprest-chip').nth(1)), /۷۰۰٬۰۰۰ تومان/);
  await screenshot(page, 'imprest-periods-open');

  // Settle it with the proposed amount: what was spent.
  await periodRow().getByRole('button', { name: /تسویه/ }).click();
  const settle = page.getByRole('dialog');
  assert.equal(await settle.getByRole('spinbutton').inputValue(), '۳۰۰٬۰۰۰');
  await settle.getByRole('button', { name: /ثبت تسویه/ }).click();
  await settle.waitFor({ state: 'detached' });
  const settled = await waitForPeriod((p) => p.status === 'settled', 'the period to be settled');
  assert.equal(settled.settlement_amount, 300000);
  await periodRow().getByText(/تسویه.?شده/).waitFor();

  // Reopen it: its figures are those it had before.
  await periodRow().getByRole('button', { name: /بازگشایی/ }).click();
  await page.locator('.ant-popconfirm .ant-btn-primary').click();
  const reopened = await waitForPeriod((p) => p.status === 'open', 'the period to be open again');
  assert.deepEqual([reopened.settled_at, reopened.settlement_amount, reopened.remaining_amount], [null, 0, 700000]);
  await periodRow().getByRole('button', { name: /تسویه/ }).waitFor();

  // Its report in the preview.
  await periodRow().getByRole('button', { name: /چاپ/ }).click();
  const preview = page.getByRole('dialog');
  await preview.getByText(plain(`گزارش دوره تنخواه: ${TITLE}`)).waitFor();
  const report = page.frameLocator('iframe.invoice-print-preview__iframe');
  await report.locator('h1').waitFor();
  assert.equal(plain(await report.locator('h1').innerText()), plain(`گزارش دوره تنخواه — ${TITLE}`));
  assert.equal(await report.locator('table.ledger.expenses tbody tr').count(), 2);
  assert.match(plain(await report.locator('table.ledger.expenses tfoot').innerText()), /۳۰۰٬۰۰۰ تومان/);
  await screenshot(page, 'imprest-period-report');
});
