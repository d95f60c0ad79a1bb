// The page in Chromium through the page host, on an empty book and on the book at scale: the start
// to the first rows of the expense table drawn, keys typed into the cashflow search on the book,
// from each key to the box showing it and from the last key to the filtered rows drawn, and keys
// typed into the amount of a new expense, the page's work for each. Uses the
// browser tests' harness (Debian's chromium, the page host on 127.0.0.1); every process it starts is
// stopped before it ends.
//
//   node bench/browser.mjs --book FILE --empty FILE --page-host EXE --work DIR [--rounds N]
import { copyFileSync, mkdirSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { launchBrowser, startPageHost } from '../tests/e2e/harness.mjs';

const args = Object.fromEntries(
  process.argv.slice(2).reduce((pairs, a, i, all) => (a.startsWith('--') ? [...pairs, [a.slice(2), all[i + 1]]] : pairs), []),
);
for (const key of ['book', 'empty', 'page-host', 'work']) {
  if (!args[key]) throw new Error(`usage: node bench/browser.mjs --book FILE --empty FILE --page-host EXE --work DIR [--rounds N]`);
}
process.env.VARQESH_PAGE_HOST = args['page-host'];
const rounds = Math.max(3, Number(args.rounds ?? 5) || 5);
const SEARCH_BOX = 'جستجو شماره، دسته، طرف حساب...';
// The screen's pause between the last key and the filter (CashflowScreen.tsx, SEARCH_PAUSE_MS).
const SEARCH_PAUSE_MS = 200;

const median = (v) => {
  const s = [...v].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
const line = (name, value, unit) => console.log(`${`${name}:`.padEnd(44)} ${value.toFixed(2).padStart(12)} ${unit}`);

// A data folder holding a fresh copy of the book.
function homeWith(book, name) {
  const home = join(args.work, name);
  rmSync(home, { recursive: true, force: true });
  mkdirSync(join(home, 'com.varqesh.app'), { recursive: true });
  copyFileSync(book, join(home, 'com.varqesh.app', 'varqesh.db'));
  return home;
}

// The rows of the expense table (or its empty text) drawn after the lists came: milliseconds since
// the page's navigation began.
async function rowsDrawn(page) {
  await page.waitForFunction(
    () =>
      performance.getEntriesByName('varqesh:cashflow-lists-loaded').length > 0 &&
      document.querySelector('.ant-table-tbody tr.ant-table-row, .ant-table-tbody .ant-table-placeholder') &&
      !document.querySelector('.ant-table-wrapper .ant-spin-spinning'),
    null,
    { timeout: 180000, polling: 5 },
  );
  return page.evaluate(() => new Promise((r) => requestAnimationFrame(() => setTimeout(() => r(performance.now()), 0))));
}

async function open(book, name) {
  const host = await startPageHost({ env: { XDG_DATA_HOME: homeWith(book, name) } });
  const browser = await launchBrowser();
  await browser.page.setViewportSize({ width: 1600, height: 1000 });
  await browser.page.goto(host.url + '/');
  const drawn = await rowsDrawn(browser.page);
  return { host, browser, page: browser.page, drawn, stop: async () => { await browser.stop(); await host.stop(); } };
}

// Listens in the page for what a typed key leads to: each key's echo in the box (the frame after
// the input), each change of the expense tab (its count and rows) and the tasks of 50 ms or more.
async function watchTyping(page) {
  await page.evaluate((placeholder) => {
    const box = document.querySelector(`input[placeholder="${placeholder}"]`);
    const bench = (window.__bench = { keys: [], draws: [], long: [] });
    const afterPaint = (f) => requestAnimationFrame(() => setTimeout(f, 0));
    box.addEventListener('beforeinput', (e) => {
      const at = e.timeStamp;
      afterPaint(() => bench.keys.push({ at, echoed: performance.now() }));
    }, true);
    new MutationObserver(() => {
      const changed = performance.now();
      // A spinner put over the rows while the book is asked is no answer yet.
      const spinning = !!document.querySelector('.cashflow-tabs .ant-spin-spinning');
      afterPaint(() => bench.draws.push({ changed, drawn: performance.now(), spinning }));
    }).observe(document.querySelector('.cashflow-tabs'), { subtree: true, childList: true, characterData: true });
    new PerformanceObserver((list) => {
      for (const e of list.getEntries()) bench.long.push({ start: e.startTime, duration: e.duration });
    }).observe({ type: 'longtask' });
  }, SEARCH_BOX);
}

async function typeAndWait(page, text) {
  await page.evaluate(() => {
    window.__bench.keys.length = 0;
    window.__bench.draws.length = 0;
    window.__bench.long.length = 0;
  });
  const box = page.getByPlaceholder(SEARCH_BOX);
  await box.focus();
  await page.keyboard.type(text, { delay: 60 });
  // The filtered rows: the first change of the table after the last key with no spinner over it (the
  // screen asks the book once typing pauses).
  return page.waitForFunction((n) => {
    const b = window.__bench;
    if (b.keys.length < n) return null;
    const last = Math.max(...b.keys.map((k) => k.at));
    const draw = b.draws.find((d) => d.changed > last && !d.spinning);
    return draw ? { keys: b.keys, last, drawn: draw.drawn, long: b.long } : null;
  }, text.length, { timeout: 60000, polling: 10 }).then((h) => h.jsonValue());
}

async function clearBox(page) {
  await page.getByPlaceholder(SEARCH_BOX).fill('');
  await page.waitForFunction(() => document.querySelectorAll('.ant-table-tbody tr.ant-table-row').length >= 20, null,
    { timeout: 60000 });
}

console.log('== the page in Chromium: start to rows drawn, and the cashflow search ==');
const small = [];
const big = [];
for (let r = 0; r <= rounds; r += 1) {
  for (const [book, into, name] of [[args.empty, small, 'browser-empty'], [args.book, big, 'browser-book']]) {
    const session = await open(book, name);
    if (r > 0) into.push(session.drawn);  // the first round warms the system's caches
    await session.stop();
  }
}
line('empty book: navigation to rows drawn (median)', median(small), 'ms');
line('100k book: navigation to rows drawn (median)', median(big), 'ms');
line('ratio 100k : empty', median(big) / median(small), 'x');

const session = await open(args.book, 'browser-search');
try {
  await watchTyping(session.page);
  const echoes = [];
  const typedToDrawn = [];
  const afterPause = [];
  const longest = [];
  // Texts that narrow the list to some rows: a description, a supplier, a number, a category.
  for (const text of ['تاکسی', 'فروشگاه', 'EXP-0999', 'زیرگروه 3', 'قبض آب'].slice(0, Math.max(3, rounds))) {
    const h = await typeAndWait(session.page, text);
    for (const k of h.keys) echoes.push(k.echoed - k.at);
    typedToDrawn.push(h.drawn - h.last);
    afterPause.push(h.drawn - h.last - SEARCH_PAUSE_MS);
    longest.push(Math.max(0, ...h.long.map((t) => t.duration)));
    await clearBox(session.page);
  }
  line('key to the box showing it (median)', median(echoes), 'ms');
  line('key to the box showing it (worst)', Math.max(...echoes), 'ms');
  line('last key to filtered rows drawn (median)', median(typedToDrawn), 'ms');
  line(`  of which the pause of ${SEARCH_PAUSE_MS} ms`, SEARCH_PAUSE_MS, 'ms');
  line('  read and draw after the pause (median)', median(afterPause), 'ms');
  line('  longest task of a search (median, 0 = none >= 50 ms)', median(longest), 'ms');
} finally {
  await session.stop();
}

// The new expense form on the empty book: ten keys typed into its amount, and the time the page's
// main thread spent in tasks for them (the browser's own count, TaskDuration), a key's share of it.
// The form is closed without saving between rounds.
const formSession = await open(args.empty, 'browser-form');
try {
  const { page } = formSession;
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Performance.enable');
  const taskMs = async () => (await cdp.send('Performance.getMetrics')).metrics.find((m) => m.name === 'TaskDuration').value * 1000;
  const pause = (ms) => new Promise((r) => setTimeout(r, ms));
  const dialogForm = page.locator('.ant-modal-wrap:visible .ant-modal form');
  const perKey = [];
  for (let r = 0; r <= rounds; r += 1) {
    await page.getByRole('button', { name: 'هزینه جدید' }).click();
    await dialogForm.waitFor();
    // The proposed number marks the end of the form's own filling-in.
    await page.waitForFunction(() => /^EXP-/.test(document.querySelector('#number')?.value ?? ''));
    await pause(500);
    await page.locator('.ant-modal-wrap:visible .ant-form-item').filter({ hasText: 'مبلغ' }).locator('input').first().click();
    await pause(300);
    const before = await taskMs();
    await page.keyboard.type('1234567890', { delay: 60 });
    await pause(300);
    if (r > 0) perKey.push(((await taskMs()) - before) / 10);  // the first round warms the page's code
    // Escape on a form typed in asks whether to leave it without saving.
    await page.keyboard.press('Escape');
    await page.locator('.ant-modal-confirm').getByRole('button', { name: 'بستن بدون ذخیره' }).click();
    await dialogForm.waitFor({ state: 'detached' });
    await pause(300);
  }
  line('expense form: a key in the amount, page tasks (median)', median(perKey), 'ms');
} finally {
  await formSession.stop();
}
