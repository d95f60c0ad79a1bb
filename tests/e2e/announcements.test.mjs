// The bell's announcement check in Debian's chromium against the page host's real back end, whose
// announcement service is a fake started here on 127.0.0.1 (its address set through set_setting):
// new announcements arrive in the list with the count's message, an unavailable service gives the
// warning and an absent one the error.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { openPage, plain, screenshot, waitUntil } from './harness.mjs';

const requests = [];
let reply = { status: 200, body: '{"data": []}' };
const service = createServer((req, res) => {
  requests.push(req.url);
  res.writeHead(reply.status, { 'Content-Type': 'application/json' });
  res.end(reply.body);
});

let session;

before(async () => {
  await new Promise((resolve, reject) => {
    service.once('error', reject);
    service.listen(0, '127.0.0.1', resolve);
  });
  const base = `http://127.0.0.1:${service.address().port}`;
  session = await openPage({
    prepare: ({ host }) => host.ipc('set_setting', { key: 'announcements_base_url', value: base }),
  });
  await session.page.locator('.main-layout-header').waitFor();
  // The shell's own check at start, which finds nothing new.
  await waitUntil(() => requests.length, (n) => n >= 1, 'the check at start');
});

after(async () => {
  await session?.stop();
  if (service.listening) await new Promise((resolve) => service.close(resolve));
});

// Clicks the check button and waits for the message holding `text` (compared without U+200C).
async function check(text) {
  const { page } = session;
  await page.getByRole('button', { name: 'بررسی اعلان جدید' }).click();
  await page.waitForFunction(
    (wanted) => [...document.querySelectorAll('.ant-message-notice')]
      .some((n) => n.textContent.replaceAll('\u200c', '').includes(wanted)),
    plain(text), { timeout: 20000 },
  );
}

test('a manual check brings two new announcements into the list and says so', async () => {
  const { page } = session;
  reply = {
    status: 200,
    body: JSON.stringify({ data: [
      { id: 41, level: 'info', title: 'نسخه تازه', message: 'جزئیات در https://example.com/notes' },
      [42, 'warning', 'تعمیرات سرور', null],
    ] }),
  };
  await page.getByRole('button', { name: plain('اعلان‌ها') }).or(page.getByRole('button', { name: 'اعلان‌ها' })).first().click();
  await check('2 اعلان جدید دریافت شد');
  const titles = page.locator('.ant-popover .ant-list-item-meta-title');
  await titles.nth(1).waitFor();
  assert.deepEqual((await titles.allTextContents()).map(plain).sort(), ['تعمیرات سرور', 'نسخه تازه']);
  await page.locator('.ant-badge .ant-scroll-number[title="۲"]').waitFor();
  await screenshot(page, 'announcements-two-new');
  assert.match(requests.at(-1), /^\/wp-json\/kpx\/v1\/announcements\?since_id=0&product_prefix=VRQS&_=\d+$/);
});

test('a service answering 503 gives the warning and an absent one the error', async () => {
  reply = { status: 503, body: '' };
  await check('سرور اعلان‌ها در دسترس نیست. کمی بعد دوباره تلاش کنید.');
  await new Promise((resolve) => {
    service.close(resolve);
    service.closeAllConnections();
  });
  await check('بررسی اعلان‌ها ناموفق بود. اتصال اینترنت را بررسی کنید.');
  const ids = await session.host.ipc('get_notifications', { limit: 50 });
  assert.equal(ids.length, 2);
});
