// The contact list's rules that stay in the page: the tag filter's choices, a row's three money
// figures from its summary, the phone as shown, and the page size kept in local storage. Which
// contacts a search and the tag filter keep, their orders and their sums are the book's
// (get_contacts_page).

import type { ContactSummary } from '../contract/commands';
import type { ContactRow } from './contactsStore';
import { tagNamesOf } from './tagNames';
import { normalizePhone } from '../kit/persian';

export const contactTagNames = (contact: ContactRow) => tagNamesOf(contact.tags);

const persianCollator = new Intl.Collator('fa');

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
export function moneyFiguresOf(summary: Partial<ContactSummary> | null | undefined): MoneyFigures {
  const net = num(summary?.net_balance);
  return { debt: Math.max(0, net), credit: Math.max(0, -net), payment: num(summary?.manual_payment_total) };
}

export const displayedPhone = (contact: ContactRow) => normalizePhone(contact.phone_fax);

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
