// Printing and export in Debian's chromium against the page host: the print preview's page labels,
// a spreadsheet written through a scripted save dialog and read back, a PDF that poppler turns
// into a page image, and the cashflow list report, whose PDF has the printed pages, each page's
// picture in its own proportions.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { openPage, plain, artifactsDir, readWorkbook } from './harness.mjs';

let session;

before(async () => {
  session = await openPage();
  await session.page.waitForURL(/\/cashflow$/);
  // The page's print and export functions, which these tests drive directly.
  await session.page.waitForFunction(() => !!window.__varqeshPageTools);
});

after(() => session?.stop());

// A ledger report of `rows` rows on A4 portrait with a 10 mm margin.
function ledgerDocument(rows) {
  const body = Array.from({ length: rows }, (_, i) =>
    `<tr style="height:40px"><td>${i + 1}</td><td>هزینه شماره ${i + 1}</td><td>۱٬۰۰۰</td></tr>`).join('');
  return `<!DOCTYPE html><html dir="rtl" lang="fa" data-print-width-mm="210" data-print-height-mm="297" data-print-layout="a4_portrait">
<head><meta charset="utf-8"><style>@page { size: A4; margin: 10mm; } body { margin: 0; font-family: "Vazirmatn FD", Tahoma, sans-serif; }
table { width: 100%; border-collapse: collapse; } td { border: 1px solid #999; padding: 4px; }</style></head>
<body><div class="report-top"><h1>گردش حساب</h1></div><table class="ledger"><tbody>${body}</tbody>
<tfoot><tr><td colspan="3">جمع</td></tr></tfoot></table><div class="report-footer">پایان گزارش</div></body></html>`;
}

test('the print preview of a long ledger labels its pages', async () => {
  const { page } = session;
  await page.evaluate((html) => window.__varqeshPageTools.openPrintPreview(html, { paginate: true }), ledgerDocument(60));
  const frame = page.frameLocator('iframe.invoice-print-preview__iframe');
  const labels = frame.locator('tr.kavandpro-page-break-label');
  await labels.first().waitFor();
  const texts = (await labels.allTextContents()).map(plain);
  assert.ok(texts.length >= 2, `labels: ${texts}`);
  const n = texts.length;
  const digits = (k) => String(k).replace(/[0-9]/g, (d) => String.fromCharCode(0x06f0 + Number(d)));
  assert.deepEqual(texts, Array.from({ length: n }, (_, i) => `صفحه ${digits(i + 1)} از ${digits(n)}`));
  assert.equal(await frame.locator('tr.kavandpro-page-break-gap').count(), n - 1);
  assert.equal(await frame.locator('tr[data-kvp-page-break="1"]').count(), n - 1);
  // The screen behind the preview has buttons of its own (the cashflow screen's print button).
  const preview = page.getByRole('dialog');
  for (const name of ['چاپ', 'دانلود PDF', 'بستن']) {
    assert.equal(await preview.getByRole('button', { name }).count(), 1, name);
  }
  await preview.getByRole('button', { name: 'بستن' }).click();
});

test('a spreadsheet export writes a workbook with its sheets and heading row', async () => {
  const target = join(session.host.dataHome, 'export-test');
  await session.host.queueFileDialogAnswers([{ path: target }]);
  const written = await session.page.evaluate(async () => {
    const tools = window.__varqeshPageTools;
    const bytes = await tools.buildWorkbook([
      { name: 'همه تراکنش‌ها', columns: ['نوع', 'شماره', 'مبلغ'], rows: [{ نوع: 'هزینه', شماره: 'EXP-000001', مبلغ: 1500000 }], widths: 'fit' },
      { name: 'خلاصه سرفصل‌ها', columns: ['نوع', 'سرفصل', 'زیرسرفصل', 'تعداد', 'جمع مبلغ'], rows: [] },
    ]);
    return tools.writeSpreadsheet(bytes, 'imprest-transactions-2024-07-22.xlsx');
  });
  assert.equal(written, `${target}.xlsx`);
  const workbook = await readWorkbook(written);
  assert.deepEqual(workbook.worksheets.map((w) => w.name), ['همه تراکنش‌ها', 'خلاصه سرفصل‌ها']);
  assert.deepEqual(workbook.worksheets[0].getRow(1).values.slice(1), ['نوع', 'شماره', 'مبلغ']);
  assert.equal(workbook.worksheets[0].getRow(2).getCell(3).value, 1500000);
  assert.deepEqual(workbook.worksheets[1].getRow(1).values.slice(1), ['نوع', 'سرفصل', 'زیرسرفصل', 'تعداد', 'جمع مبلغ']);
  // Both sheets open right to left.
  assert.deepEqual(workbook.worksheets.map((w) => w.views?.[0]?.rightToLeft), [true, true]);
});

test('a cancelled save dialog writes nothing', async () => {
  await session.host.queueFileDialogAnswers([null]);
  const written = await session.page.evaluate(async () => {
    const tools = window.__varqeshPageTools;
    return tools.writeSpreadsheet(await tools.buildWorkbook([{ name: 'x', rows: [{ a: 1 }] }]), 'x.xlsx');
  });
  assert.equal(written, null);
});

test('a PDF export writes a file that poppler renders to page images', async () => {
  const target = join(session.host.dataHome, 'ledger-report');
  await session.host.queueFileDialogAnswers([{ path: target }]);
  const result = await session.page.evaluate(async (html) => {
    const tools = window.__varqeshPageTools;
    return tools.savePdf(await tools.renderPdf(html), 'ledger.pdf');
  }, ledgerDocument(60));
  assert.deepEqual(result, { saved: true, path: `${target}.pdf` });
  const pdf = readFileSync(result.path);
  assert.equal(pdf.subarray(0, 5).toString('latin1'), '%PDF-');
  const pages = Number(/Pages:\s+(\d+)/.exec(execFileSync('pdfinfo', [result.path], { timeout: 30000 }).toString())[1]);
  assert.ok(pages >= 2, `pages: ${pages}`);
  const prefix = join(artifactsDir, 'export-ledger-page');
  execFileSync('pdftoppm', ['-png', '-r', '40', '-f', '1', '-l', '1', result.path, prefix], { timeout: 30000 });
  const image = [`${prefix}-1.png`, `${prefix}-01.png`].find(existsSync);
  assert.ok(image && statSync(image).size > 1000, 'the first page became an image');
});

// The pages of a PDF file, as poppler counts them.
const pdfPages = (path) => Number(/Pages:\s+(\d+)/.exec(execFileSync('pdfinfo', [path], { timeout: 30000 }).toString())[1]);

test('the list report\'s PDF has the pages its print has, each page\'s picture in its own proportions', { timeout: 180000 }, async () => {
  const { page, host } = session;
  const category = (await host.ipc('get_expense_categories')).find((c) => c.parent_id !== null);
  // Enough expenses for several printed pages, some with a description that takes two lines.
  for (let i = 0; i < 70; i += 10) {
    await Promise.all(Array.from({ length: 10 }, (_, k) => host.ipc('add_expense', { expense: {
      expense_date: '2025-03-20', category_id: category.id, amount: 10000 * (i + k + 1), payment_method: 'cash', payment_status: 'paid',
      supplier_name: 'فروشگاه نمونه', description: (i + k) % 7 === 0 ? 'خرید لوازم التحریر و کاغذ و جوهر چاپگر برای دفتر مرکزی شرکت در تهران' : 'خرید لوازم',
    } })));
  }
  await page.goto(`${host.url}/cashflow`);
  await page.locator('.ant-table-tbody tr.ant-table-row').first().waitFor();
  await page.getByRole('button', { name: 'چاپ گزارش' }).click();
  const preview = page.getByRole('dialog').filter({ has: page.locator('iframe.invoice-print-preview__iframe') });
  const frame = page.frameLocator('iframe.invoice-print-preview__iframe');
  await frame.locator('tr.kavandpro-page-break-label').first().waitFor();
  const labels = await frame.locator('tr.kavandpro-page-break-label').count();
  assert.ok(labels >= 3, `the preview shows ${labels} pages`);

  // What "چاپ" prints (the previewed document with its labels and breaks), printed by chromium to
  // a PDF of its own: its pages are the printed pages.
  const printed = await frame.locator('html').evaluate((html) => `<!DOCTYPE html>\n${html.outerHTML}`);
  const printTab = await page.context().newPage();
  try {
    await printTab.route(`${host.url}/__printed-report`, (route) => route.fulfill({ contentType: 'text/html; charset=utf-8', body: printed }));
    await printTab.goto(`${host.url}/__printed-report`);
    await printTab.evaluate(() => document.fonts.ready.then(() => true));
    const printedPdf = join(artifactsDir, 'export-list-report-printed.pdf');
    writeFileSync(printedPdf, await printTab.pdf({ preferCSSPageSize: true }));
    assert.equal(pdfPages(printedPdf), labels, 'the printer breaks the pages where the preview does');
  } finally {
    await printTab.close();
  }

  const target = join(host.dataHome, 'list-report');
  await host.queueFileDialogAnswers([{ path: target }]);
  await preview.getByRole('button', { name: 'دانلود PDF' }).click();
  // Each page is drawn apart, at twice the screen's resolution: a while on a busy machine.
  await page.locator('.ant-message-notice').filter({ hasText: 'فایل PDF ذخیره شد' }).first().waitFor({ timeout: 90000 });
  const pdf = `${target}.pdf`;
  assert.equal(pdfPages(pdf), labels);
  // One picture a page, as wide as high per inch: a picture squeezed to the page has more pixels
  // per inch down than across.
  const images = execFileSync('pdfimages', ['-list', pdf], { timeout: 30000 }).toString().trim().split('\n').slice(2)
    .map((line) => line.trim().split(/\s+/)).map((f) => ({ page: Number(f[0]), xppi: Number(f[12]), yppi: Number(f[13]) }));
  assert.deepEqual(images.map((i) => i.page), Array.from({ length: labels }, (_, k) => k + 1));
  for (const image of images) assert.ok(Math.abs(image.xppi - image.yppi) <= 1, `page ${image.page}: ${image.xppi} × ${image.yppi} ppi`);
  execFileSync('pdftoppm', ['-png', '-r', '40', '-f', '1', '-l', '1', pdf, join(artifactsDir, 'export-list-report-page')], { timeout: 30000 });
  await preview.getByRole('button', { name: 'بستن' }).click();
});

