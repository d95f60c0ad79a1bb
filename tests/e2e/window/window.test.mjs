// The real program under Xvfb with a private XDG_DATA_HOME: the page from the embedded files, the
// bridge, links and attachments handed to the system (a recorder file stands in for it), the close
// flow, the start-up failures and the single instance. Each test script talks back through the test handler.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { join } from 'node:path';
import { startWindow, tempDir, plain } from '../harness.mjs';

const TIMEOUT = 60000;

// A page script: `body` is the inside of an async function with post/log/bridge at hand.
function pageScript(body) {
  return `(async function () {
  const post = (m) => window.webkit.messageHandlers.varqeshTest.postMessage(JSON.stringify(m));
  const log = (key, value) => post({ log: JSON.stringify([key, value === undefined ? null : value]) });
  const bridge = window.__VARQESH_BRIDGE__;
  // A close request as the close button makes it. The page may hold close requests (its exit prompt);
  // this listener lets the request go ahead, so the window is destroyed either way.
  const closeWindow = async () => {
    await bridge.onCloseRequested(() => {});
    post({ close: true });
  };
  try {
${body}
  } catch (e) {
    log('script-error', String(e && e.message ? e.message : e));
    post({ close: true });
  }
})();`;
}

function run(body, { dataHome, env = {} } = {}) {
  const home = dataHome || tempDir('varqesh-window-');
  const script = join(home, `script-${Date.now()}-${Math.random().toString(36).slice(2)}.js`);
  writeFileSync(script, pageScript(body));
  const child = startWindow({ dataHome: home, env: { VARQESH_TEST_SCRIPT: script, ...env } });
  return child;
}

function logs(child) {
  return child.stdout.split('\n').filter((l) => l.startsWith('[Test] [')).map((l) => JSON.parse(l.slice(7)));
}

function logged(child, key) {
  return logs(child).filter(([k]) => k === key).map(([, v]) => v);
}

function sql(db, query) {
  return execFileSync('sqlite3', [db, query], { encoding: 'utf8', timeout: 10000 }).trim();
}

// A stand-in for a LAN server on another host: answers our page's origin only, with a preflight.
async function startEchoServer() {
  const origins = [];
  const server = createServer((req, res) => {
    origins.push(req.headers.origin ?? null);
    if (req.headers.origin === 'varqesh://localhost') {
      res.setHeader('Access-Control-Allow-Origin', 'varqesh://localhost');
      res.setHeader('Vary', 'Origin');
    }
    if (req.method === 'OPTIONS') {
      res.setHeader('Access-Control-Allow-Methods', 'GET, POST');
      res.setHeader('Access-Control-Allow-Headers', 'Content-Type, X-Session-Token');
      res.writeHead(204).end();
      return;
    }
    res.writeHead(200, { 'Content-Type': 'application/json' }).end(JSON.stringify({ pong: req.headers['x-session-token'] }));
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  return { url: `http://127.0.0.1:${server.address().port}`, origins, close: () => new Promise((r) => server.close(r)) };
}

// A request of the page that is answered only when the test opens the gate: a window that waits on it
// stays open exactly as long as the test needs it.
async function startGate() {
  const waiting = [];
  let opened = false;
  const answer = (res) => res.writeHead(200, { 'Access-Control-Allow-Origin': 'varqesh://localhost' }).end('open');
  const server = createServer((req, res) => (opened ? answer(res) : waiting.push(res)));
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  return {
    url: `http://127.0.0.1:${server.address().port}/gate`,
    open() {
      opened = true;
      waiting.splice(0).forEach(answer);
    },
    close() {
      server.closeAllConnections();
      return new Promise((r) => server.close(r));
    },
  };
}

test('first start: the page, a value and an error through the bridge, links, storage, close ends with 0', async () => {
  const home = tempDir('varqesh-window-');
  const echo = await startEchoServer();
  const opener = join(home, 'opened.txt');
  const file = join(home, 'bridge.bin');
  const body = `
    log('title', document.title);
    log('origin', location.origin);
    log('stored', localStorage.getItem('k'));
    localStorage.setItem('k', 'kept');
    try { await bridge.invoke('no_such_command', {}); } catch (e) { log('error', [typeof e, e]); }
    try { await bridge.invoke('plugin:shell|execute', {}); } catch (e) { log('error', [typeof e, e]); }
    await bridge.invoke('write_file_base64', { path: ${JSON.stringify(file)}, base64Data: 'aGk=' });
    log('value', await bridge.invoke('read_file_bytes', { path: ${JSON.stringify(file)} }));
    const lan = await fetch(${JSON.stringify(echo.url)} + '/ping', { method: 'POST',
      headers: { 'Content-Type': 'application/json', 'X-Session-Token': 'tok' }, body: '{}' });
    log('lan', await lan.json());
    const links = [['https://example.com/open', '_blank'], ['ftp://example.com/not', '_blank'],
                   ['https://example.com/same-window', ''], ['file:///etc/passwd', '_blank']];
    for (const [href, target] of links) {
      const a = document.createElement('a');
      a.href = href;
      if (target) a.target = target;
      document.body.appendChild(a);
      const keep = (e) => e.preventDefault();
      document.addEventListener('click', keep);
      a.click();
      document.removeEventListener('click', keep);
    }
    // The window handles bridge calls in the order they were posted: once a later call has answered,
    // the open request has been carried out, and so would a wrong one of the other links have been.
    await bridge.invoke('plugin:window|title');
    await closeWindow();`;
  try {
    const first = run(body, { dataHome: home, env: { VARQESH_TEST_OPENER: opener } });
    const r1 = await first.ended(TIMEOUT);
    assert.equal(r1.code, 0, first.stderr);
    assert.equal(plain(logged(first, 'title')[0]), plain('ورقش — مدیریت تنخواه‌گردان'));
    assert.deepEqual(logged(first, 'origin'), ['varqesh://localhost']);
    assert.deepEqual(logged(first, 'stored'), [null]);
    assert.deepEqual(logged(first, 'error'), [
      ['string', 'Command no_such_command not found'],
      ['string', 'Command plugin:shell|execute not allowed by ACL'],
    ]);
    assert.deepEqual(logged(first, 'value'), [[104, 105]]);
    // fetch from the page to http on another host works, after a preflight, with our origin.
    assert.deepEqual(logged(first, 'lan'), [{ pong: 'tok' }]);
    assert.ok(echo.origins.length >= 1 && echo.origins.every((o) => o === 'varqesh://localhost'), String(echo.origins));
    assert.deepEqual(readFileSync(opener, 'utf8').split('\n').filter(Boolean), ['https://example.com/open']);

    const db = join(home, 'com.varqesh.app', 'varqesh.db');
    assert.ok(existsSync(db), 'the book is created on first start');
    assert.ok(Number(sql(db, "SELECT count(*) FROM sqlite_master WHERE type = 'table'")) > 0, 'the book has its tables');
    assert.ok(Number(sql(db, 'SELECT count(*) FROM settings')) > 0, 'the book has its default settings');
    assert.ok(existsSync(join(home, 'com.varqesh.app', 'attachments')));

    // Local storage survives the restart.
    const second = run(`log('stored', localStorage.getItem('k')); await closeWindow();`, { dataHome: home });
    const r2 = await second.ended(TIMEOUT);
    assert.equal(r2.code, 0, second.stderr);
    assert.deepEqual(logged(second, 'stored'), ['kept']);
  } finally {
    await echo.close();
    rmSync(home, { recursive: true, force: true });
  }
});

test('an attachment opens with the system as its own file: the name escaped in the address GIO gets', async () => {
  const home = tempDir('varqesh-window-');
  const opener = join(home, 'opened.txt');
  const source = join(home, 'invoice #1.p&d%f');
  writeFileSync(source, 'x');
  const body = `
    const added = await bridge.invoke('add_attachment', { entityType: 'expense', entityId: 1, sourcePath: ${JSON.stringify(source)} });
    log('added', added);
    log('opened', await bridge.invoke('open_attachment', { id: added.id }));
    await closeWindow();`;
  try {
    const child = run(body, { dataHome: home, env: { VARQESH_TEST_OPENER: opener } });
    const r = await child.ended(TIMEOUT);
    assert.equal(r.code, 0, child.stderr);
    const [added] = logged(child, 'added');
    assert.match(added.stored_name, /^[0-9a-f-]{36}\.p&d%f$/);
    assert.deepEqual(logged(child, 'opened'), [null]);
    const folder = join(home, 'com.varqesh.app', 'attachments');
    // "%" is escaped in the address and "&" may stand as it is: either way the address names that one file.
    assert.deepEqual(readFileSync(opener, 'utf8').split('\n').filter(Boolean),
      [`file://${folder.split('/').map(encodeURIComponent).join('/')}/${added.stored_name.replace('%', '%25')}`]);
  } finally {
    rmSync(home, { recursive: true, force: true });
  }
});

test('a close request goes to the page listener, which may keep the window once', async () => {
  const body = `
    let requests = 0;
    await bridge.onCloseRequested((event) => {
      requests += 1;
      log('close-requested', requests);
      // The first request is kept; the window asks again as soon as the page has been told.
      if (requests === 1) {
        event.preventDefault();
        post({ close: true });
      }
    });
    post({ close: true });`;
  const child = run(body);
  try {
    const r = await child.ended(TIMEOUT);
    assert.equal(r.code, 0, child.stderr);
    assert.deepEqual(logged(child, 'close-requested'), [1, 2]);
  } finally {
    rmSync(child.dataHome, { recursive: true, force: true });
  }
});

// Commands still under way when the window goes (the sample data, a backup, the integrity check, lists): the program
// waits for them, drops their answers and ends with 0, with no fault report, start after start.
test('commands under way when the window closes: every start ends with 0 and no fault report', async () => {
  const home = tempDir('varqesh-window-');
  try {
    for (let start = 1; start <= 6; start += 1) {
      const body = `
        const calls = [bridge.invoke('create_sample_data', {}),
          bridge.invoke('backup_database', { targetPath: ${JSON.stringify(join(home, 'close.zip'))} })];
        for (let i = 0; i < 30; i += 1) {
          calls.push(bridge.invoke('get_database_health', {}), bridge.invoke('get_expense_categories', {}),
            bridge.invoke('get_expenses', {}));
        }
        calls.forEach((call) => call.catch(() => {}));
        await closeWindow();`;
      const child = run(body, { dataHome: home });
      const r = await child.ended(TIMEOUT);
      assert.equal(r.code, 0, `start ${start}: ${child.stderr}`);
      assert.doesNotMatch(child.stderr, /\[Crash\]/, `start ${start}`);
    }
  } finally {
    rmSync(home, { recursive: true, force: true });
  }
});

test('start-up failures end with 101 and a message on standard error', async () => {
  const home = tempDir('varqesh-window-');
  try {
    mkdirSync(join(home, 'com.varqesh.app'), { recursive: true });
    writeFileSync(join(home, 'blocker'), 'a file, not a folder');
    writeFileSync(join(home, 'com.varqesh.app', 'database_path.txt'), join(home, 'blocker', 'book.db'));
    const child = run(`post({ close: true });`, { dataHome: home });
    const r = await child.ended(TIMEOUT);
    assert.equal(r.code, 101);
    assert.match(child.stderr, /setup failed: .+/);
    assert.ok(!existsSync(join(home, 'attachments')));
  } finally {
    rmSync(home, { recursive: true, force: true });
  }
});

test('an older-named book is opened when varqesh.db is absent, and no empty varqesh.db is made', async () => {
  const home = tempDir('varqesh-window-');
  try {
    const folder = join(home, 'com.varqesh.app');
    mkdirSync(folder, { recursive: true });
    sql(join(folder, 'kavand.db'), 'CREATE TABLE marker (x); INSERT INTO marker VALUES (1);');
    const child = run(`await closeWindow();`, { dataHome: home });
    const r = await child.ended(TIMEOUT);
    assert.equal(r.code, 0, child.stderr);
    assert.ok(!existsSync(join(folder, 'varqesh.db')));
    assert.ok(Number(sql(join(folder, 'kavand.db'), "SELECT count(*) FROM sqlite_master WHERE type = 'table'")) > 1);
  } finally {
    rmSync(home, { recursive: true, force: true });
  }
});

test('a second start brings the first window forward and ends with 0', async () => {
  const home = tempDir('varqesh-window-');
  const gate = await startGate();
  // The first window stays until the test opens the gate.
  const first = run(`
    log('ready', true);
    await fetch(${JSON.stringify(gate.url)});
    await closeWindow();`, { dataHome: home });
  try {
    await first.waitFor((out) => out.includes('[Test] ["ready",true]'), TIMEOUT, 'the first window');
    const second = run(`log('second-page', true); await closeWindow();`, { dataHome: home });
    const r2 = await second.ended(TIMEOUT);
    assert.equal(r2.code, 0, second.stderr);
    assert.match(second.stdout, /already running/);
    assert.deepEqual(logged(second, 'second-page'), []);
    gate.open();
    const r1 = await first.ended(TIMEOUT);
    assert.equal(r1.code, 0, first.stderr);
    assert.deepEqual(logged(first, 'script-error'), []);
  } finally {
    first.kill();
    await gate.close();
    rmSync(home, { recursive: true, force: true });
  }
});

test('the window bridge refuses a message it cannot read whole, and answers the next one', async () => {
  // Straight to the message handler, as any script of the page could post: each answer is an envelope.
  const body = `
    const handler = window.webkit.messageHandlers.varqesh;
    const send = async (text) => JSON.parse(await handler.postMessage(text));
    const cases = [
      ['nul-after', '{"cmd":"get_financial_accounts","args":{}}\\u0000garbage'],
      ['nul-inside', '{"cmd":"get_financial\\u0000_accounts","args":{}}'],
      ['deep', '{"cmd":"get_financial_accounts","args":{"x":' + '['.repeat(70000) + ']'.repeat(70000) + '}}'],
      ['plain', '{"cmd":"get_financial_accounts","args":{}}'],
    ];
    for (const [key, text] of cases) {
      const envelope = await send(text);
      log(key, envelope.ok ? 'ok' : envelope.error);
    }
    await closeWindow();`;
  const child = run(body);
  try {
    const r = await child.ended(TIMEOUT);
    assert.equal(r.code, 0, child.stderr);
    assert.deepEqual(logged(child, 'script-error'), []);
    assert.deepEqual(logged(child, 'nul-after'), ['invalid message']);
    assert.deepEqual(logged(child, 'nul-inside'), ['invalid message']);
    assert.deepEqual(logged(child, 'deep'), ['invalid message: nested deeper than 128 levels']);
    assert.deepEqual(logged(child, 'plain'), ['ok']);
  } finally {
    rmSync(child.dataHome, { recursive: true, force: true });
  }
});

test('answers short and long reach the page whole; a long one is read once, by its own id', async () => {
  const body = `
    const piece = 'هزینهٔ «تنخواه»\\u200cها "quoted" \\\\ back\\tslash\\n\\u0001 😀 ';
    const cases = [['short', 1], ['long', 40000]];
    for (const [key, count] of cases) {
      const value = piece.repeat(count);
      await bridge.invoke('set_setting', { key: 'text_' + key, value });
      log(key, (await bridge.invoke('get_setting', { key: 'text_' + key })) === value);
    }
    // Straight to the message handler: the long answer names where it is kept.
    const handler = window.webkit.messageHandlers.varqesh;
    const message = JSON.stringify({ cmd: 'get_setting', args: { key: 'text_long' } });
    const held = JSON.parse(await handler.postMessage(message)).held;
    const read = async (id) => {
      try {
        const r = await fetch('varqesh://localhost/__reply/' + id);
        return r.ok ? (await r.json()).value.length : r.status;
      } catch (e) {
        return 'refused';
      }
    };
    log('reads', [typeof held, held.length, (await read(held)) === piece.length * 40000, await read(held), await read('0'.repeat(32)), await read('../index.html')]);
    await closeWindow();`;
  const child = run(body);
  try {
    const r = await child.ended(TIMEOUT);
    assert.equal(r.code, 0, child.stderr);
    assert.deepEqual(logged(child, 'script-error'), []);
    assert.deepEqual([logged(child, 'short'), logged(child, 'long')], [[true], [true]]);
    assert.deepEqual(logged(child, 'reads'), [['string', 32, true, 'refused', 'refused', 'refused']]);
  } finally {
    rmSync(child.dataHome, { recursive: true, force: true });
  }
});
