// The contact and tag commands through the page host's bridge route, as the page sends them: a
// contact added with phones and bank accounts comes back in the contact list with every key in its
// declared order and its tags in slot order; the page's start-up fetch of the contacts gets an
// answer, and the header's search finds the contact.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, plain, waitUntil } from './harness.mjs';

const CONTACT_KEYS = ['id', 'name', 'economic_number', 'national_id', 'province', 'city', 'address_detail',
  'postal_code', 'registration_number', 'phone_fax', 'phones', 'bank_accounts', 'tags', 'created_at', 'created_by'];
const BANK_ACCOUNT_KEYS = ['bank_name', 'holder_name', 'card_number', 'sheba_number', 'account_number'];

let session;
let contactId;
// The page's own get_contacts answers, as its bridge received them.
const pageAnswers = [];
const ipc = (cmd, args) => session.host.ipc(cmd, args);

before(async () => {
  session = await openPage({
    viewport: { width: 1400, height: 900 },
    prepare: async ({ host, browser }) => {
      contactId = await host.ipc('add_contact', {
        contact: {
          name: '  شرکت آفتاب ',
          city: 'اصفهان',
          phone_fax: '031',
          phones: [' ', '09121234567 ', '0935'],
          bank_accounts: [{ bank_name: 'ملت', card_number: '6104' }, { holder_name: '  ' }],
        },
      });
      browser.page.on('response', async (response) => {
        if (!response.url().endsWith('/ipc')) return;
        let sent;
        try { sent = JSON.parse(response.request().postData() ?? ''); } catch { return; }
        if (sent?.cmd === 'get_contacts') pageAnswers.push(JSON.parse(await response.text()));
      });
    },
  });
  await session.page.waitForURL(/\/cashflow$/);
});

after(() => session?.stop());

test('add_contact then get_contacts answers the contact with its keys in declared order', async () => {
  assert.equal(typeof contactId, 'number');
  const [gold, silver] = [await ipc('add_tag', { name: ' طلایی ' }), await ipc('add_tag', { name: 'نقره‌ای' })];
  assert.equal(await ipc('set_contact_tags', { payload: { contact_id: contactId, tag_ids: [silver, gold] } }), null);
  assert.deepEqual(await ipc('get_contact_tags', { contactId }), [silver, gold]);

  const list = await ipc('get_contacts');
  assert.equal(list.length, 1);
  const [contact] = list;
  assert.deepEqual(Object.keys(contact), CONTACT_KEYS);
  assert.equal(contact.id, contactId);
  assert.equal(contact.name, 'شرکت آفتاب');
  assert.equal(contact.city, 'اصفهان');
  assert.equal(contact.province, null);
  assert.equal(contact.phone_fax, '09121234567');
  assert.deepEqual(contact.phones, ['09121234567', '0935']);
  assert.equal(contact.bank_accounts.length, 1);
  assert.deepEqual(Object.keys(contact.bank_accounts[0]), BANK_ACCOUNT_KEYS);
  assert.deepEqual(contact.bank_accounts[0], { bank_name: 'ملت', holder_name: null, card_number: '6104', sheba_number: null, account_number: null });
  assert.deepEqual(contact.tags.map(plain), [plain('نقره‌ای'), 'طلایی']);
  assert.match(contact.created_at, /^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d$/);
  assert.equal(contact.created_by, null);
});

test('the refusals reach the page as their own texts', async () => {
  await assert.rejects(ipc('set_contact_tags', { payload: { contact_id: contactId, tag_ids: [1, 2, 3, 4, 5, 6, 7] } }),
    (e) => e.message.endsWith('حداکثر 6 برچسب برای هر شخص مجاز است'));
  await assert.rejects(ipc('add_tag', { name: ' ' }), (e) => e.message.endsWith('نام برچسب الزامی است'));
  await assert.rejects(ipc('get_contact_tags', { contactId: 999 }), (e) => e.message.endsWith('شخص مورد نظر یافت نشد'));
});

test("the page's start-up fetch of the contacts is answered, and the header's search finds the contact", async () => {
  const { page } = session;
  await waitUntil(() => pageAnswers.length, (n) => n > 0, 'the page to fetch the contacts');
  assert.equal(pageAnswers[0].ok, true, JSON.stringify(pageAnswers[0]));
  assert.equal(pageAnswers[0].value[0].id, contactId);
  assert.equal(await page.locator('.ant-message-notice-error').count(), 0);

  await page.getByRole('button', { name: 'جستجو' }).click();
  const dialog = page.locator('.ant-modal');
  await dialog.locator('input').fill('آفتاب');
  await dialog.locator('.ant-list-item').filter({ hasText: 'شرکت آفتاب' }).waitFor();
  await dialog.locator('.ant-modal-close').click();
  await dialog.waitFor({ state: 'hidden' });
});
