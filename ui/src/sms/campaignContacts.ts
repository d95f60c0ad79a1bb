// The contacts a campaign can go to: those with a phone, narrowed to the chosen tags, each labelled
// with its phone and tags.

import type { ContactRow } from '../contacts/contactsStore';

export const contactPhone = (c: ContactRow) => (typeof c.phone_fax === 'string' ? c.phone_fax.trim() : '');
export const contactTags = (c: ContactRow): string[] => (Array.isArray(c.tags) ? c.tags : []);

// Every tag that some contact carries, in Persian order.
export function tagsInUse(contacts: ContactRow[]): string[] {
  const names = new Set<string>();
  for (const c of contacts) for (const t of contactTags(c)) names.add(t);
  return [...names].sort(new Intl.Collator('fa').compare);
}

// The contacts with a phone that, while tags are chosen, carry at least one of them.
export function campaignCandidates(contacts: ContactRow[], chosenTags: string[]): ContactRow[] {
  return contacts.filter((c) => contactPhone(c) !== '' && (chosenTags.length === 0 || contactTags(c).some((t) => chosenTags.includes(t))));
}

export function candidateLabel(c: ContactRow): string {
  const tags = contactTags(c);
  return `${c.name} (${contactPhone(c)})${tags.length ? ` — ${tags.join('، ')}` : ''}`;
}
