// The users-and-roles panel of the settings screen in Debian's chromium against the page host's
// real back end: sign in as the administrator made by the bootstrap, create an account with a role,
// see it listed, give it another role, then switch it off; issue recovery codes, shown left to right
// in Latin digits, and give the administrator a new password with one typed as the page's own font
// would have drawn it, in Persian digits with its dashes, and with one typed on an Arabic keyboard.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, screenshot, plain, waitUntil } from './harness.mjs';

const ADMIN_PASSWORD = 'admin secret';

let session;
let page;
const ipc = (cmd, args) => session.host.ipc(cmd, args);

before(async () => {
  session = await openPage({
    viewport: { width: 1400, height: 900 },
    prepare: ({ host }) => host.ipc('bootstrap_admin', { password: ADMIN_PASSWORD }),
  });
  page = session.page;
  await page.waitForURL(/\/cashflow$/);
});

after(() => session?.stop());

const modal = () => page.locator('.ant-modal-wrap:visible .ant-modal');
const formItem = (scope, label) => scope.locator('.ant-form-item').filter({ has: page.locator(`label:text-is("${label}")`) });
const row = (username) => page.locator(`[data-user-row="${username}"]`);

async function expectMessage(text) {
  await page.locator('.ant-message-notice').filter({ hasText: text }).first().waitFor();
}

// Picks an option of an open choice field and waits for its list to close.
async function pick(option) {
  const open = '.ant-select-dropdown:not(.ant-select-dropdown-hidden)';
  await page.locator(`${open} .ant-select-item-option[title="${option}"]`).click();
}

const clerkOf = async () => (await ipc('get_users')).find((u) => u.username === 'clerk');

test('an account made with a role, listed, given another role and switched off', { timeout: 120000 }, async () => {
  await page.getByRole('menuitem', { name: /تنظیمات/ }).click();
  await page.waitForURL(/\/settings$/);
  await page.locator('.settings-collapse .ant-collapse-header').filter({ hasText: 'کاربران و نقش' }).click();

  // Signing in as the administrator.
  const signIn = page.locator('[data-users-sign-in]');
  await formItem(signIn, 'نام کاربری').locator('input').fill('admin');
  await formItem(signIn, 'رمز عبور').locator('input').fill(ADMIN_PASSWORD);
  await signIn.getByRole('button', { name: 'ورود' }).click();
  await row('admin').waitFor();

  // A new account with the cashier role.
  await page.getByRole('button', { name: 'کاربر جدید' }).click();
  await formItem(modal(), 'نام کاربری').locator('input').fill('clerk');
  await formItem(modal(), 'نام و نام خانوادگی').locator('input').fill('کارمند صندوق');
  await formItem(modal(), 'رمز عبور').locator('input').fill('clerk secret');
  await formItem(modal(), 'نقش').locator('.ant-select-selector').click();
  await pick('صندوقدار');
  await modal().getByRole('button', { name: 'ایجاد کاربر' }).click();
  await expectMessage('کاربر جدید ایجاد شد');
  await row('clerk').waitFor();
  assert.match(plain(await row('clerk').innerText()), /کارمند صندوق[\s\S]*صندوقدار[\s\S]*فعال/);
  const created = await clerkOf();
  assert.deepEqual([created.role_ids, created.is_active, created.full_name], [[3], true, 'کارمند صندوق']);

  // Another role in place of the first.
  await row('clerk').getByRole('button', { name: 'ویرایش' }).click();
  const roles = formItem(modal(), 'نقش‌ها');
  await roles.locator('.ant-select-selection-item-remove').first().click();
  await roles.locator('.ant-select-selector').click();
  await pick('حسابدار');
  await modal().getByRole('button', { name: 'ذخیره' }).click();
  await expectMessage('کاربر به‌روزرسانی شد');
  await page.waitForFunction(() => document.querySelector('[data-user-row="clerk"]')?.textContent.includes('حسابدار'));
  assert.doesNotMatch(plain(await row('clerk').innerText()), /صندوقدار/);
  assert.deepEqual((await clerkOf()).role_ids, [5]);

  // Switched off: the list says so, the book too, and the account can no longer sign in.
  await row('clerk').getByRole('button', { name: 'غیرفعال کردن' }).click();
  await expectMessage('کاربر غیرفعال شد');
  await row('clerk').getByRole('button', { name: 'فعال کردن' }).waitFor();
  assert.match(plain(await row('clerk').innerText()), /غیرفعال/);
  const off = await waitUntil(clerkOf, (u) => u.is_active === false, 'the account switched off');
  assert.deepEqual([off.role_ids, off.full_name], [[5], 'کارمند صندوق']);
  await screenshot(page, 'users-roles-panel');
  await assert.rejects(ipc('login', { payload: { username: 'clerk', password: 'clerk secret' } }), /کاربر غیرفعال است/);
});

// A code with its digits written from the given zero: 0x06f0 for the Persian ones the page's font
// draws, 0x0660 for the Arabic-Indic ones of an Arabic keyboard.
const localDigits = (text, zero) => text.replace(/[0-9]/g, (d) => String.fromCharCode(zero + Number(d)));

test('recovery codes show in Latin digits, and one typed in Persian digits sets a new password', { timeout: 120000 }, async () => {
  await page.locator('[data-users-panel] .ant-tabs-tab').filter({ hasText: 'کدهای بازیابی مدیر' }).click();
  await page.getByRole('button', { name: /صدور ۱۰ کد جدید/ }).click();
  await page.locator('.ant-popover').getByRole('button', { name: 'صدور' }).click();
  const shown = page.locator('[data-issued-code]');
  await shown.first().waitFor();
  const codes = (await shown.allInnerTexts()).map((t) => t.trim());
  assert.equal(codes.length, 10);
  for (const code of codes) assert.match(code, /^[A-HJ-NP-Z2-9]{4}-[A-HJ-NP-Z2-9]{4}-[A-HJ-NP-Z2-9]{4}$/);
  // Drawn left to right in a font of Latin digits, not the page's Persian-digit one.
  const look = await shown.first().evaluate((el) => ({ font: getComputedStyle(el).fontFamily, direction: getComputedStyle(el).direction }));
  assert.doesNotMatch(look.font, /Vazirmatn/);
  assert.match(look.font, /monospace/);
  assert.equal(look.direction, 'ltr');
  await screenshot(page, 'users-recovery-codes');
  await modal().locator('.ant-modal-close').click();
  await shown.first().waitFor({ state: 'detached' });

  // Signed out, the administrator's password is set anew with a code typed as the page's font drew
  // it, in Persian digits with its dashes, then with another typed on an Arabic keyboard, in
  // lower case with blanks between the groups; the field shows each as the code was shown.
  const withDigits = [...codes.filter((c) => /[2-9]/.test(c)), ...codes].slice(0, 2);
  const TYPED = [
    [withDigits[0], localDigits(withDigits[0], 0x06f0), withDigits[0], 'recovered secret'],
    [withDigits[1], localDigits(withDigits[1], 0x0660).toLowerCase().replaceAll('-', ' '), withDigits[1].replaceAll('-', ' '), 'second secret'],
  ];
  await page.getByRole('button', { name: /خروج/ }).click();
  for (const [code, typedText, shownText, password] of TYPED) {
    await page.getByRole('button', { name: 'بازیابی رمز مدیر با کد بازیابی' }).click();
    const typed = formItem(modal(), 'کد بازیابی').locator('input');
    await typed.fill(typedText);
    assert.equal(await typed.inputValue(), shownText, code);
    await formItem(modal(), 'رمز عبور جدید').locator('input').fill(password);
    await modal().getByRole('button', { name: 'تغییر رمز' }).click();
    await expectMessage('رمز مدیر تغییر کرد؛ اکنون با رمز جدید وارد شوید');
    await modal().waitFor({ state: 'detached' });
    const signedIn = await ipc('login', { payload: { username: 'admin', password } });
    assert.equal(signedIn.user.username, 'admin', code);
  }
});
