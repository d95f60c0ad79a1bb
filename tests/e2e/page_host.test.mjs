// The page host from outside, over plain HTTP and without a browser: message bodies the bridge must
// refuse whole. After every refusal the host still answers.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startPageHost } from './harness.mjs';

let host;

before(async () => {
  host = await startPageHost();
});

after(() => host?.stop());

// One raw request; gives the status and the body's text.
async function request(path, { method = 'POST', body, origin } = {}) {
  const headers = { 'Content-Type': 'application/json' };
  if (origin !== undefined) headers.Origin = origin;
  const r = await fetch(host.url + path, { method, headers, body, signal: AbortSignal.timeout(20000) });
  return { status: r.status, text: await r.text() };
}

async function stillAnswers(what) {
  const accounts = await host.ipc('get_financial_accounts', {});
  assert.ok(Array.isArray(accounts) && accounts.length >= 1, what);
}

test('message bodies the bridge cannot read whole are refused as invalid, and the host lives on', async () => {
  const cases = [
    ['a NUL byte after the object', '{"cmd":"get_financial_accounts","args":{}}\u0000garbage', 'invalid message'],
    ['a NUL byte inside the name', '{"cmd":"get_financial\u0000_accounts","args":{}}', 'invalid message'],
  ];
  for (const [what, body, error] of cases) {
    const { status, text } = await request('/ipc', { body });
    assert.equal(status, 200, what);
    assert.deepEqual(JSON.parse(text), { ok: false, error }, what);
    await stillAnswers(what);
  }
});
