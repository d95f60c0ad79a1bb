// The cashflow screen in Debian's chromium against the page host: record an expense with a
// category, find it in the list, change its status, export the workbook and read it back, delete it.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { openPage, screenshot, plain, readWorkbook, waitUntil } from './harness.mjs';

let session;
let host;
let page;
const pageErrors = [];

before(async () => {
  session = await openPage({
    viewport: { width: 1440, height: 900 },
    // Every error the page throws, from its first script on; the test ends with none.
    prepare: ({ browser }) => browser.page.on('pageerror', (error) => pageErrors.push(String(error))),
  });
  ({ host, page } = session);
  await page.waitForURL(/\/cashflow$/);
});

after(() => session?.stop());

const expenseRow = () => page.locator('.ant-table-tbody tr.ant-table-row').filter({ hasText: 'EXP-000001' });

const expenses = () => host.ipc('get_expenses');

test('an expense is recorded, listed, changed, exported and deleted as a user does it', async () => {
  await page.getByRole('tab', { name: /هزینه‌ها \(۰\)/ }).waitFor();
  await page.getByText('هزینه‌ای ثبت نشده').waitFor();
  await screenshot(page, 'cashflow-screen-empty');

  // New expense: the number is proposed, the category is picked from the two-level picker.
  await page.getByRole('button', { name: 'هزینه جدید' }).click();
  const dialog = page.locator('.ant-modal').filter({ hasText: 'هزینه جدید' }).filter({ has: page.locator('form') });
  await dialog.waitFor();
  const number = dialog.locator('#number');
  await page.waitForFunction(() => document.querySelector('#number')?.value === 'EXP-000001');
  assert.equal(await number.inputValue(), 'EXP-000001');
  await dialog.locator('#amount').fill('150000');
  await dialog.locator('.ant-cascader').click();
  await page.locator('.ant-cascader-menu-item[title="ایاب و ذهاب"]').hover();
  await page.locator('.ant-cascader-menu-item[title="پیک موتوری"]').click();
  assert.match(await dialog.locator('.ant-cascader').innerText(), /ایاب و ذهاب \/ پیک موتوری/);
  await dialog.getByText('جزئیات بیشتر (اختیاری)').click();
  await dialog.locator('#party_name').fill('پیک <سریع> & شرکا');
  await screenshot(page, 'cashflow-expense-form');
  await dialog.getByRole('button', { name: 'ثبت' }).click();

  // The voucher question follows a new expense; "later" closes it.
  const question = page.locator('.ant-modal-confirm').filter({ hasText: 'سند پرداخت چاپ شود؟' });
  await question.waitFor();
  await question.getByRole('button', { name: 'بعداً' }).click();

  await expenseRow().waitFor();
  const rowText = await expenseRow().innerText();
  assert.match(rowText, /EXP-000001/);
  assert.match(rowText, /۱۵۰٬۰۰۰ تومان/);
  assert.match(rowText, /ایاب و ذهاب \/ پیک موتوری/);
  assert.match(rowText, /پرداخت شده/);
  assert.match(rowText, /پیک <سریع> & شرکا/);
  await page.getByRole('tab', { name: /هزینه‌ها \(۱\)/ }).waitFor();
  let stored = await expenses();
  assert.equal(stored.length, 1);
  assert.deepEqual(
    { amount: stored[0].amount, status: stored[0].payment_status, method: stored[0].payment_method, category: stored[0].category_name },
    { amount: 150000, status: 'paid', method: 'cash', category: 'پیک موتوری' });
  await screenshot(page, 'cashflow-screen-with-expense');

  // Edit: the status becomes pending and the unpaid figure follows.
  await expenseRow().getByRole('button', { name: 'ویرایش' }).click();
  const edit = page.locator('.ant-modal').filter({ hasText: 'ویرایش هزینه' }).filter({ has: page.locator('form') });
  await edit.waitFor();
  await page.waitForFunction(() => document.querySelector('#number')?.value === 'EXP-000001');
  // The status field's box, clicked once the dialog has stopped moving: a click during its opening
  // animation can miss the field, and its list then never opens.
  await edit.locator('.ant-select').filter({ has: page.locator('#payment_status') }).click();
  await page.locator('.ant-select-item-option').filter({ hasText: 'در انتظار پرداخت' }).click();
  await edit.getByRole('button', { name: 'ذخیره تغییرات' }).click();
  await page.getByText('به‌روزرسانی شد').waitFor();
  await expenseRow().filter({ hasText: 'در انتظار پرداخت' }).waitFor();
  assert.match(plain(await page.getByTestId('unpaid-card').innerText()), /۱۵۰٬۰۰۰ تومان/);
  stored = await expenses();
  assert.equal(stored[0].payment_status, 'pending');
  assert.equal(stored[0].amount, 150000);

  // Export everything: the save dialog answers a path without the extension, which is added.
  const chosen = join(host.dataHome, 'cashflow-export');
  await host.queueFileDialogAnswers([{ path: chosen }]);
  await page.locator('.ant-dropdown-button').getByRole('button', { name: /خروجی اکسل/ }).click();
  await page.getByText('فایل Excel ذخیره شد').waitFor();
  assert.ok(existsSync(`${chosen}.xlsx`));
  const workbook = await readWorkbook(`${chosen}.xlsx`);
  assert.deepEqual(workbook.worksheets.map((w) => plain(w.name)), ['همه تراکنشها', 'هزینهها', 'شارژ تنخواه', 'خلاصه سرفصلها']);
  const sheet = workbook.worksheets[1];
  const headings = sheet.getRow(1).values.slice(1);
  const row = sheet.getRow(2).values.slice(1);
  const cell = (heading) => row[headings.indexOf(heading)];
  assert.equal(cell('شماره'), 'EXP-000001');
  assert.equal(cell('مبلغ'), 150000);
  assert.equal(cell('سرفصل'), 'ایاب و ذهاب');
  assert.equal(cell('زیرسرفصل'), 'پیک موتوری');
  assert.equal(cell('وضعیت'), 'در انتظار پرداخت');
  assert.equal(workbook.worksheets[3].getRow(2).values[4], 1);

  // The payment voucher of the row, in its A5 preview.
  await expenseRow().getByRole('button', { name: 'چاپ سند پرداخت (A5)' }).click();
  const preview = page.locator('.ant-modal').filter({ hasText: 'سند پرداخت وجه' }).filter({ has: page.locator('iframe') });
  await preview.waitFor();
  const voucher = page.frameLocator('iframe[title="print-preview"]');
  await voucher.getByText('صد و پنجاه هزار').waitFor();
  assert.match(await voucher.locator('body').innerText(), /پیک <سریع> & شرکا/);
  await screenshot(page, 'cashflow-voucher-preview');
  await preview.getByRole('button', { name: 'بستن' }).click();
  await preview.waitFor({ state: 'hidden' });

  // The category manager shows the expense tree; the imprest tab hides its button.
  await page.getByRole('button', { name: 'مدیریت سرفصل‌ها' }).click();
  const manager = page.locator('.ant-modal').filter({ hasText: 'سرفصل‌های هزینه' });
  await manager.getByText('ایاب و ذهاب', { exact: true }).waitFor();
  await manager.getByRole('button', { name: 'بستن' }).click();
  await manager.waitFor({ state: 'hidden' });
  await page.getByRole('tab', { name: /دوره‌های تنخواه/ }).click();
  await page.getByRole('button', { name: 'مدیریت سرفصل‌ها' }).waitFor({ state: 'detached' });
  await page.getByRole('tab', { name: /هزینه‌ها/ }).click();
  await expenseRow().waitFor();

  // Delete after the confirmation.
  await expenseRow().getByRole('button', { name: 'حذف' }).click();
  await page.mouse.move(5, 5); // the button's tooltip would cover the confirmation
  await page.locator('.ant-tooltip').filter({ hasText: 'حذف' }).waitFor({ state: 'hidden' });
  await page.locator('.ant-popconfirm').getByRole('button', { name: 'حذف' }).click();
  await page.getByText('هزینه‌ای ثبت نشده').waitFor();
  assert.deepEqual(await expenses(), []);
  assert.deepEqual(pageErrors, []);
});

// A record written by another program or over the LAN may carry a total above its amount; an edit of
// its description through the form keeps that total and the ledger entry that carries it.
test('an edit of the description keeps a total above the amount and its ledger entry', async () => {
  const [category] = await host.ipc('get_expense_categories');
  const id = await host.ipc('add_expense', {
    expense: { expense_number: 'EXP-000090', expense_date: '2024-03-20', category_id: category.id, amount: 100000,
      total_amount: 130000, tax_amount: 30000, description: 'شرح نخست', payment_method: 'cash', payment_status: 'paid' },
  });
  const { account_id: accountId } = await host.ipc('get_expense', { id });
  const entryOf = async () => (await host.ipc('get_account_ledger', { accountId }))
    .filter((e) => e.source_type === 'expense' && e.source_id === id).map((e) => e.amount);
  assert.deepEqual(await entryOf(), [-130000]);

  await page.reload();
  const row = page.locator('.ant-table-tbody tr.ant-table-row').filter({ hasText: 'EXP-000090' });
  await row.waitFor();
  await row.getByRole('button', { name: 'ویرایش' }).click();
  const edit = page.locator('.ant-modal').filter({ hasText: 'ویرایش هزینه' }).filter({ has: page.locator('form') });
  await edit.waitFor();
  await page.waitForFunction(() => document.querySelector('#number')?.value === 'EXP-000090');
  await edit.getByText('جزئیات بیشتر (اختیاری)').click();
  await edit.locator('#description').fill('شرح تازه');
  await edit.getByRole('button', { name: 'ذخیره تغییرات' }).click();
  await page.getByText('به‌روزرسانی شد').waitFor();

  const stored = await waitUntil(() => host.ipc('get_expense', { id }), (e) => e.description === 'شرح تازه', 'the edit stored');
  assert.deepEqual({ amount: stored.amount, total: stored.total_amount, tax: stored.tax_amount, description: stored.description },
    { amount: 100000, total: 130000, tax: 30000, description: 'شرح تازه' });
  assert.deepEqual(await entryOf(), [-130000]);
  assert.deepEqual(pageErrors, []);
});

// The list table scrolls inside what the tab leaves: sideways in its own box when the window is
// narrower than the table, down with its header row in view and the pager under the box, right
// under the rows when they are few; a page turned shows its first row, and an empty list's text
// stays in the middle of the box's view.
test('the list scrolls in its own box with its header in view and the pager under it', async () => {
  const [category] = await host.ipc('get_expense_categories');
  for (let i = 0; i < 39; i += 1) {
    await host.ipc('add_expense', {
      expense: { expense_date: '2024-03-21', category_id: category.id, amount: 1000 + i, payment_method: 'cash', payment_status: 'paid' },
    });
  }
  const layout = () => page.evaluate(() => {
    const box = document.querySelector('.ant-tabs-tabpane-active .ant-table-content');
    const pager = document.querySelector('.ant-tabs-tabpane-active .ant-pagination');
    const edges = (el) => {
      const r = el.getBoundingClientRect();
      return { top: r.top, bottom: r.bottom, left: r.left, right: r.right, width: r.width };
    };
    return {
      box: edges(box),
      scrollTop: box.scrollTop,
      sideways: box.scrollWidth - box.clientWidth,
      down: box.scrollHeight - box.clientHeight,
      table: edges(box.querySelector('table')),
      header: edges(box.querySelector('thead th')),
      pager: pager && edges(pager),
      pageSideways: document.documentElement.scrollWidth - innerWidth,
      viewHeight: innerHeight,
    };
  });
  await page.setViewportSize({ width: 1100, height: 700 });
  try {
    await page.reload();
    await page.getByRole('tab', { name: /هزینه‌ها \(۴۰\)/ }).waitFor();
    await page.locator('.ant-table-tbody tr.ant-table-row').nth(19).waitFor();
    let shown = await layout();
    assert.ok(shown.table.width >= 1100 && shown.sideways > 0, `the table is ${shown.table.width} px wide`);
    assert.equal(shown.pageSideways, 0);
    assert.ok(shown.down > 0, 'the rows scroll inside the box');
    assert.ok(shown.pager.top >= shown.box.bottom && shown.pager.bottom <= shown.viewHeight, JSON.stringify(shown));

    await page.evaluate(() => {
      const box = document.querySelector('.ant-tabs-tabpane-active .ant-table-content');
      box.scrollTop = box.scrollHeight;
    });
    shown = await layout();
    assert.ok(shown.scrollTop > 0);
    assert.ok(Math.abs(shown.header.top - shown.box.top) <= 1, `the header row is at ${shown.header.top}, the box at ${shown.box.top}`);

    await page.locator('.ant-pagination-item-2').click();
    await page.locator('.ant-pagination-item-active').filter({ hasText: '2' }).waitFor();
    assert.equal((await layout()).scrollTop, 0);

    await page.getByPlaceholder('جستجو شماره، دسته، طرف حساب...').fill('EXP-000090');
    await page.locator('.ant-table-tbody tr.ant-table-row').filter({ hasText: 'EXP-000090' }).waitFor();
    await page.getByRole('tab', { name: /هزینه‌ها \(۱\)/ }).waitFor();
    shown = await layout();
    assert.equal(shown.down, 0);
    assert.ok(shown.pager.top - shown.box.bottom < 40, `the pager is ${shown.pager.top - shown.box.bottom} px under the rows`);

    await page.getByRole('tab', { name: /شارژ تنخواه/ }).click();
    const empty = page.getByText('شارژ تنخواهی ثبت نشده');
    await empty.waitFor();
    for (const end of ['start', 'far end']) {
      if (end === 'far end') {
        await page.evaluate(() => {
          const box = document.querySelector('.ant-tabs-tabpane-active .ant-table-content');
          box.scrollLeft = -box.scrollWidth;
        });
      }
      shown = await layout();
      const text = await empty.boundingBox();
      const middle = text.x + text.width / 2;
      assert.ok(Math.abs(middle - (shown.box.left + shown.box.right) / 2) <= 2,
        `at the box's ${end} the text's middle is at ${middle}, the box spans ${shown.box.left}..${shown.box.right}`);
    }
  } finally {
    await page.setViewportSize({ width: 1440, height: 900 });
  }
});
