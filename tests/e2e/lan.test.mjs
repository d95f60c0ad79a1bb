// The LAN server beside the page host, reached from the host's page in Debian's chromium: the page's
// own origin is answered, with a preflight for the session header; any other origin is refused.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startPageHost, launchBrowser } from './harness.mjs';

let host;
let browser;
let lan;

before(async () => {
  host = await startPageHost({ args: ['--lan-port', '0'] });
  lan = await host.child.waitFor((out) => out.match(/LAN server at (http:\/\/127\.0\.0\.1:\d+)/)?.[1], 10000,
    'the LAN server to listen');
  browser = await launchBrowser();
  await browser.page.goto(host.url + '/');
});

after(async () => {
  await browser?.stop();
  await host?.stop();
});

// A request made by the page: its status and body, or the fetch's failure.
const fetchFromPage = (page, url, init) =>
  page.evaluate(async ([u, i]) => {
    try {
      const r = await fetch(u, { ...i, signal: AbortSignal.timeout(10000) });
      return { status: r.status, body: await r.text() };
    } catch (e) {
      return { failed: String(e) };
    }
  }, [url, init]);

test("the host's page reaches the LAN server, also with the session header", async () => {
  const page = browser.page;
  assert.deepEqual(await fetchFromPage(page, lan + '/api/health'), { status: 200, body: '{"status":"ok","version":"1.1.0"}' });
  const invoke = await fetchFromPage(page, lan + '/api/invoke', {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', 'X-Session-Token': 'not-a-session' },
    body: JSON.stringify({ command: 'get_tags' }),
  });
  assert.deepEqual(invoke, { status: 401, body: '{"success":false,"error":"Authentication required"}' });
});

test('another origin is refused, and a request without one is served', async () => {
  const refused = await fetch(lan + '/api/health', { headers: { Origin: 'http://elsewhere.example' }, signal: AbortSignal.timeout(10000) });
  assert.equal(refused.status, 403);
  assert.equal(refused.headers.get('access-control-allow-origin'), null);
  const plainRequest = await fetch(lan + '/api/health', { signal: AbortSignal.timeout(10000) });
  assert.equal(plainRequest.status, 200);
  assert.equal(plainRequest.headers.get('access-control-allow-origin'), null);

  const other = await browser.context.newPage();
  try {
    await other.goto('data:text/html,<p>elsewhere</p>');
    const r = await fetchFromPage(other, lan + '/api/health');
    assert.ok(r.failed, JSON.stringify(r));
  } finally {
    await other.close();
  }
});
