// The page host from outside, over plain HTTP and without a browser: message bodies the bridge must
// refuse whole (a NUL byte, nesting far too deep), and the Origin check that guards /ipc and the
// scripted test routes alike. After every refusal the host still answers.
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
  const deep = (n) => `{"cmd":"get_financial_accounts","args":{"x":${'['.repeat(n)}${']'.repeat(n)}}}`;
  const tooDeep = 'invalid message: nested deeper than 128 levels';
  const cases = [
    ['a NUL byte after the object', '{"cmd":"get_financial_accounts","args":{}}\u0000garbage', 'invalid message'],
    ['a NUL byte inside the name', '{"cmd":"get_financial\u0000_accounts","args":{}}', 'invalid message'],
    ['140 KB nested 70,000 deep', deep(70000), tooDeep],
    ['one level past the limit', deep(127), tooDeep],
  ];
  for (const [what, body, error] of cases) {
    const { status, text } = await request('/ipc', { body });
    assert.equal(status, 200, what);
    assert.deepEqual(JSON.parse(text), { ok: false, error }, what);
    await stillAnswers(what);
  }
  // At the limit the message is read and the command runs.
  const { text } = await request('/ipc', { body: deep(126) });
  assert.equal(JSON.parse(text).ok, true);
});

test('the test routes take the same Origin check as /ipc', async () => {
  const foreign = 'http://evil.example';
  const routes = [
    ['/ipc', 'POST', '{"cmd":"get_financial_accounts","args":{}}'],
    ['/__test/dialog-answers', 'POST', '[]'],
    ['/__test/file-dialog-answers', 'POST', '[]'],
    ['/__test/record', 'GET', undefined],
  ];
  for (const [path, method, body] of routes) {
    assert.equal((await request(path, { method, body, origin: foreign })).status, 403, `${path} from ${foreign}`);
    assert.equal((await request(path, { method, body, origin: 'null' })).status, 403, `${path} from null`);
    assert.equal((await request(path, { method, body, origin: host.url })).status, 200, `${path} from the page`);
    assert.equal((await request(path, { method, body })).status, 200, `${path} without an Origin`);
  }
  // A refused route changed nothing: the answer queued from outside never reaches a confirm box.
  await request('/__test/dialog-answers', { body: '[true]', origin: foreign });
  assert.equal(await host.ipc('plugin:dialog|confirm', { message: 'q' }), false);
});
