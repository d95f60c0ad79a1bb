// Client mode in Debian's chromium with two page hosts on 127.0.0.1: one serves its book over its LAN
// server, the other's page signs in to it from the settings screen's network panel and then works
// on the server's book: an expense recorded there is in the server's book and list, not in its own.
// A wrong password, a local-only command, a session ended on the server and a stopped server each
// show their text. The shell's own calls (the zoom) stay on the client PC, and the screens kept on the
// server PC (CRM, SMS, the imprest periods, adding an attachment) say so: none of the commands the
// server does not serve is sent to it.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { startPageHost, launchBrowser, screenshot, plain, waitUntil } from './harness.mjs';

const ADMIN_PASSWORD = 'admin secret';

// The commands the LAN server does not serve, as the page's command contract lists them.
const contract = readFileSync(new URL('../../ui/src/contract/commands.ts', import.meta.url), 'utf8');
const UNSERVED = new Set([...(contract.match(/^export const unservedCommands = \[\n([^\]]*)\] as const;$/m)?.[1] ?? '')
  .matchAll(/^  '([a-z0-9_]+)',$/gm)].map((m) => m[1]));
if (UNSERVED.size === 0) throw new Error('the command contract lists no unserved command');
const sentToServer = [];

let client;  // the page host whose page works as a LAN client
let server;  // the page host whose book is served
let lanUrl;
let browser;
let page;

before(async () => {
  // The client's host first: the server must answer its page's origin.
  client = await startPageHost();
  server = await startPageHost({ args: ['--lan-port', '0', '--lan-origin', client.url] });
  lanUrl = await server.child.waitFor((out) => out.match(/LAN server at (http:\/\/127\.0\.0\.1:\d+)/)?.[1], 10000,
    'the LAN server to listen');
  await server.ipc('bootstrap_admin', { password: ADMIN_PASSWORD });
  browser = await launchBrowser();
  page = browser.page;
  page.on('request', (request) => {
    if (request.method() === 'POST' && request.url().endsWith('/api/invoke')) sentToServer.push(JSON.parse(request.postData()).command);
  });
  await page.setViewportSize({ width: 1440, height: 900 });
  await page.goto(client.url + '/');
  await page.waitForURL(/\/cashflow$/);
});

after(async () => {
  await browser?.stop();
  await server?.stop();
  await client?.stop();
});

async function openNetworkPanel() {
  await page.getByRole('menuitem', { name: /تنظیمات/ }).click();
  await page.waitForURL(/\/settings$/);
  await page.locator('.settings-collapse .ant-collapse-header').filter({ hasText: 'شبکه' }).click();
  await page.locator('[data-network-panel]').waitFor();
}

async function signIn(password, button = 'ورود و اتصال') {
  const panel = page.locator('[data-network-panel]');
  await panel.locator('[data-network-field="server_url"]').fill(lanUrl.replace('http://', ''));
  await panel.locator('[data-network-field="username"]').fill('admin');
  await panel.locator('[data-network-field="password"] input, input[data-network-field="password"]').first().fill(password);
  await panel.getByRole('button', { name: button }).click();
}

const errorShown = () => page.locator('[data-network-error]').innerText().then(plain);

test('signing in to the server, an expense recorded there, refusals and a stopped server', { timeout: 180000 }, async () => {
  await openNetworkPanel();

  // A wrong password: the server's refusal, and the page stays on its own book.
  await signIn('wrong password');
  await page.locator('[data-network-error]').waitFor();
  assert.equal(await errorShown(), plain('نام کاربری یا رمز عبور نادرست است'));
  assert.equal(await page.evaluate(() => localStorage.getItem('network_mode')), null);
  await screenshot(page, 'client-mode-wrong-password');

  // The right one: the page loads again in client mode.
  const reloaded = page.waitForEvent('load');
  await signIn(ADMIN_PASSWORD);
  await reloaded;
  assert.equal(await page.evaluate(() => localStorage.getItem('network_mode')), 'client');
  assert.equal(await page.evaluate(() => localStorage.getItem('server_url')), lanUrl);
  await page.goto(client.url + '/');
  await page.waitForURL(/\/cashflow$/);

  // An expense recorded on the client's page goes into the server's book.
  await page.getByRole('button', { name: 'هزینه جدید' }).click();
  const dialog = page.locator('.ant-modal').filter({ hasText: 'هزینه جدید' }).filter({ has: page.locator('form') });
  await dialog.waitFor();
  await page.waitForFunction(() => document.querySelector('#number')?.value === 'EXP-000001');
  // The server keeps the imprest periods and sends no SMS: the form says so.
  assert.deepEqual((await dialog.locator('[data-server-pc-only]').allInnerTexts()).map(plain), [
    plain('دوره‌های تنخواه فقط روی رایانه سرور کار می‌کند؛ آن را در برنامه همان رایانه باز کنید.'),
    plain('ارسال پیامک فقط روی رایانه سرور کار می‌کند؛ آن را در برنامه همان رایانه باز کنید.'),
  ]);
  // A file of this PC cannot be attached over the network: the dialog says where it is done.
  assert.equal(plain(await dialog.locator('[data-attachments-server-only]').innerText()),
    plain('مدرک را روی رایانه سرور پیوست کنید؛ فایل این رایانه از راه شبکه پیوست نمی‌شود.'));
  await dialog.locator('#amount').fill('73000');
  await dialog.locator('.ant-cascader').click();
  await page.locator('.ant-cascader-menu-item[title="ایاب و ذهاب"]').hover();
  await page.locator('.ant-cascader-menu-item[title="پیک موتوری"]').click();
  await dialog.getByRole('button', { name: 'ثبت' }).click();
  const question = page.locator('.ant-modal-confirm').filter({ hasText: 'سند پرداخت چاپ شود؟' });
  await question.waitFor();
  await question.getByRole('button', { name: 'بعداً' }).click();

  const row = page.locator('.ant-table-tbody tr.ant-table-row').filter({ hasText: 'EXP-000001' });
  await row.waitFor();
  assert.match(await row.innerText(), /۷۳٬۰۰۰ تومان/);
  await screenshot(page, 'client-mode-expense-listed');
  const onServer = await server.ipc('get_expenses');
  assert.deepEqual(onServer.map((e) => [e.expense_number, e.amount]), [['EXP-000001', 73000]]);
  assert.deepEqual(await client.ipc('get_expenses'), []);

  // The zoom is this PC's window's: the call reaches the client's own shell, not the server.
  await page.getByRole('button', { name: plain('بزرگ کردن نوشته‌ها و آیتم‌ها') }).or(
    page.getByRole('button', { name: 'بزرگ کردن نوشته‌ها و آیتم‌ها' })).first().click();
  assert.equal(await waitUntil(async () => (await client.record()).zoom, (z) => z === 1.1, 'the zoom of 1.1'), 1.1);

  // CRM is kept on the server PC.
  await page.goto(client.url + '/crm');
  const crm = page.locator('[data-crm-screen] [data-server-pc-only]');
  await crm.waitFor();
  assert.equal(plain(await crm.innerText()),
    plain('ارتباط با مشتریان (CRM) فقط روی رایانه سرور کار می‌کند؛ آن را در برنامه همان رایانه باز کنید.'));
  await screenshot(page, 'client-mode-crm');
  // So are SMS and the imprest periods.
  await page.goto(client.url + '/sms-campaigns');
  const sms = page.locator('[data-sms-page] [data-server-pc-only]');
  await sms.waitFor();
  assert.equal(plain(await sms.innerText()), plain('پیامک و کمپین‌ها فقط روی رایانه سرور کار می‌کند؛ آن را در برنامه همان رایانه باز کنید.'));
  await page.goto(client.url + '/');
  await page.waitForURL(/\/cashflow$/);
  await page.getByRole('tab', { name: /دوره‌های تنخواه/ }).click();
  const periods = page.locator('[data-imprest-panel] [data-server-pc-only]');
  await periods.waitFor();
  assert.equal(plain(await periods.innerText()), plain('دوره‌های تنخواه فقط روی رایانه سرور کار می‌کند؛ آن را در برنامه همان رایانه باز کنید.'));
  await screenshot(page, 'client-mode-imprest');
  await page.getByRole('tab', { name: /هزینه‌ها/ }).click();
  assert.deepEqual(sentToServer.filter((name) => UNSERVED.has(name)), []);

  // What the page posts for a command, from the page, with this page's session.
  const post = (command, payload) =>
    page.evaluate(async ([command, payload]) => {
      const r = await fetch(localStorage.getItem('server_url') + '/api/invoke', {
        method: 'POST',
        headers: { 'Content-Type': 'application/json', 'X-Session-Token': localStorage.getItem('session_token') },
        body: JSON.stringify({ command, payload }),
      });
      return r.json();
    }, [command, payload]);

  // One page of the list, as the cashflow screen asks the server for it in client mode.
  const paged = await post('get_expenses_page', {
    query: { search: 'exp-000001', categoryIds: null, offset: 0, limit: 20, matchDate: false },
  });
  assert.equal(paged.success, true, JSON.stringify(paged));
  assert.equal(paged.data.total, 1);
  assert.deepEqual(paged.data.rows, onServer);
  assert.deepEqual((await post('get_expense', { id: onServer[0].id })).data, onServer[0]);

  // A local-only command sent to the server with this page's session is refused there.
  const refused = await post('backup_database', {});
  assert.deepEqual(refused, { success: false, error: 'Command is local-only' });

  // The session is ended on the server: the page says that the user must sign in again and offers
  // it; signing in again from the network panel works on the server's book again.
  await page.evaluate(() => fetch(localStorage.getItem('server_url') + '/api/auth/logout',
    { method: 'POST', headers: { 'X-Session-Token': localStorage.getItem('session_token') } }));
  await page.reload();
  const offer = page.locator('.ant-notification-notice').filter({ hasText: 'ورود دوباره به سرور' });
  await offer.waitFor();
  assert.match(plain(await offer.innerText()), new RegExp(plain('نشست این رایانه روی سرور پایان یافته است')));
  await screenshot(page, 'client-mode-session-ended');
  await offer.getByRole('button', { name: 'ورود دوباره' }).click();
  await page.waitForURL(/\/settings\?panel=network$/);
  await page.locator('[data-network-session-ended]').waitFor();
  const again = page.waitForEvent('load');
  await signIn(ADMIN_PASSWORD, 'ورود دوباره');
  await again;
  await page.goto(client.url + '/');
  await page.locator('.ant-table-tbody tr.ant-table-row').filter({ hasText: 'EXP-000001' }).waitFor();

  // The server stops: the list cannot be loaded and says why; signing out brings this PC's own
  // book back, and signing in again finds no server.
  await server.stop();
  server = null;
  await page.reload();
  await page.locator('.ant-message-notice')
    .filter({ hasText: 'سرور در دسترس نیست' }).first().waitFor();
  await openNetworkPanel();
  await page.locator('[data-network-connected]').waitFor();
  const signedOut = page.waitForEvent('load');
  await page.getByRole('button', { name: /قطع اتصال/ }).click();
  await signedOut;
  assert.equal(await page.evaluate(() => localStorage.getItem('network_mode')), null);
  await openNetworkPanel();
  await signIn(ADMIN_PASSWORD);
  await page.locator('[data-network-error]').waitFor();
  assert.equal(await errorShown(), plain('سرور در دسترس نیست؛ نشانی سرور و روشن بودن برنامه روی رایانه سرور را بررسی کنید.'));
  await screenshot(page, 'client-mode-server-stopped');
});
