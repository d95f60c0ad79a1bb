// The page from the page host in Debian's chromium: its title, values and error texts through the
// bridge, the link handler and the alert/confirm replacements, all of them the window's own page script
// with the page host's transport.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { openPage, screenshot, plain, waitUntil } from './harness.mjs';

let session;

before(async () => {
  session = await openPage();
});

after(() => session?.stop());

// A command through the page's bridge: its value, or the rejection and what type it has.
const invoke = (name, args) =>
  session.page.evaluate(async ([n, a]) => {
    try {
      return { value: await window.__VARQESH_BRIDGE__.invoke(n, a) };
    } catch (e) {
      return { error: e, type: typeof e };
    }
  }, [name, args]);

test('the page loads with its title', async () => {
  assert.equal(plain(await session.page.title()), plain('ورقش — مدیریت تنخواه‌گردان'));
  await screenshot(session.page, 'page-host-start');
});

test('a command answers its value through the bridge, from the worker pool', async () => {
  const path = join(session.host.dataHome, 'bridge.bin');
  assert.deepEqual(await invoke('write_file_base64', { path, base64Data: 'aGk=' }), { value: null });
  assert.deepEqual(await invoke('read_file_bytes', { path }), { value: [104, 105] });
});

test('failures reject with the plain error text', async () => {
  const cases = [
    ['no_such_command', {}, 'Command no_such_command not found'],
    ['plugin:window|close', {}, 'Command plugin:window|close not allowed by ACL'],
    ['plugin:shell|execute', { program: 'sh' }, 'Command plugin:shell|execute not allowed by ACL'],
    ['read_file_bytes', {}, 'invalid args `path` for command `read_file_bytes`: command read_file_bytes missing required key path'],
  ];
  for (const [name, args, text] of cases) {
    assert.deepEqual(await invoke(name, args), { error: text, type: 'string' }, name);
  }
});

test('an answer that is no envelope, and a transport that fails, reject with a plain text', async () => {
  const { page } = session;
  const cases = [
    ['a body that is not JSON', (route) => route.fulfill({ status: 500, contentType: 'text/plain', body: 'oops' }), 'invalid reply'],
    ['an envelope without ok', (route) => route.fulfill({ contentType: 'application/json', body: '{"value":1}' }), 'invalid reply'],
    ['no answer at all', (route) => route.abort(), 'Failed to fetch'],
  ];
  for (const [what, answer, text] of cases) {
    await page.route('**/ipc', answer);
    try {
      assert.deepEqual(await invoke('read_file_bytes', { path: '/nowhere' }), { error: text, type: 'string' }, what);
    } finally {
      await page.unroute('**/ipc');
    }
  }
});

test('target="_blank" web links go to the system, others do not', async () => {
  const clicked = await session.page.evaluate(() => {
    const links = [
      ['https://example.com/a', '_blank', false],
      ['mailto:fund@example.com', '_blank', false],
      ['https://example.com/img', '_blank', true],  // the click lands on an image inside the link
      ['ftp://example.com/b', '_blank', false],
      ['https://example.com/self', '', false],
    ];
    const urls = [];
    for (const [href, target, image] of links) {
      const a = document.createElement('a');
      a.href = href;
      if (target) a.target = target;
      a.textContent = href;
      document.body.appendChild(a);
      const el = image ? a.appendChild(document.createElement('img')) : a;
      // The document sees the click after the body's handler: note whether the handler took it, and
      // keep the links that it leaves alone from navigating this test page away.
      let handled = null;
      const watch = (e) => { handled = e.defaultPrevented; e.preventDefault(); };
      document.addEventListener('click', watch);
      el.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true }));
      document.removeEventListener('click', watch);
      urls.push([href, handled]);
    }
    return urls;
  });
  // The handler cancels the click of exactly the links it hands over.
  assert.deepEqual(clicked.map(([h, handled]) => [h, handled]), [
    ['https://example.com/a', true],
    ['mailto:fund@example.com', true],
    ['https://example.com/img', true],
    ['ftp://example.com/b', false],
    ['https://example.com/self', false],
  ]);
  // The three open requests are separate calls; they may arrive in any order.
  const record = await waitUntil(() => session.host.record(), (r) => r.opened.length >= 3, 'three open requests');
  assert.deepEqual([...record.opened].sort(), ['https://example.com/a', 'https://example.com/img', 'mailto:fund@example.com']);
});

test('confirm resolves to the answer and alert returns at once', async () => {
  await session.host.queueDialogAnswers([true, false]);
  const answers = await session.page.evaluate(async () => {
    const first = window.confirm('پاک شود؟');
    const isPromise = typeof first.then === 'function';
    const alertResult = window.alert('ذخیره شد');
    return { isPromise, first: await first, second: await window.confirm('دوباره؟'), alertResult: alertResult ?? null };
  });
  assert.deepEqual(answers, { isPromise: true, first: true, second: false, alertResult: null });
  // The alert's message is not awaited by the page; it arrives in its own time.
  const record = await waitUntil(() => session.host.record(), (r) => r.messages.length >= 3, 'three dialog messages');
  assert.deepEqual([...record.messages].sort(), ['پاک شود؟', 'دوباره؟', 'ذخیره شد'].sort());
});
