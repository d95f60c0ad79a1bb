// Shared helpers for the end-to-end tests: the page host on a free 127.0.0.1 port with a private data
// folder, Debian's chromium through playwright-core with a new empty profile, the two together as a
// browser test starts them, the one bounded wait, commands sent to the page host as the page sends
// them, workbooks read back, screenshots under tests/e2e/artifacts/, and the real window under Xvfb.
// Everything started here is stopped by the returned stop() functions (and by the process group kill
// on time-out).
import { spawn } from 'node:child_process';
import { mkdtempSync, mkdirSync, rmSync, existsSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const here = dirname(fileURLToPath(import.meta.url));
const top = resolve(here, '..', '..');

export const artifactsDir = join(here, 'artifacts');

// The page host's HTTP library compresses every text answer for a client that accepts it, with
// brotli at its slowest setting, again at every request, which doubles a load of the page (measured
// in bench/README.md). Nothing is gained by compressing on loopback, and the desktop window serves
// its page uncompressed too, so the browser and the tests ask for answers as they are.
const UNCOMPRESSED = { 'Accept-Encoding': 'identity' };

export const CHROMIUM_FLAGS = [
  '--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
];

// Texts compared without the zero-width non-joiner, which copies of Persian texts may have lost.
export const plain = (text) => String(text).replaceAll('\u200c', '');

export function binary(name, envName) {
  const fromEnv = process.env[envName];
  if (fromEnv) return fromEnv;
  for (const dir of ['build', 'build-desktop']) {
    const p = join(top, dir, name);
    if (existsSync(p)) return p;
  }
  throw new Error(`${name} not found: set ${envName}`);
}

export function tempDir(prefix) {
  return mkdtempSync(join(tmpdir(), prefix));
}

// Reads `read()` until `accept(value)` holds and gives that value. Fails after `timeout` ms with what
// it waited for and the last value read. For state outside the page (the page host's record, the
// book); inside the page, wait with playwright for the element instead.
export async function waitUntil(read, accept, what, { timeout = 10000, interval = 50 } = {}) {
  const deadline = Date.now() + timeout;
  for (;;) {
    const value = await read();
    if (accept(value)) return value;
    if (Date.now() >= deadline) {
      throw new Error(`timed out after ${timeout} ms waiting for ${what}; last read: ${JSON.stringify(value)}`);
    }
    await new Promise((r) => setTimeout(r, interval));
  }
}

// A workbook the program wrote, read back with the page's own spreadsheet library.
export async function readWorkbook(path) {
  const ExcelJS = createRequire(join(top, 'ui', 'package.json'))('exceljs');
  const workbook = new ExcelJS.Workbook();
  await workbook.xlsx.readFile(path);
  return workbook;
}

// Collects a child's output and waits for lines or its end, each wait bounded.
class Child {
  constructor(proc) {
    this.proc = proc;
    this.stdout = '';
    this.stderr = '';
    this.closed = false;
    this.exit = new Promise((res) => proc.on('exit', (code, signal) => res({ code, signal })));
    proc.stdout.on('data', (d) => { this.stdout += d; });
    proc.stderr.on('data', (d) => { this.stderr += d; });
    // 'close' comes once the output is read to its end, after 'exit'.
    proc.on('close', () => { this.closed = true; });
  }

  // Gives what `predicate(stdout)` finds, checked on every piece of output. Fails when the child has
  // ended without it, or after timeoutMs, with both outputs in the message.
  waitFor(predicate, timeoutMs, what) {
    return new Promise((resolve, reject) => {
      let timer;
      const finish = () => {
        clearTimeout(timer);
        this.proc.stdout.off('data', check);
        this.proc.off('close', check);
      };
      const fail = (why) => {
        finish();
        reject(new Error(`${why} waiting for ${what}\nstdout:\n${this.stdout}\nstderr:\n${this.stderr}`));
      };
      // Runs after the constructor's own listener has added the new output to this.stdout.
      const check = () => {
        const found = predicate(this.stdout);
        if (found) {
          finish();
          resolve(found);
        } else if (this.closed) {
          fail('the process ended');
        }
      };
      this.proc.stdout.on('data', check);
      this.proc.on('close', check);
      timer = setTimeout(() => fail(`timed out after ${timeoutMs} ms`), timeoutMs);
      check();
    });
  }

  // Waits for the end; after timeoutMs the whole process group is killed and the result says so.
  async ended(timeoutMs) {
    let timer;
    const timeout = new Promise((res) => { timer = setTimeout(() => res(null), timeoutMs); });
    const result = await Promise.race([this.exit, timeout]);
    clearTimeout(timer);
    if (result) return result;
    this.kill();
    await this.exit;
    return { code: null, signal: 'timeout' };
  }

  kill() {
    if (this.proc.exitCode !== null || this.proc.signalCode !== null) return;
    try { process.kill(-this.proc.pid, 'SIGKILL'); } catch { /* already gone */ }
  }
}

// Every child reads its commands' input records strictly: a key no field table reads fails the
// command (VARQESH_STRICT_INPUTS, src/records/reader.h), so a page that sends a stale key is caught.
function startChild(command, args, env) {
  const proc = spawn(command, args,
    { env: { ...env, VARQESH_STRICT_INPUTS: '1' }, detached: true, stdio: ['ignore', 'pipe', 'pipe'] });
  return new Child(proc);
}

// Starts varqesh-page-host on a free port of 127.0.0.1 with its own XDG_DATA_HOME; `args` are
// further arguments of the host.
export async function startPageHost({ env = {}, args = [] } = {}) {
  const dataHome = tempDir('varqesh-e2e-home-');
  const child = startChild(binary('varqesh-page-host', 'VARQESH_PAGE_HOST'), ['--port', '0', ...args],
    { ...process.env, XDG_DATA_HOME: dataHome, ...env });
  const url = await child.waitFor((out) => out.match(/listening on (http:\/\/127\.0\.0\.1:\d+)/)?.[1], 30000,
    'the page host to listen');
  const post = async (path, body) => {
    const r = await fetch(url + path, { method: 'POST', headers: { 'Content-Type': 'application/json', ...UNCOMPRESSED },
      body: JSON.stringify(body), signal: AbortSignal.timeout(10000) });
    if (!r.ok) throw new Error(`${path}: HTTP ${r.status}`);
    return r.json();
  };
  return {
    url,
    dataHome,
    child,
    // Answers of the page's confirm/ask boxes, in order.
    queueDialogAnswers: (answers) => post('/__test/dialog-answers', answers),
    // Answers of the commands' file dialogs: {path}, null (cancelled) or {failed: true}.
    queueFileDialogAnswers: (answers) => post('/__test/file-dialog-answers', answers),
    // What the page asked of the shell: opened addresses, dialog messages, window destroys, zoom.
    record: async () => (await fetch(url + '/__test/record', { headers: UNCOMPRESSED, signal: AbortSignal.timeout(10000) })).json(),
    // A command sent as the page's bridge sends it: its value, or an Error with the command's text.
    async ipc(cmd, args) {
      const reply = await post('/ipc', { cmd: String(cmd), args: args == null ? {} : args });
      if (reply.ok !== true) throw new Error(`${cmd}: ${reply.error}`);
      return reply.value === undefined ? null : reply.value;
    },
    async stop() {
      if (child.proc.exitCode === null && child.proc.signalCode === null) {
        child.proc.kill('SIGTERM');
        const r = await child.ended(10000);
        if (r.signal === 'timeout') child.kill();
      }
      rmSync(dataHome, { recursive: true, force: true });
    },
  };
}

// Opens Debian's chromium with a new empty profile; gives {context, page, stop}.
export async function launchBrowser() {
  const profile = tempDir('varqesh-e2e-profile-');
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: process.env.VARQESH_CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args: CHROMIUM_FLAGS.filter((f) => f !== '--headless'),
    extraHTTPHeaders: UNCOMPRESSED,
    timeout: 60000,
  });
  // Every message the page shows (a saved record, a refused command) is logged as it appears.
  await context.addInitScript(() => {
    const seen = new WeakSet();
    new MutationObserver(() => {
      for (const el of document.querySelectorAll('.ant-message-notice, .ant-notification-notice')) {
        if (seen.has(el) || !el.textContent) continue;
        seen.add(el);
        console.info(`[notice] ${el.textContent}`);
      }
    }).observe(document, { childList: true, subtree: true, characterData: true });
  });
  const page = context.pages()[0] || (await context.newPage());
  page.setDefaultTimeout(20000);
  // A whole page with its style sheet, fonts and first script, loaded while a dozen other browsers
  // and back ends run beside it: a navigation gets more time than one action.
  page.setDefaultNavigationTimeout(45000);
  // What the page said went wrong, and the messages it showed, are printed as they happen, so a
  // failed test's output shows them.
  page.on('pageerror', (error) => process.stderr.write(`[page] uncaught: ${error.stack || error}\n`));
  page.on('console', (m) => {
    if (m.type() === 'error' || m.text().startsWith('[notice] ')) process.stderr.write(`[page] ${m.type()}: ${m.text()}\n`);
  });
  page.on('crash', () => process.stderr.write('[page] the page crashed\n'));
  return {
    context,
    page,
    async stop() {
      await context.close().catch(() => {});
      rmSync(profile, { recursive: true, force: true });
    },
  };
}

// The page host and a browser on its page, as a browser test starts: `viewport` sets the page's size,
// `prepare({host, browser})` runs before the page is opened (the book's contents, routes), `path` is the
// address opened. Gives {host, browser, page, stop}.
export async function openPage({ viewport, prepare, path = '/' } = {}) {
  const host = await startPageHost();
  let browser;
  const stop = async () => {
    await browser?.stop();
    await host.stop();
  };
  try {
    browser = await launchBrowser();
    if (viewport) await browser.page.setViewportSize(viewport);
    if (prepare) await prepare({ host, browser });
    await browser.page.goto(host.url + path);
  } catch (e) {
    await stop();
    throw e;
  }
  return { host, browser, page: browser.page, stop };
}

export async function screenshot(page, name) {
  mkdirSync(artifactsDir, { recursive: true });
  const path = join(artifactsDir, `${name}.png`);
  await page.screenshot({ path, fullPage: false });
  return path;
}

// Runs the real window under Xvfb with its own XDG_DATA_HOME (given or new) and the given
// environment; gives the child (stdout/stderr/ended()).
export function startWindow({ dataHome, env = {} } = {}) {
  const home = dataHome || tempDir('varqesh-e2e-window-');
  const child = startChild('xvfb-run', ['-a', '-s', '-screen 0 1600x1000x24', binary('varqesh', 'VARQESH_BIN')],
    { ...process.env, XDG_DATA_HOME: home, ...env });
  child.dataHome = home;
  return child;
}
