// What the CRM screen works out from its lists: today's date, the due and upcoming reminders, the
// open and overdue task counts, each contact's debt and credit, the sidebar's filtered contact list
// and its arrow-key moves, the looks of the interaction types and task statuses, and the lines of
// the due-reminder warning. Dates are Gregorian "YYYY-MM-DD" texts compared as text.

import { formatDatePattern, formatJalaliDate } from '../kit/dates';
import { fieldsMatch, toPersianDigits } from '../kit/persian';
import type { ContactSummary } from '../contract/commands';
import type { ContactRow } from '../contacts/contactsStore';
import type { CrmInteraction, CrmTask } from '../contract/commands';

// The contact summaries as the CRM screen reads them: only the net balance (above 0 the contact
// owes, below 0 the contact is owed); a contact without an entry has none.
export type ContactBalances = Readonly<Record<string, Pick<ContactSummary, 'net_balance'> | undefined>>;

// The local date of this PC's clock.
export function todayText(now: Date = new Date()): string {
  return formatDatePattern(now, 'YYYY-MM-DD');
}

export const INTERACTION_TYPES = [
  { value: 'note', label: 'یادداشت', color: 'blue' },
  { value: 'call', label: 'تماس', color: 'green' },
  { value: 'sms', label: 'پیامک', color: 'orange' },
  { value: 'meeting', label: 'ملاقات', color: 'purple' },
] as const;

export type InteractionTypeLook = (typeof INTERACTION_TYPES)[number];

// A stored type the screen does not offer looks like a note.
export function interactionTypeLook(type: unknown): InteractionTypeLook {
  return INTERACTION_TYPES.find((t) => t.value === type) ?? INTERACTION_TYPES[0];
}

export const TASK_STATUSES = [
  { value: 'pending', label: 'در انتظار', badge: 'processing' },
  { value: 'overdue', label: 'عقب‌افتاده', badge: 'error' },
  { value: 'done', label: 'انجام شده', badge: 'success' },
] as const;

export type TaskStatusLook = (typeof TASK_STATUSES)[number];

// A stored status the screen does not know looks like "pending".
export function taskStatusLook(status: unknown): TaskStatusLook {
  return TASK_STATUSES.find((s) => s.value === status) ?? TASK_STATUSES[0];
}

export const CONTACT_FILTERS = [
  { value: 'all', label: 'همه مخاطبین' },
  { value: 'has_debt', label: 'دارای بدهی' },
  { value: 'has_credit', label: 'دارای طلب' },
  { value: 'debt_desc', label: 'بیشترین بدهی' },
  { value: 'credit_desc', label: 'بیشترین طلب' },
] as const;

export type ContactFilter = (typeof CONTACT_FILTERS)[number]['value'];

export function splitReminders(reminders: readonly CrmInteraction[], today: string) {
  const due: CrmInteraction[] = [];
  const upcoming: CrmInteraction[] = [];
  for (const r of reminders) {
    const date = r.next_contact_date;
    if (!date) continue;
    if (date <= today) due.push(r);
    else upcoming.push(r);
  }
  return { due, upcoming };
}

// Open tasks are "pending" and "overdue" ones; overdue ones are those marked so and the pending ones
// whose due date has passed, whether or not the book has marked them yet.
export function taskCounts(tasks: readonly CrmTask[], today: string) {
  let open = 0;
  let overdue = 0;
  for (const t of tasks) {
    if (t.status === 'pending' || t.status === 'overdue') open += 1;
    if (t.status === 'overdue' || (t.status === 'pending' && !!t.due_date && t.due_date < today)) overdue += 1;
  }
  return { open, overdue };
}

function netBalance(balances: ContactBalances, id: number): number {
  const n = Number(balances[String(id)]?.net_balance ?? 0);
  return Number.isFinite(n) ? n : 0;
}

// What the contact owes (a positive balance) and what the contact is owed (a negative one).
export function debtAndCredit(balances: ContactBalances, id: number) {
  const balance = netBalance(balances, id);
  return { debt: balance > 0 ? balance : 0, credit: balance < 0 ? -balance : 0 };
}

const byName = (a: ContactRow, b: ContactRow) => (a.name ?? '').localeCompare(b.name ?? '', 'fa');

// The sidebar's list: the contacts whose name or phone holds the search text (compared as search
// keys: any case, digits of any script, Arabic or Persian yeh and kaf), then kept and ordered by
// the filter.
export function shownContacts(
  contacts: readonly ContactRow[], search: string, filter: ContactFilter, balances: ContactBalances,
): ContactRow[] {
  const found = search ? contacts.filter((c) => fieldsMatch([c.name, c.phone_fax], search)) : contacts;
  const debt = (c: ContactRow) => debtAndCredit(balances, c.id).debt;
  const credit = (c: ContactRow) => debtAndCredit(balances, c.id).credit;
  switch (filter) {
    case 'has_debt':
      return found.filter((c) => debt(c) > 0);
    case 'has_credit':
      return found.filter((c) => credit(c) > 0);
    case 'debt_desc':
      return [...found].sort((a, b) => debt(b) - debt(a) || byName(a, b));
    case 'credit_desc':
      return [...found].sort((a, b) => credit(b) - credit(a) || byName(a, b));
    default:
      return [...found].sort(byName);
  }
}

// The entry an arrow key selects: with nothing selected (or a selection no longer shown), Down takes
// the first and Up the last; otherwise one step, stopping at either end.
export function movedSelection(ids: readonly number[], selected: number | null, key: 'ArrowDown' | 'ArrowUp'): number | null {
  if (ids.length === 0) return selected;
  const at = selected === null ? -1 : ids.indexOf(selected);
  if (at < 0) return key === 'ArrowDown' ? ids[0] : ids[ids.length - 1];
  const next = key === 'ArrowDown' ? Math.min(at + 1, ids.length - 1) : Math.max(at - 1, 0);
  return ids[next];
}

// Whether an arrow key pressed on `target` moves the sidebar's selection: not from inside a dialog,
// a drop-down or its pop-up, a date picker's pop-up, a multi-line text, a selection box, an editable
// element, or a one-line text box other than the sidebar's search box.
export function arrowMovesSelection(target: EventTarget | null, searchBox: HTMLElement | null): boolean {
  if (!(target instanceof HTMLElement)) return true;
  if (target === searchBox) return true;
  if (target.closest('.ant-modal, [role="dialog"], .ant-select, .ant-select-dropdown, .ant-picker-dropdown, .ant-dropdown')) {
    return false;
  }
  if (target.isContentEditable) return false;
  const tag = target.tagName;
  return tag !== 'INPUT' && tag !== 'TEXTAREA' && tag !== 'SELECT';
}

// The due-reminder warning: its title, one line for each of the first five, and the number of the
// others.
export function reminderWarning(due: readonly CrmInteraction[]) {
  const lines = due.slice(0, 5).map((r) => {
    const title = r.title ? ` (${r.title})` : '';
    return `• ${r.contact_name || '—'} — ${formatJalaliDate(r.next_contact_date)}${title}`;
  });
  return { title: `${toPersianDigits(due.length)} یادآوری تماس`, lines, more: Math.max(0, due.length - 5) };
}

// The second line of a reminder in a pop-up: its title, else the first 40 characters of its body.
export function reminderSummary(r: CrmInteraction): string {
  return r.title || (r.body ? r.body.slice(0, 40) : '') || '—';
}
