// The contact list's rules: which contacts pass the search and the tag filter, the tag filter's
// choices, a row's three money figures from the contact summaries, the sorting orders, and the
// page size kept in local storage.

import type { ContactRow, ContactSummaries } from './contactsStore';
import { contactAddressLine } from './contactFields';
import { tagNamesOf } from './tagNames';
import { fieldsMatch, normalizePhone } from '../shell/persian';

export const contactTagNames = (contact: ContactRow) => tagNamesOf(contact.tags);

// Both must hold: the contact carries one of the chosen tags (when any is chosen), and the search
// text is in its name, address line, tag names, main phone, national id or economic number, all
// compared as search keys (any case, digits of any script, Arabic or Persian yeh and kaf).
export function contactMatches(contact: ContactRow, search: string, chosenTags: readonly string[]): boolean {
  const tags = contactTagNames(contact);
  if (chosenTags.length > 0 && !tags.some((t) => chosenTags.includes(t))) return false;
  if (!search) return true;
  return fieldsMatch(
    [contact.name, contactAddressLine(contact), tags.join(' '), contact.phone_fax, contact.national_id, contact.economic_number],
    search,
  );
}

export const filterContacts = (contacts: readonly ContactRow[], search: string, chosenTags: readonly string[]) =>
  contacts.filter((c) => contactMatches(c, search, chosenTags));

export const persianCollator = new Intl.Collator('fa');
export const persianNumericCollator = new Intl.Collator('fa', { numeric: true });

// Every tag of the tag store and every tag name found on a contact, once each, in Persian order.
export function tagFilterOptions(storeTags: readonly { name: string }[], contacts: readonly ContactRow[]): string[] {
  const names = new Set<string>();
  for (const t of storeTags) if (t.name) names.add(t.name);
  for (const c of contacts) for (const n of contactTagNames(c)) names.add(n);
  return [...names].sort(persianCollator.compare);
}

export interface MoneyFigures {
  debt: number;
  credit: number;
  payment: number;
}

const num = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? v : 0);

// Debt when the contact owes the business, credit when the business owes it, and what was paid to
// it by hand; a contact without figures has zeros.
export function moneyFiguresOf(summaries: ContactSummaries, id: number): MoneyFigures {
  const s = summaries[String(id)];
  const net = num(s?.net_balance);
  return { debt: Math.max(0, net), credit: Math.max(0, -net), payment: num(s?.manual_payment_total) };
}

export function sumFigures(contacts: readonly ContactRow[], summaries: ContactSummaries): MoneyFigures {
  const total: MoneyFigures = { debt: 0, credit: 0, payment: 0 };
  for (const c of contacts) {
    const f = moneyFiguresOf(summaries, c.id);
    total.debt += f.debt;
    total.credit += f.credit;
    total.payment += f.payment;
  }
  return total;
}

export const displayedPhone = (contact: ContactRow) => normalizePhone(contact.phone_fax ?? contact.phone);

export const PAGE_SIZE_KEY = 'kavand.contact-list.pageSize';
export const DEFAULT_PAGE_SIZE = 20;

type PageSizeStorage = Pick<Storage, 'getItem' | 'setItem'>;

// The stored page size: 20 when missing, unreadable or below 1; the older choices 10 and 15 are
// replaced by 20, which is stored.
export function readPageSize(storage: PageSizeStorage | null): number {
  let raw: string | null = null;
  try {
    raw = storage?.getItem(PAGE_SIZE_KEY) ?? null;
  } catch {
    raw = null;
  }
  const n = raw === null ? NaN : Number(raw);
  if (!Number.isFinite(n) || n < 1) return DEFAULT_PAGE_SIZE;
  if (n === 10 || n === 15) {
    storePageSize(storage, DEFAULT_PAGE_SIZE);
    return DEFAULT_PAGE_SIZE;
  }
  return n;
}

export function storePageSize(storage: PageSizeStorage | null, size: number) {
  try {
    storage?.setItem(PAGE_SIZE_KEY, String(size));
  } catch {
    // storage refused: the size holds for this opening only
  }
}
