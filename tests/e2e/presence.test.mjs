// The page's settings store against the page host's real back end: the footer names the open book,
// the page announces itself through the heartbeat and counts the other clients, and the settings it
// loads and changes are the book's own rows.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { openPage, waitUntil } from './harness.mjs';

let session;
let page;
const ipc = (cmd, args) => session.host.ipc(cmd, args);

before(async () => {
  session = await openPage({ viewport: { width: 1400, height: 900 } });
  page = session.page;
  await page.waitForURL(/\/cashflow$/);
});

after(() => session?.stop());

test("the footer shows the open book's path", async () => {
  const book = join(session.host.dataHome, 'com.varqesh.app', 'varqesh.db');
  const footer = page.getByTestId('database-path');
  await footer.filter({ hasText: book }).waitFor();
  assert.equal((await footer.textContent()).trim(), book);
  assert.equal(await ipc('get_database_path'), book);
});

test('the page announces itself again and again, and another client is counted beside it', async () => {
  const status = await waitUntil(() => ipc('get_connection_status'), (s) => s.active_users === 1, "the page's heartbeat");
  assert.equal(status.file_exists, true);
  assert.equal(await ipc('update_connection_heartbeat', { clientId: 'client-other-pc', deviceName: 'Win32 - fa' }), 2);
  assert.equal(await ipc('remove_connection_session', { clientId: 'client-other-pc' }), null);

  // Without its row the page is back at its next heartbeat, every 5 s.
  const own = await page.evaluate(() => window.localStorage.getItem('kavandpro-client-id'));
  assert.match(own, /^client-\d+-[0-9a-z]{1,8}$/);
  await ipc('remove_connection_session', { clientId: own });
  await waitUntil(() => ipc('get_connection_status'), (s) => s.active_users === 1, 'the next heartbeat');
});

test('the settings the page loads and saves are rows of the book', async () => {
  // The first load makes the organisation profile and keeps it in the book.
  const profiles = await waitUntil(() => ipc('get_setting', { key: 'seller_profiles' }), Boolean, 'the stored profiles');
  assert.equal(JSON.parse(profiles).length, 1);
  assert.equal(await ipc('get_setting', { key: 'theme' }), 'light');
  await page.getByRole('button', { name: 'حالت تاریک' }).click();
  await waitUntil(() => ipc('get_setting', { key: 'theme' }), (v) => v === 'dark', 'the saved theme');
});
