// The contact screens in Chromium through the page host, on a small book (the sample data) and on a
// big one (the sample data and 2,000 contacts with phones, cities and tags, every tenth with a
// debt or a payment), in turns: the contacts screen's start to its rows drawn, nine letters typed
// into its search (the last key to the found rows drawn, and each key to the box showing it), the
// page size changed to 100 (to the rows drawn), and the CRM screen's start to its contact list
// drawn. A third book, the sample data and 120 contacts made the same way, draws as many rows on a
// page of 100 as the big one and finds fewer on the search: beside the big book it shows what the
// number of contacts costs apart from the number of rows drawn (extra lines, no target). The books
// are made here through the commands the page sends, in data folders under the
// work folder. Uses the browser tests' harness (Debian's chromium, the page host on 127.0.0.1);
// every process it starts is stopped before it ends.
//
//   node bench/contacts.mjs --page-host EXE --work DIR [--rounds N] [--contacts N]
import { copyFileSync, existsSync, mkdirSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { launchBrowser, startPageHost } from '../tests/e2e/harness.mjs';

const args = Object.fromEntries(
  process.argv.slice(2).reduce((pairs, a, i, all) => (a.startsWith('--') ? [...pairs, [a.slice(2), all[i + 1]]] : pairs), []),
);
for (const key of ['page-host', 'work']) {
  if (!args[key]) throw new Error('usage: node bench/contacts.mjs --page-host EXE --work DIR [--rounds N] [--contacts N]');
}
process.env.VARQESH_PAGE_HOST = args['page-host'];
const rounds = Math.max(3, Number(args.rounds ?? 5) || 5);
const CONTACTS = Math.max(1, Number(args.contacts ?? 2000) || 2000);
// Nine letters (with the blank) that a page of the big book's names hold.
const TYPED = 'علی محمدی';

const FIRST = ['علی', 'محمد', 'رضا', 'حسن', 'مریم', 'زهرا', 'فاطمه', 'سارا', 'مهدی', 'حسین'];
const LAST = ['محمدی', 'احمدی', 'رضایی', 'کریمی', 'حسینی', 'موسوی', 'جعفری', 'کاظمی', 'یزدی', 'صادقی', 'رحیمی', 'نوری'];
const CITIES = ['تهران', 'کرج', 'اصفهان', 'شیراز', 'تبریز', 'مشهد'];
const TAGS = ['مشتری ویژه', 'عمده‌فروش', 'خرده‌فروش', 'تأمین‌کننده', 'همکار', 'بدحساب'];

const median = (v) => {
  const s = [...v].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
const line = (name, value, unit) => console.log(`${`${name}:`.padEnd(52)} ${value.toFixed(2).padStart(12)} ${unit}`);

// Makes a book through the page host's commands and gives its file.
async function makeBook(name, contacts) {
  const home = join(args.work, `make-${name}`);
  rmSync(home, { recursive: true, force: true });
  mkdirSync(home, { recursive: true });
  const host = await startPageHost({ env: { XDG_DATA_HOME: home } });
  try {
    await host.ipc('create_sample_data');
    const tagIds = [];
    const known = await host.ipc('get_tags');
    if (contacts > 0) {
      for (const t of TAGS) tagIds.push(known.find((k) => k.name === t)?.id ?? (await host.ipc('add_tag', { name: t })));
    }
    for (let i = 0; i < contacts; i += 1) {
      const id = await host.ipc('add_contact', {
        contact: {
          name: `${FIRST[i % FIRST.length]} ${LAST[Math.floor(i / FIRST.length) % LAST.length]} ${i + 1}`,
          city: CITIES[i % CITIES.length],
          phones: [`0912${String(1000000 + i).padStart(7, '0')}`],
        },
      });
      await host.ipc('set_contact_tags', { payload: { contact_id: id, tag_ids: [tagIds[i % TAGS.length], tagIds[(i + 2) % TAGS.length]] } });
      if (i % 10 === 0) {
        await host.ipc('create_manual_debt_command', { debt: { contact_id: id, amount: 100000 + i * 1000, issue_date: '2024-03-01' } });
      } else if (i % 10 === 5) {
        await host.ipc('apply_contact_payment_out_command', {
          contactId: id, payment: { payment_date: '2024-03-10', payment_amount: 50000 + i, payment_method: 'cash' },
        });
      }
    }
  } finally {
    await host.stop();
  }
  const book = join(args.work, `${name}.db`);
  copyBook(join(home, 'com.varqesh.app', 'varqesh.db'), book);
  rmSync(home, { recursive: true, force: true });
  return book;
}

// A book's file with its write-ahead log, when one is left.
function copyBook(from, to) {
  copyFileSync(from, to);
  rmSync(`${to}-wal`, { force: true });
  if (existsSync(`${from}-wal`)) copyFileSync(`${from}-wal`, `${to}-wal`);
}

function homeWith(book, name) {
  const home = join(args.work, name);
  rmSync(home, { recursive: true, force: true });
  mkdirSync(join(home, 'com.varqesh.app'), { recursive: true });
  copyBook(book, join(home, 'com.varqesh.app', 'varqesh.db'));
  return home;
}

// The moment, after the next paint, that `ready()` holds in the page: milliseconds since the
// navigation began.
async function drawnWhen(page, ready, arg) {
  await page.waitForFunction(ready, arg, { timeout: 180000, polling: 5 });
  return page.evaluate(() => new Promise((r) => requestAnimationFrame(() => setTimeout(() => r(performance.now()), 0))));
}

const CONTACT_ROWS = '[data-screen="contacts"] tbody tr.ant-table-row';
const contactsDrawn = (rows) => {
  const shown = document.querySelectorAll(rows);
  return shown.length > 0 && !document.querySelector('[data-screen="contacts"] .ant-spin-spinning') &&
    /[۱-۹]/.test(document.querySelector('[data-contact-count]')?.textContent ?? '');
};

async function open(book, name, path) {
  const host = await startPageHost({ env: { XDG_DATA_HOME: homeWith(book, name) } });
  const browser = await launchBrowser();
  await browser.page.setViewportSize({ width: 1400, height: 900 });
  await browser.page.goto(host.url + path);
  return { host, browser, page: browser.page, stop: async () => { await browser.stop(); await host.stop(); } };
}

// Each typed key's echo in the box, and every change of the contact table with its time after the
// next paint.
async function watchTable(page) {
  await page.evaluate(() => {
    const box = document.querySelector('[data-contact-search] input, input[data-contact-search]');
    const bench = (window.__bench = { keys: [], draws: [] });
    const afterPaint = (f) => requestAnimationFrame(() => setTimeout(f, 0));
    box.addEventListener('beforeinput', (e) => {
      const at = e.timeStamp;
      afterPaint(() => bench.keys.push({ at, echoed: performance.now() }));
    }, true);
    new MutationObserver(() => {
      const changed = performance.now();
      afterPaint(() => bench.draws.push({ changed, drawn: performance.now() }));
    }).observe(document.querySelector('[data-screen="contacts"] .ant-table-wrapper'), { subtree: true, childList: true, characterData: true, attributes: true });
  });
}

// Types the text key by key (60 ms apart) and gives each key's echo and the time from the last key
// to the table drawn as it stays: every shown name holds the text and no spinner turns.
async function typeIntoSearch(page, text) {
  await page.evaluate(() => {
    window.__bench.keys.length = 0;
    window.__bench.draws.length = 0;
  });
  const box = page.locator('[data-contact-search] input, input[data-contact-search]').first();
  await box.focus();
  await page.keyboard.type(text, { delay: 60 });
  await page.waitForFunction(({ rows, text }) => {
    const names = [...document.querySelectorAll(rows)].map((r) => r.textContent);
    return window.__bench.keys.length >= text.length && names.length > 0 && names.every((n) => n.includes(text)) &&
      !document.querySelector('[data-screen="contacts"] .ant-spin-spinning');
  }, { rows: CONTACT_ROWS, text }, { timeout: 60000, polling: 10 });
  // Let the last draws land, then take the last change of the table.
  await page.evaluate(() => new Promise((r) => setTimeout(r, 400)));
  return page.evaluate(() => {
    const b = window.__bench;
    const lastKey = b.keys.reduce((a, k) => (k.at > a.at ? k : a));
    // A screen that filters as the key is handled has drawn by the key's echo; one that asks the
    // book draws later. A last key that changes nothing shown is done at its echo.
    const drawn = Math.max(lastKey.echoed, ...b.draws.filter((d) => d.changed > lastKey.at).map((d) => d.drawn));
    return { echoes: b.keys.map((k) => k.echoed - k.at), toDrawn: drawn - lastKey.at };
  });
}

// Chooses 100 rows a page and gives the time from the choice to the rows drawn.
async function pageOf100(page, expectRows) {
  await page.locator('[data-screen="contacts"] .ant-pagination-options .ant-select-selector').click();
  const option = page.locator('.ant-select-dropdown:not(.ant-select-dropdown-hidden) .ant-select-item-option').filter({ hasText: /^(100|۱۰۰)\s/ });
  await option.waitFor();
  const started = await page.evaluate(() => performance.now());
  await option.click();
  const drawn = await drawnWhen(page, ({ rows, n }) => document.querySelectorAll(rows).length >= n &&
    !document.querySelector('[data-screen="contacts"] .ant-spin-spinning'), { rows: CONTACT_ROWS, n: expectRows });
  return drawn - started;
}

console.log(`== the contact screens in Chromium: the sample data, and it with ${CONTACTS} contacts ==`);
mkdirSync(args.work, { recursive: true });
const HUNDRED = 120;
const books = {
  small: await makeBook('contacts-small', 0), hundred: await makeBook('contacts-hundred', HUNDRED), big: await makeBook('contacts-big', CONTACTS),
};
const noFigures = () => ({ start: [], search: [], echo: [], page: [], crm: [] });
const figures = { small: noFigures(), hundred: noFigures(), big: noFigures() };
for (let r = 0; r <= rounds; r += 1) {
  for (const which of ['small', 'hundred', 'big']) {
    const f = figures[which];
    const keep = r > 0;  // the first round warms the system's caches
    let session = await open(books[which], `run-${which}`, '/contacts');
    try {
      const start = await drawnWhen(session.page, contactsDrawn, CONTACT_ROWS);
      await watchTable(session.page);
      const typed = await typeIntoSearch(session.page, which === 'small' ? 'علی رضایی' : TYPED);
      await session.page.locator('[data-contact-search] input, input[data-contact-search]').first().fill('');
      await drawnWhen(session.page, contactsDrawn, CONTACT_ROWS);
      const hundred = await pageOf100(session.page, which === 'small' ? 3 : 100);
      if (keep) {
        f.start.push(start);
        f.search.push(typed.toDrawn);
        f.echo.push(...typed.echoes);
        f.page.push(hundred);
      }
    } finally {
      await session.stop();
    }
    if (which === 'hundred') continue;
    session = await open(books[which], `run-${which}`, '/crm');
    try {
      const crm = await drawnWhen(session.page, () => document.querySelectorAll('[data-contact-entry]').length > 0);
      if (keep) f.crm.push(crm);
    } finally {
      await session.stop();
    }
  }
}
const rows = [
  ['contacts screen: navigation to rows drawn', 'start'],
  ['contacts search: last of 9 keys to rows drawn', 'search'],
  ['contacts search: key to the box showing it', 'echo'],
  ['contacts: page size 100 to rows drawn', 'page'],
  ['CRM screen: navigation to its contact list drawn', 'crm'],
];
for (const [name, key] of rows) {
  const small = median(figures.small[key]);
  const big = median(figures.big[key]);
  line(`${name} (small, median)`, small, 'ms');
  line(`${name} (big, median)`, big, 'ms');
  line('  ratio big : small (target <= 1.3)', big / small, 'x');
}
line('contacts search: key to the box showing it (big, worst)', Math.max(...figures.big.echo), 'ms');
console.log(`-- beside the sample data with ${HUNDRED} contacts (as many rows on a page of 100; no target) --`);
for (const [name, key] of rows.slice(0, 4)) {
  const hundred = median(figures.hundred[key]);
  line(`${name} (${HUNDRED} contacts, median)`, hundred, 'ms');
  line(`  ratio big : ${HUNDRED} contacts`, median(figures.big[key]) / hundred, 'x');
}
rmSync(join(args.work, 'run-small'), { recursive: true, force: true });
rmSync(join(args.work, 'run-hundred'), { recursive: true, force: true });
rmSync(join(args.work, 'run-big'), { recursive: true, force: true });
