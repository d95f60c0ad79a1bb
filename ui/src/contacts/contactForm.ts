// The contact form's values and rules, apart from the component: filling the form from a stored
// contact, the holder names that follow the name, the checks before a save, and the record sent.

import type { BankAccount, ContactInput } from '../contract/commands';
import type { ContactRow } from './contactsStore';
import { toLatinDigits } from '../kit/persian';

export const BANK_FIELDS = [
  'bank_name', 'holder_name', 'card_number', 'sheba_number', 'account_number',
] as const satisfies ReadonlyArray<keyof BankAccount>;
export const HIDDEN_TEXT_FIELDS = [
  'economic_number', 'national_id', 'province', 'city', 'address_detail', 'postal_code', 'registration_number', 'phone_fax',
] as const satisfies ReadonlyArray<keyof ContactInput>;
export const SLOTS = 3;
export const MAX_TAGS = 6;

export type BankSlot = Record<(typeof BANK_FIELDS)[number], string>;
export type HiddenText = (typeof HIDDEN_TEXT_FIELDS)[number];

export type ContactFormValues = { name: string } & Record<HiddenText, string> & {
  phones: string[];
  bank_accounts: BankSlot[];
  tag_ids: number[];
};

const text = (v: unknown) => (v === null || v === undefined ? '' : String(v)).trim();
const blankSlot = (): BankSlot => ({ bank_name: '', holder_name: '', card_number: '', sheba_number: '', account_number: '' });

function padded<T>(list: T[], make: () => T): T[] {
  const out = list.slice(0, SLOTS);
  while (out.length < SLOTS) out.push(make());
  return out;
}

export function emptyFormValues(initialName = ''): ContactFormValues {
  const values = {
    name: initialName,
    phones: padded<string>([], () => ''),
    bank_accounts: padded<BankSlot>([], blankSlot),
    tag_ids: [],
  } as unknown as ContactFormValues;
  for (const f of HIDDEN_TEXT_FIELDS) values[f] = '';
  return values;
}

// Every text trimmed, nothing as the empty text; three phone and three bank-account slots (the main
// phone in the first when the contact has no list of phones). No tag is chosen yet.
export function formValuesOf(contact: ContactRow): ContactFormValues {
  const values = emptyFormValues(text(contact.name));
  for (const f of HIDDEN_TEXT_FIELDS) values[f] = text(contact[f]);
  const phones = Array.isArray(contact.phones) ? contact.phones.map(text) : [];
  values.phones = padded(phones.length > 0 ? phones : values.phone_fax ? [values.phone_fax] : [], () => '');
  const accounts = Array.isArray(contact.bank_accounts) ? contact.bank_accounts : [];
  values.bank_accounts = padded(
    accounts.map((a) => {
      const slot = blankSlot();
      for (const f of BANK_FIELDS) slot[f] = text(a?.[f]);
      return slot;
    }),
    blankSlot,
  );
  return values;
}

// A non-empty name becomes the holder of every slot that has none. A holder the name put there
// (marked in `auto`) follows later changes of the name while it still reads as the name did, so
// that typing a name letter by letter leaves the whole name, not its first letter; holders that
// were stored or typed apart stay. Answers the slots and the new marks.
export function withHolderName(
  slots: readonly BankSlot[], name: string, previousName = '', auto: readonly boolean[] = [],
): { slots: BankSlot[]; auto: boolean[] } {
  const marks = slots.map((_, i) => !!auto[i]);
  if (!name.trim()) return { slots: slots.map((s) => ({ ...s })), auto: marks };
  const next = slots.map((s, i) => {
    const holder = s.holder_name.trim();
    if (!holder || (marks[i] && holder === previousName.trim())) {
      marks[i] = true;
      return { ...s, holder_name: name };
    }
    marks[i] = false;
    return { ...s };
  });
  return { slots: next, auto: marks };
}

export interface FieldError {
  name: (string | number)[];
  message: string;
}

const PHONE = /^[0-9\-\s()]+$/;
const CARD = /^[0-9]{16}$/;
const SHEBA = /^(IR)?[0-9]{24}$/i;

// The bank-account fields that hold digits (card, sheba and account numbers) and the phones are
// read and sent with Persian and Arabic-Indic digits made Latin, as the keyboard's digits mean the
// same numbers.
const digitText = (v: unknown) => toLatinDigits(text(v));

// A phone as a contact keeps it: its digits Latin and the separators a clerk types between them
// (dashes, blanks, brackets) left out, so that "۰۲۱-۸۸۷۷ ۶۶۵۵" and "(021) 88776655" are one number,
// "02188776655". The form and the spreadsheet import send every phone through it.
export const cleanPhone = (v: unknown) => digitText(v).replace(/[-\s()]/g, '');

// The page's checks, each failure on its field; an empty list lets the save go on.
export function formErrors(values: ContactFormValues): FieldError[] {
  const errors: FieldError[] = [];
  if (!text(values.name)) errors.push({ name: ['name'], message: 'نام الزامی است' });
  values.phones.forEach((p, i) => {
    const phone = digitText(p);
    if (phone && !PHONE.test(phone)) errors.push({ name: ['phones', i], message: 'شماره تماس نامعتبر است' });
  });
  values.bank_accounts.forEach((slot, i) => {
    // A card typed in groups, with blanks or dashes between them, is its sixteen digits.
    const card = digitText(slot.card_number);
    if (card && !CARD.test(card.replace(/[\s-]/g, ''))) {
      errors.push({ name: ['bank_accounts', i, 'card_number'], message: 'شماره کارت باید ۱۶ رقم باشد' });
    }
    const sheba = digitText(slot.sheba_number);
    if (sheba && !SHEBA.test(sheba.replace(/\s/g, ''))) {
      errors.push({ name: ['bank_accounts', i, 'sheba_number'], message: 'شماره شبا نامعتبر است (۲۴ رقم، با یا بدون IR)' });
    }
  });
  return errors;
}

const orNull = (v: unknown) => text(v) || null;

// A contact's texts past its name and main phone, each as `valueOf` gives it, in the order the
// form shows them. The form and the spreadsheet import send them through it.
export type ContactText = Exclude<HiddenText, 'phone_fax'>;
export function contactTexts(valueOf: (field: ContactText) => string | null): Pick<ContactInput, ContactText> {
  return {
    economic_number: valueOf('economic_number'),
    national_id: valueOf('national_id'),
    province: valueOf('province'),
    city: valueOf('city'),
    address_detail: valueOf('address_detail'),
    postal_code: valueOf('postal_code'),
    registration_number: valueOf('registration_number'),
  };
}

// The record sent: trimmed texts (null when empty), the filled phone slots in order, cleaned, and
// the bank slots with any field set, their digits Latin. Tags are not part of it.
export function contactInputOf(values: ContactFormValues): ContactInput {
  return {
    name: text(values.name),
    ...contactTexts((f) => orNull(values[f])),
    phone_fax: orNull(values.phone_fax),
    phones: values.phones.map(cleanPhone).filter(Boolean),
    bank_accounts: values.bank_accounts
      .filter((slot) => BANK_FIELDS.some((f) => text(slot[f])))
      .map((slot) => ({
        bank_name: orNull(slot.bank_name),
        holder_name: orNull(slot.holder_name),
        card_number: digitText(slot.card_number) || null,
        sheba_number: digitText(slot.sheba_number) || null,
        account_number: digitText(slot.account_number) || null,
      } satisfies BankAccount)),
  } satisfies ContactInput;
}
