// The screens as a new user meets them at 1400×900 in Debian's chromium against the page host: the
// imprest table fits the window, a payment voucher is one A5 page even with long unbroken text,
// its PDF page shows each word where the preview does, the searches match Persian and Latin digits
// alike, and messages speak Persian.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { artifactsDir, openPage, plain, screenshot } from './harness.mjs';

const WIDTH = 1400;
const HEIGHT = 900;
const LONG_TITLE = 'تنخواه پروژه ساخت ساختمان اداری جدید شرکت در شهر اصفهان با همه هزینه‌های جانبی و پیمانکاران آن';
const UNBROKEN = 'بدون‌فاصله'.repeat(12) + 'X'.repeat(60);

let session;
let page;
const ipc = (cmd, args) => session.host.ipc(cmd, args);

before(async () => {
  session = await openPage({
    viewport: { width: WIDTH, height: HEIGHT },
    prepare: async ({ host }) => {
      const period = { cap_amount: 0, start_date: '2024-09-22' };
      await host.ipc('add_imprest_period', { period: { ...period, title: 'تنخواه دفتر مرکزی – مهرماه', holder_name: 'علی', opening_amount: 1_000_000 } });
      await host.ipc('add_imprest_period', { period: { ...period, title: LONG_TITLE, holder_name: 'محمدرضا حسین‌زاده اصفهانی', opening_amount: 123_456_789_012 } });
      const category = (await host.ipc('get_expense_categories')).find((c) => c.parent_id !== null);
      await host.ipc('add_expense', { expense: {
        expense_date: '2025-03-20', category_id: category.id, amount: 250000, payment_method: 'cash', payment_status: 'paid',
        supplier_name: UNBROKEN, description: `قبض شماره ۴۵۶ ${UNBROKEN}`, notes: UNBROKEN,
      } });
    },
  });
  page = session.page;
  await page.waitForURL(/\/cashflow$/);
  await page.evaluate(() => document.fonts.ready.then(() => true));
}, { timeout: 120000 });

after(() => session?.stop());

const boxOf = (locator) => locator.evaluate((el) => {
  const r = el.getBoundingClientRect();
  return { left: r.left, right: r.right, top: r.top, bottom: r.bottom };
});

test('the imprest table fits a 1400×900 window with every action button inside it', async () => {
  await page.getByRole('tab', { name: /دوره‌های تنخواه/ }).click();
  const rows = page.locator('.imprest-periods-table tr.ant-table-row');
  await rows.nth(1).waitFor();
  const table = page.locator('.imprest-periods-table .ant-table-container');
  const frame = await boxOf(table);
  assert.ok(frame.left >= 0 && frame.right <= WIDTH, `the table spans ${frame.left}..${frame.right}`);
  const overflow = await table.evaluate((el) => [...el.querySelectorAll('.ant-table-content, .ant-table-body')]
    .map((scroller) => scroller.scrollWidth - scroller.clientWidth));
  assert.ok(overflow.every((extra) => extra <= 0), `the table scrolls sideways by ${overflow}`);
  for (let i = 0; i < 2; i += 1) {
    const buttons = rows.nth(i).getByRole('button');
    const count = await buttons.count();
    assert.ok(count >= 6, `row ${i} has ${count} buttons`);
    for (let b = 0; b < count; b += 1) {
      const box = await boxOf(buttons.nth(b));
      const name = plain((await buttons.nth(b).getAttribute('aria-label')) || (await buttons.nth(b).innerText()));
      assert.ok(box.left >= frame.left && box.right <= frame.right && box.right <= WIDTH && box.bottom <= HEIGHT,
        `«${name}» of row ${i} lies at ${Math.round(box.left)}..${Math.round(box.right)} (table ${frame.left}..${frame.right})`);
    }
  }
  // The long title is cut inside its cell, and hovering it shows all of it.
  const title = rows.filter({ hasText: 'IMP-۰۰۰۰۰۲' }).locator('[data-period-title]');
  const cut = await title.evaluate((el) => el.scrollHeight > el.clientHeight || el.scrollWidth > el.clientWidth);
  assert.ok(cut, 'the long title is cut with an ellipsis');
  await title.hover();
  const tip = page.locator('.ant-tooltip:visible');
  await tip.waitFor();
  assert.equal(plain(await tip.innerText()), plain(LONG_TITLE));
  await screenshot(page, 'screens-imprest-table-1400');
  await page.mouse.move(5, HEIGHT - 5);
});

// The preview's page as the user sees it, and the boxes of its words (at most a word of each text
// line between two blanks or marks, as the page laid them out), for the part of the page the preview
// box shows: {png, width, height, words}.
async function previewPicture(page, name) {
  const frame = page.locator('iframe[title="print-preview"]');
  await page.frameLocator('iframe[title="print-preview"]').locator('body').evaluate(() => document.fonts.ready.then(() => true));
  const [frameBox, boxBox] = await Promise.all([boxOf(frame), boxOf(page.locator('.invoice-print-preview'))]);
  const png = await frame.screenshot({ path: join(artifactsDir, `${name}.png`) });
  const visible = Math.min(frameBox.bottom, boxBox.bottom) - frameBox.top;
  const words = await page.frameLocator('iframe[title="print-preview"]').locator('body').evaluate((body, bottom) => {
    const out = [];
    const segmenter = new Intl.Segmenter('fa', { granularity: 'word' });
    const walker = document.createTreeWalker(body, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      for (const { segment, index, isWordLike } of segmenter.segment(node.data)) {
        if (!isWordLike) continue;
        const range = document.createRange();
        range.setStart(node, index);
        range.setEnd(node, index + segment.length);
        const rects = [...range.getClientRects()];
        // A word broken over two lines, or cut by the preview box, is left out.
        if (rects.length !== 1 || rects[0].bottom > bottom || rects[0].width < 4) continue;
        const r = rects[0];
        out.push({ text: segment, left: r.left, right: r.right, top: r.top, bottom: r.bottom });
      }
    }
    return out;
  }, visible - 2);
  return { png, width: Math.round(frameBox.right - frameBox.left), height: Math.round(frameBox.bottom - frameBox.top), words };
}

// Each word of the preview with the columns that hold its ink inside its box, in the preview's
// picture and in the PDF's page picture of the same size; `same` when both ends agree within 2 px.
// A word the PDF draws in another font, moved or in another order, has its ink elsewhere.
function wordsOnPicture(page, shown, pdfPng) {
  return page.evaluate(async ({ a, b, words, width, height }) => {
    const pixels = async (src) => {
      const image = new Image();
      image.src = src;
      await image.decode();
      const canvas = document.createElement('canvas');
      canvas.width = width;
      canvas.height = height;
      const ctx = canvas.getContext('2d');
      ctx.drawImage(image, 0, 0, width, height);
      return ctx.getImageData(0, 0, width, height).data;
    };
    const [pa, pb] = await Promise.all([pixels(a), pixels(b)]);
    const dark = (p, x, y) => { const i = (y * width + x) * 4; return 0.3 * p[i] + 0.59 * p[i + 1] + 0.11 * p[i + 2] < 200; };
    const inkColumns = (p, w) => {
      let first = -1;
      let last = -1;
      for (let x = Math.floor(w.left); x <= Math.ceil(w.right) && x < width; x += 1) {
        for (let y = Math.floor(w.top); y <= Math.ceil(w.bottom) && y < height; y += 1) {
          if (!dark(p, x, y)) continue;
          if (first < 0) first = x;
          last = x;
          break;
        }
      }
      return [first, last];
    };
    return words.map((w) => {
      const [inPreview, inPdf] = [inkColumns(pa, w), inkColumns(pb, w)];
      const same = inPreview[0] >= 0 && Math.abs(inPreview[0] - inPdf[0]) <= 2 && Math.abs(inPreview[1] - inPdf[1]) <= 2;
      return { text: w.text, inPreview, inPdf, same };
    });
  }, { a: `data:image/png;base64,${shown.png.toString('base64')}`, b: `data:image/png;base64,${pdfPng.toString('base64')}`,
    words: shown.words, width: shown.width, height: shown.height });
}

test('the payment voucher is one A5 page and keeps long unbroken text inside it', async () => {
  await page.getByRole('tab', { name: /هزینه‌ها/ }).click();
  const row = page.locator('.ant-table-tbody tr.ant-table-row').filter({ hasText: 'EXP-000001' });
  await row.getByRole('button', { name: 'چاپ سند پرداخت (A5)' }).click();
  const preview = page.locator('.ant-modal').filter({ has: page.locator('iframe[title="print-preview"]') });
  await preview.waitFor();
  const voucher = page.frameLocator('iframe[title="print-preview"]');
  await voucher.getByText('دویست و پنجاه هزار').waitFor();
  const [scrollWidth, pageWidth] = await voucher.locator('html').evaluate((html) =>
    [html.scrollWidth, Math.round((Number(html.dataset.printWidthMm) * 96) / 25.4)]);
  assert.ok(scrollWidth <= pageWidth, `the voucher is ${scrollWidth} px wide on a ${pageWidth} px page`);
  await page.waitForFunction(() => !document.querySelector('.ant-zoom-appear, .ant-zoom-enter')); // the dialog's opening
  await screenshot(page, 'screens-voucher-preview');
  const shown = await previewPicture(page, 'screens-voucher-preview-page');

  const target = join(session.host.dataHome, 'voucher');
  await session.host.queueFileDialogAnswers([{ path: target }]);
  await preview.getByRole('button', { name: 'دانلود PDF' }).click();
  const saved = page.locator('.ant-message-notice').filter({ hasText: 'فایل PDF ذخیره شد' });
  await saved.waitFor();
  // Messages are written in the page's font, whose digits are Persian.
  assert.match(await saved.locator('.ant-message-notice-content').evaluate((el) => getComputedStyle(el).fontFamily), /Vazirmatn FD/);
  const pdf = `${target}.pdf`;
  assert.equal(readFileSync(pdf).subarray(0, 5).toString('latin1'), '%PDF-');
  const pages = Number(/Pages:\s+(\d+)/.exec(execFileSync('pdfinfo', [pdf], { timeout: 30000 }).toString())[1]);
  assert.equal(pages, 1);
  // The PDF's page shows every word where the preview does, as wide as there.
  const pdfPage = join(artifactsDir, 'screens-voucher-pdf-page');
  execFileSync('pdftoppm', ['-png', '-singlefile', '-scale-to-x', String(shown.width), '-scale-to-y', String(shown.height), pdf, pdfPage],
    { timeout: 30000 });
  const words = await wordsOnPicture(page, shown, readFileSync(`${pdfPage}.png`));
  const misplaced = words.filter((w) => !w.same);
  assert.ok(words.length >= 30, `${words.length} words compared`);
  assert.ok(misplaced.length <= words.length / 20,
    `${misplaced.length} of ${words.length} words stand elsewhere in the PDF: ${JSON.stringify(misplaced.slice(0, 12))}`);
  await preview.getByRole('button', { name: 'بستن' }).click();
  await preview.waitFor({ state: 'hidden' });
});

test('the searches match Persian and Latin digits alike, and the search box has focus when it opens', async () => {
  // The cashflow filter: a number stored in Latin digits, typed in Persian ones, and the other way round.
  const search = page.getByPlaceholder('جستجو شماره، دسته، طرف حساب...');
  const rows = page.locator('.ant-table-tbody tr.ant-table-row');
  for (const text of ['۰۰۰۰۰۱', '456']) {
    await search.fill(text);
    await rows.filter({ hasText: 'EXP-000001' }).waitFor();
  }
  await search.fill('۹۹۹');
  await rows.first().waitFor({ state: 'detached' });
  await search.fill('');

  // The header's search: its box has focus as it opens; numbers, descriptions and dates match in
  // either digits.
  await page.getByRole('button', { name: 'جستجو' }).click();
  const dialog = page.locator('.ant-modal').filter({ hasText: 'جستجو' });
  const box = dialog.getByPlaceholder(plain('نام طرف‌حساب، شماره هزینه، شرح هزینه...')).or(
    dialog.getByPlaceholder('نام طرف‌حساب، شماره هزینه، شرح هزینه...'));
  await box.waitFor();
  await page.waitForFunction(() => document.activeElement?.matches('.ant-modal input'));
  for (const text of ['۰۰۰۰۰۱', '456', '1403/12/30', '۱۴۰۳/۱۲']) {
    await page.keyboard.press('Control+A');
    await page.keyboard.type(text);
    await dialog.locator('.ant-list-item').filter({ hasText: 'EXP-000001' }).waitFor();
  }
  await dialog.locator('.ant-modal-close').click();
  await dialog.waitFor({ state: 'hidden' });
});
