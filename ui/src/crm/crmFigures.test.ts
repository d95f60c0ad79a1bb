import {
  arrowMovesSelection, debtAndCredit, movedSelection, reminderWarning, shownContacts, splitReminders, taskCounts,
  todayText, type ContactBalances, type ContactFilter,
} from './crmFigures';
import type { CrmInteraction, CrmTask } from '../contract/commands';
import { entriesInView, scrollToShow } from './CrmSidebar';
import type { ContactRow } from '../contacts/contactsStore';
import { plain } from '../test/text';

const TODAY = '2025-03-10';

const reminder = (id: number, date: string | null, extra: Partial<CrmInteraction> = {}): CrmInteraction => ({
  id, contact_id: 1, contact_name: 'علی', interaction_type: 'call', title: null, body: null, next_contact_date: date,
  reminder_enabled: true, created_at: '2025-01-01 10:00:00', created_by: null, ...extra,
});

const task = (status: string, due: string | null): CrmTask => ({
  id: 1, contact_id: null, contact_name: null, title: 't', description: null, due_date: due, status,
  created_at: '', created_by: null,
});

test('today is the local day of the clock in the stored form', () => {
  expect(todayText(new Date(2025, 2, 9, 23, 59))).toBe('2025-03-09');
  expect(todayText(new Date(2025, 0, 1, 0, 0))).toBe('2025-01-01');
});

test.each([
  ['yesterday', '2025-03-09', 'due'],
  ['long ago', '2020-01-01', 'due'],
  ['today', '2025-03-10', 'due'],
  ['tomorrow', '2025-03-11', 'upcoming'],
  ['next year', '2026-01-01', 'upcoming'],
  ['a day with a time after it', '2025-03-10 09:00', 'upcoming'],
  ['no date', null, 'neither'],
  ['an empty date', '', 'neither'],
])('a reminder dated %s is %s', (_what, date, expected) => {
  const { due, upcoming } = splitReminders([reminder(1, date)], TODAY);
  expect(due.length ? 'due' : upcoming.length ? 'upcoming' : 'neither').toBe(expected);
});

test('the split keeps the order of the list', () => {
  const { due, upcoming } = splitReminders(
    [reminder(1, '2025-01-01'), reminder(2, '2025-03-10'), reminder(3, '2025-04-01'), reminder(4, '2025-05-01')], TODAY);
  expect([due.map((r) => r.id), upcoming.map((r) => r.id)]).toEqual([[1, 2], [3, 4]]);
});

test('open and overdue tasks: a pending task past its day counts as overdue before the book marks it', () => {
  const tasks = [
    task('pending', '2025-03-09'), // overdue by its date
    task('pending', '2025-03-10'),
    task('pending', null),
    task('pending', ''),
    task('overdue', '2025-12-01'),
    task('done', '2025-03-09'),
    task('Pending', '2020-01-01'),
  ];
  expect(taskCounts(tasks, TODAY)).toEqual({ open: 5, overdue: 2 });
  expect(taskCounts([], TODAY)).toEqual({ open: 0, overdue: 0 });
});

test.each([
  [250, { debt: 250, credit: 0 }],
  [-40, { debt: 0, credit: 40 }],
  [0, { debt: 0, credit: 0 }],
  [undefined, { debt: 0, credit: 0 }],
])('a net balance of %s is the debt and credit %j', (net, expected) => {
  const balances: ContactBalances = net === undefined ? {} : { '7': { net_balance: net } };
  expect(debtAndCredit(balances, 7)).toEqual(expected);
});

describe('the sidebar list', () => {
  const contacts = [
    { id: 1, name: 'یاسر', phone_fax: '09121111111' },
    { id: 2, name: 'Ali', phone_fax: null },
    { id: 3, name: 'بهرام', phone_fax: '09350000000' },
    { id: 4, name: 'آرش', phone_fax: null },
    { id: 5, name: 'كاظم يزدي', phone_fax: '۰۹۱۷۲۲۲۳۳۳۳' },
  ] as ContactRow[];
  const balances: ContactBalances = { '1': { net_balance: 100 }, '3': { net_balance: 100 }, '4': { net_balance: 900 }, '2': { net_balance: -5 } };
  const ids = (search: string, filter: ContactFilter) => shownContacts(contacts, search, filter, balances).map((c) => c.id);

  test.each([
    ['every contact by name, Persian collation', '', 'all', [4, 3, 5, 1, 2]],
    ['with a debt, in the store order', '', 'has_debt', [1, 3, 4]],
    ['with a credit', '', 'has_credit', [2]],
    ['largest debt first, ties by name', '', 'debt_desc', [4, 3, 1, 5, 2]],
    ['largest credit first, ties by name', '', 'credit_desc', [2, 4, 3, 5, 1]],
    ['a name ignoring case', 'ali', 'all', [2]],
    ['a phone', '0935', 'all', [3]],
    ['a phone typed in Persian digits', '۰۹۱۲', 'all', [1]],
    ['a phone stored in Persian digits', '0917', 'all', [5]],
    ['a name typed with Persian letters, stored with Arabic ones', 'کاظم یزدی', 'all', [5]],
    ['nothing found', 'zzz', 'all', []],
  ] as Array<[string, string, ContactFilter, number[]]>)('%s', (_what, search, filter, expected) => {
    expect(ids(search, filter)).toEqual(expected);
  });
});

test.each([
  ['Down with nothing selected takes the first', null, 'ArrowDown', 10],
  ['Up with nothing selected takes the last', null, 'ArrowUp', 30],
  ['Down moves one on', 10, 'ArrowDown', 20],
  ['Up moves one back', 20, 'ArrowUp', 10],
  ['Down on the last stays', 30, 'ArrowDown', 30],
  ['Up on the first stays', 10, 'ArrowUp', 10],
  ['a selection no longer shown starts again', 99, 'ArrowDown', 10],
] as Array<[string, number | null, 'ArrowDown' | 'ArrowUp', number]>)('%s', (_what, selected, key, expected) => {
  expect(movedSelection([10, 20, 30], selected, key)).toBe(expected);
});

test('an empty list keeps the selection', () => {
  expect(movedSelection([], 5, 'ArrowDown')).toBe(5);
});

describe('where the arrow keys move the selection', () => {
  const place = (html: string) => {
    document.body.innerHTML = html;
    return (sel: string) => document.querySelector(sel) as HTMLElement;
  };
  test.each([
    ['the page itself', '<div id="t"></div>', true],
    ['the sidebar search box', '<input id="search"><input id="t">', false],
    ['a button', '<button id="t"></button>', true],
    ['another one-line box', '<input id="t">', false],
    ['a multi-line box', '<textarea id="t"></textarea>', false],
    ['a selection box', '<select id="t"></select>', false],
    ['inside a dialog', '<div class="ant-modal"><button id="t"></button></div>', false],
    ['a drop-down list', '<div class="ant-select"><span id="t"></span></div>', false],
    ['a drop-down pop-up', '<div class="ant-select-dropdown"><div id="t"></div></div>', false],
    ['a date picker pop-up', '<div class="ant-picker-dropdown"><div id="t"></div></div>', false],
  ])('from %s: %s', (_what, html, expected) => {
    const q = place(html);
    expect(arrowMovesSelection(q('#t'), q('#search'))).toBe(expected);
  });

  test('the search box itself moves it', () => {
    const q = place('<input id="search">');
    expect(arrowMovesSelection(q('#search'), q('#search'))).toBe(true);
  });

  test('an editable element does not', () => {
    const q = place('<div id="t" contenteditable="true"></div>');
    const target = q('#t');
    Object.defineProperty(target, 'isContentEditable', { value: true });
    expect(arrowMovesSelection(target, null)).toBe(false);
  });
});

test('the warning lists five due reminders and counts the others', () => {
  const due = [1, 2, 3, 4, 5, 6].map((id) => reminder(id, '2025-03-10', { title: id === 1 ? 'پیگیری' : null, contact_name: id === 2 ? null : 'علی' }));
  const { title, lines, more } = reminderWarning(due);
  expect(plain(title)).toBe('۶ یادآوری تماس');
  expect(lines).toHaveLength(5);
  expect(lines[0]).toBe('• علی — ۱۴۰۳/۱۲/۲۰ (پیگیری)');
  expect(lines[1]).toBe('• — — ۱۴۰۳/۱۲/۲۰');
  expect(more).toBe(1);
  expect(reminderWarning(due.slice(0, 5)).more).toBe(0);
});

describe('the sidebar draws the entries in view', () => {
  test.each([
    // count, scroll position, view height → first and last drawn (the view and six more each side)
    [2000, 0, 620, { first: 0, last: 16 }],
    [2000, 6200, 620, { first: 94, last: 116 }],
    [5, 0, 620, { first: 0, last: 5 }],
    [2000, 0, 0, { first: 0, last: 36 }], // not laid out yet: a view of thirty entries
  ])('%i entries at %i in %i px', (count, top, height, expected) => {
    expect(entriesInView(count, top, height)).toEqual(expected);
  });

  test.each([
    [0, 0, 620, null],
    [20, 0, 620, 20 * 62 + 58 - 620],
    [3, 620, 620, 3 * 62],
    [15, 620, 620, null],
  ])('entry %i from %i in %i px scrolls to %j', (index, top, height, expected) => {
    expect(scrollToShow(index, top, height)).toBe(expected);
  });
});
