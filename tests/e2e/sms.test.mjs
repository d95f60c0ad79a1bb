// The SMS screen in Debian's chromium against the page host's real back end, whose gateway setting
// points at a fake gateway this test runs on 127.0.0.1: a template with the variables {name},
// {phone} and {debt} made in the templates tab, and a campaign sent from the new-campaign tab to the
// seventy contacts of one tag, each of whom gets the template filled with their own name, phone and
// debt, and twenty of whom the gateway refuses: the tab says the campaign went out partly, the
// campaigns tab shows it partial, its recipients dialog the status of each number and the log the
// text each one got.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { openPage, plain, screenshot } from './harness.mjs';

let session;
let page;
let gateway;
const requests = [];

// The number of the i-th contact of the tag, and as the gateway gets it.
const phoneOf = (i) => `0912${String(i).padStart(7, '0')}`;
const mobileOf = (i) => `98${phoneOf(i).slice(1)}`;
const CONTACTS_WITH_TAG = 70;
const REFUSED_FROM = 51; // the gateway refuses the numbers of contacts 51 to 70
const OWED = 1250000; // what contact 1 owes: paid to it, with no debt of the business to take it

// The fake gateway: notes each request and refuses a bulk send to the numbers of the last twenty.
function startGateway() {
  const server = createServer((req, res) => {
    let body = '';
    req.on('data', (d) => { body += d; });
    req.on('end', () => {
      requests.push({ method: req.method, path: req.url, headers: req.headers, body });
      const refuse = req.url === '/v1/send/bulk' &&
        JSON.parse(body).mobiles.some((m) => Number(m.slice(-7)) >= REFUSED_FROM);
      res.writeHead(refuse ? 503 : 200, { 'Content-Type': 'application/json' });
      res.end(refuse ? JSON.stringify({ message: 'سامانه در دسترس نیست' }) : JSON.stringify({ data: 2500 }));
    });
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => resolve({ server, url: `http://127.0.0.1:${server.address().port}` }));
  });
}

before(async () => {
  gateway = await startGateway();
  session = await openPage({
    viewport: { width: 1400, height: 900 },
    path: '/sms-campaigns',
    prepare: async ({ host }) => {
      await host.ipc('set_setting', { key: 'sms_gateway_base_url', value: gateway.url });
      await host.ipc('set_setting', { key: 'sms_gateway_timeout_ms', value: '10000' });
      await host.ipc('set_sms_setting', { key: 'api_key', value: 'e2e-key' });
      await host.ipc('set_sms_setting', { key: 'line_number', value: '3000505' });
      const tag = await host.ipc('add_tag', { name: 'مشتری ویژه' });
      for (let i = 1; i <= CONTACTS_WITH_TAG; i++) {
        const id = await host.ipc('add_contact', { contact: { name: `مشتری ${i}`, phone_fax: phoneOf(i) } });
        await host.ipc('set_contact_tags', { payload: { contact_id: id, tag_ids: [tag] } });
        if (i === 1) {
          await host.ipc('apply_contact_payment_out_command', {
            contactId: id, payment: { payment_date: '2024-03-10', payment_amount: OWED, payment_method: 'cash' },
          });
        }
      }
      await host.ipc('add_contact', { contact: { name: 'بدون برچسب', phone_fax: '09350000000' } });
    },
  });
  page = session.page;
  await page.locator('[data-screen="sms-campaigns"]').waitFor();
});

after(async () => {
  await session?.stop();
  await new Promise((resolve) => (gateway ? gateway.server.close(resolve) : resolve()));
});

const modal = () => page.locator('.ant-modal-wrap:visible .ant-modal');
const tab = (label) => page.locator('.ant-tabs-tab').filter({ hasText: label });
const formItem = (root, label) => root.locator('.ant-form-item').filter({ hasText: label });
const openList = '.ant-select-dropdown:not(.ant-select-dropdown-hidden)';

async function expectMessage(text) {
  await page.locator('.ant-message-notice').filter({ hasText: text }).first().waitFor();
}

const TEMPLATE = 'سلام {name} ({phone})، مانده بدهی شما {debt} است';
// The text the i-th contact gets.
const filled = (i, debt) => `سلام مشتری ${i} (${phoneOf(i)})، مانده بدهی شما ${debt} تومان است`;

test('a template made in the templates tab is listed with its trimmed text', async () => {
  await tab('قالب').click();
  await page.getByRole('button', { name: 'قالب جدید' }).click();
  await formItem(modal(), 'نام قالب').locator('input').fill('  خوشامد  ');
  await formItem(modal(), 'متن قالب').locator('textarea').fill(TEMPLATE);
  await modal().getByRole('button', { name: 'ذخیره' }).click();
  await expectMessage('قالب اضافه شد');
  const row = page.locator('[data-tab="templates"] tbody tr.ant-table-row').first();
  await row.waitFor();
  const cells = await row.locator('td').allInnerTexts();
  assert.equal(cells[0].trim(), 'خوشامد');
  assert.equal(cells[1].trim(), TEMPLATE);
  await screenshot(page, 'sms-templates');
});

test('a campaign to one tag fills each recipient\'s text, and says it went out partly when some were refused', async () => {
  await tab('کمپین جدید').click();
  const form = page.locator('[data-tab="new_campaign"]');
  await formItem(form, 'عنوان کمپین').locator('input').fill('جشنواره بهار');
  // Choosing the template copies its body into the message.
  await formItem(form, 'قالب پیامک').locator('.ant-select-selector').click();
  await page.locator(`${openList} .ant-select-item-option[title="خوشامد"]`).click();
  await page.waitForFunction(
    (text) => document.querySelector('[data-tab="new_campaign"] textarea')?.value === text, TEMPLATE);
  await formItem(form, 'انتخاب با برچسب').locator('.ant-select-selector').click();
  await page.locator(`${openList} .ant-select-item-option[title="مشتری ویژه"]`).click();
  await page.keyboard.press('Escape');
  await form.getByRole('button', { name: /افزودن مخاطبین این برچسب/ }).click();
  await expectMessage(`${'۷۰'} مخاطب بر اساس برچسب انتخاب شد`);
  await screenshot(page, 'sms-new-campaign');
  await form.getByRole('button', { name: 'ارسال کمپین' }).click();
  await expectMessage('ارسال ناقص: ۵۰ از ۷۰');
  assert.equal(await page.locator('.ant-message-notice').filter({ hasText: 'کمپین با موفقیت ارسال شد' }).count(), 0);

  // Every recipient got its own text, with its name, its number and what it owes.
  const sends = requests.filter((r) => r.path === '/v1/send/bulk');
  assert.equal(sends.length, CONTACTS_WITH_TAG);
  const textOf = new Map();
  for (const r of sends) {
    assert.equal(r.method, 'POST');
    assert.equal(r.headers['x-api-key'], 'e2e-key');
    assert.equal(r.headers['content-type'], 'application/json');
    const body = JSON.parse(r.body);
    assert.equal(body.lineNumber, '3000505');
    assert.equal(body.sendDateTime, null);
    assert.equal(body.mobiles.length, 1);
    textOf.set(body.mobiles[0], body.messageText);
  }
  assert.equal(textOf.get(mobileOf(1)), filled(1, '۱,۲۵۰,۰۰۰'));
  assert.equal(textOf.get(mobileOf(7)), filled(7, '۰'));
  assert.equal(textOf.get(mobileOf(70)), filled(70, '۰'));
  assert.ok(![...textOf.values()].some((t) => /\{(name|phone|debt)\}/.test(t)), 'a variable went out unfilled');

  // The campaigns tab is shown again with the campaign as the back end finished it.
  const row = page.locator('[data-tab="campaigns"] tbody tr.ant-table-row').first();
  await row.waitFor();
  assert.match(plain(await row.innerText()), /جشنواره بهار/);
  assert.match(plain(await row.innerText()), /جزئی/);
  assert.match(plain(await row.innerText()), /ارسال: ۵۰ \| ناموفق: ۲۰ \| کل: ۷۰/);
  const counters = plain(await page.locator('.list-page-toolbar').innerText());
  assert.match(counters, /کمپینها:\s*۱/);
  assert.match(counters, /تکمیلشده:\s*۰/);
  assert.match(counters, /قالبها:\s*۱/);
  await screenshot(page, 'sms-campaigns');

  await row.getByRole('button', { name: 'مشاهده گیرندگان' }).click();
  const dialog = page.locator('[data-recipients-dialog]');
  await dialog.waitFor();
  await dialog.locator('tbody tr.ant-table-row').first().waitFor();
  const switchText = plain(await dialog.locator('.ant-segmented').innerText());
  assert.match(switchText, /همه \(۷۰\)/);
  assert.match(switchText, /موفق \(۵۰\)/);
  assert.match(switchText, /ناموفق \(۲۰\)/);
  assert.doesNotMatch(switchText, /در انتظار/);
  // Failed rows come first, each with the gateway's error.
  const first = plain(await dialog.locator('tbody tr.ant-table-row').first().innerText());
  assert.match(first, /ناموفق/);
  assert.match(first, /خطا در ارسال پیامک \(503\): سامانه در دسترس نیست/);
  await dialog.locator('.ant-segmented-item').filter({ hasText: /^موفق/ }).click();
  const sentRows = dialog.locator('tbody tr.ant-table-row');
  await page.waitForFunction(() => ![...document.querySelectorAll('[data-recipients-dialog] tbody tr.ant-table-row')]
    .some((tr) => tr.innerText.includes('ناموفق')));
  assert.match(plain(await sentRows.first().innerText()), /ارسال شده/);
  await screenshot(page, 'sms-campaign-recipients');
  await page.keyboard.press('Escape');

  // The log tab lists the seventy numbers, each with the text it got.
  await tab('سابقه پیامک').click();
  await page.locator('[data-tab="sms_log"] tbody tr.ant-table-row').first().waitFor();
  await page.waitForFunction(() => document.querySelector('[data-tab="sms_log"] h5')?.textContent?.includes('۷۰'));
  const search = page.locator('[data-tab="sms_log"] input[placeholder="جستجو در شماره یا پیام..."]');
  await search.fill(mobileOf(1));
  await page.waitForFunction(() => document.querySelectorAll('[data-tab="sms_log"] tbody tr.ant-table-row').length === 1);
  assert.match(await page.locator('[data-tab="sms_log"] tbody tr.ant-table-row').innerText(), /سلام مشتری 1 \(09120000001\)/);
  await search.fill('');
});

test('the settings screen\'s SMS panel shows the stored key only masked and tests it against the gateway', async () => {
  await page.goto(`${session.host.url}/settings`);
  await page.locator('.settings-collapse .ant-collapse-header').filter({ hasText: 'پیامک' }).click();
  const panel = page.locator('[data-sms-settings-panel]');
  await panel.waitFor();
  await page.waitForFunction(() => document.querySelector('[data-panel-field="line_number"]')?.value === '3000505');
  assert.equal(await panel.locator('[data-panel-field="api_key"]').inputValue(), '••••••••');
  // Leaving the key field untouched saves the mask, which keeps the stored key.
  await panel.locator('[data-panel-field="api_key"]').focus();
  await panel.locator('[data-panel-field="line_number"]').focus();
  const before = requests.length;
  await panel.getByRole('button', { name: 'تست اتصال و اعتبار' }).click();
  await expectMessage('اتصال برقرار. اعتبار: ۲٬۵۰۰ ریال');
  const credit = requests.slice(before).find((r) => r.path === '/v1/credit');
  assert.equal(credit.method, 'GET');
  assert.equal(credit.headers['x-api-key'], 'e2e-key');
  await panel.locator('.ant-tag').filter({ hasText: 'اعتبار: ۲٬۵۰۰ ریال' }).waitFor();
  await screenshot(page, 'sms-settings-panel');
});
