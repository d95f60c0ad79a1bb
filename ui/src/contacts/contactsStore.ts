// Contacts: the list every screen and the header's search read, the commands that change a
// contact, the per-contact figures of the contact list, and which tags a contact has.
//
// A change whose command succeeded resolves as a success even when the reading of the list after
// it fails: the change is done, and the store keeps the failed reading's text for its screen.
// A run of many changes (the spreadsheet import) asks for no reading after each one and reads the
// list once at its end: one reading per row made an import slower with every contact stored.

import { create } from 'zustand';
import { errorText, invokeCommand } from '../shell/commandClient';
import { joinedRead } from '../shell/joinedRead';
import { readAfterChange } from '../shell/storeChanges';

// One bank account of a contact; every field may be missing.
export interface BankAccount {
  bank_name: string | null;
  holder_name: string | null;
  card_number: string | null;
  sheba_number: string | null;
  account_number: string | null;
}

export interface Contact {
  id: number;
  name: string;
  economic_number: string | null;
  national_id: string | null;
  province: string | null;
  city: string | null;
  address_detail: string | null;
  postal_code: string | null;
  registration_number: string | null;
  phone_fax: string | null;
  phones: string[];
  bank_accounts: BankAccount[];
  tags: string[]; // the contact's tag names, in slot order
  created_at: string;
  created_by: number | null;
}

// A contact as the screens meet it: what the back end lists, possibly only in part (rows of older
// books also carry the older `phone` and `address` columns).
export type ContactRow = Pick<Contact, 'id' | 'name'> & Partial<Omit<Contact, 'id' | 'name'>> & {
  phone?: string | null;
  address?: string | null;
};

// What add_contact and update_contact take. Tags are set apart, with setContactTags.
export interface ContactInput {
  name: string;
  economic_number?: string | null;
  national_id?: string | null;
  province?: string | null;
  city?: string | null;
  address_detail?: string | null;
  postal_code?: string | null;
  registration_number?: string | null;
  phone_fax?: string | null;
  phones?: string[];
  bank_accounts?: Partial<BankAccount>[];
  tags?: string[];
}

// The figures of one contact in the contact list; its net balance is positive when the contact
// owes the business.
export interface ContactSummary {
  document_count: number;
  purchase_total: number;
  debt_total: number;
  manual_receipt_total: number;
  manual_payment_total: number;
  installment_debt_total: number;
  net_balance: number;
  has_cheque: boolean;
}

// Keyed by the contact id as decimal text; a contact without figures has no member.
export type ContactSummaries = Record<string, ContactSummary>;

// `readList: false` sends the command alone: the list is neither read again nor marked busy.
export interface ChangeOptions {
  readList?: boolean;
}

export interface ContactsState {
  contacts: ContactRow[];
  loading: boolean;
  error: string | null;
  fetchContacts: () => Promise<ContactRow[]>;
  // The contacts for the shell's start and a screen's opening: joins a fetchContacts on its way.
  loadContacts: () => Promise<ContactRow[]>;
  addContact: (contact: ContactInput, options?: ChangeOptions) => Promise<number>;
  updateContact: (id: number, contact: ContactInput, options?: ChangeOptions) => Promise<void>;
  deleteContact: (id: number) => Promise<void>;
  getContactById: (id: number) => ContactRow | undefined;
  getContactSummaries: () => Promise<ContactSummaries>;
  getContactTags: (contactId: number) => Promise<number[]>;
  setContactTags: (contactId: number, tagIds: number[]) => Promise<void>;
  clearError: () => void;
  // The spreadsheet import's file: the chosen path (null when cancelled) and its bytes.
  pickImportFile: () => Promise<string | null>;
  readImportFile: (path: string) => Promise<unknown>;
}

export const useContactsStore = create<ContactsState>()((set, get) => {
  const contacts = joinedRead(async () => {
    set({ loading: true, error: null });
    try {
      const list = (await invokeCommand<ContactRow[] | null>('get_contacts')) ?? [];
      set({ contacts: list, loading: false });
      return list;
    } catch (error) {
      set({ loading: false, error: errorText(error) });
      throw error;
    }
  });

  // A change: busy while its command runs; the list is read again after it succeeded.
  async function change<T>(name: string, args: Record<string, unknown>, { readList = true }: ChangeOptions = {}): Promise<T> {
    if (!readList) return invokeCommand<T>(name, args);
    set({ loading: true, error: null });
    try {
      const result = await invokeCommand<T>(name, args);
      await readAfterChange(() => get().fetchContacts(), 'Error reading contacts after a change:');
      set({ loading: false });
      return result;
    } catch (error) {
      set({ loading: false, error: errorText(error) });
      throw error;
    }
  }

  return {
    contacts: [],
    loading: false,
    error: null,
    fetchContacts: contacts.read,
    loadContacts: contacts.load,
    addContact: (contact, options) => change<number>('add_contact', { contact }, options),
    updateContact: async (id, contact, options) => {
      await change('update_contact', { id, contact }, options);
    },
    deleteContact: async (id) => {
      await change('delete_contact', { id });
    },
    getContactById: (id) => get().contacts.find((c) => c.id === id),
    getContactSummaries: async () => (await invokeCommand<ContactSummaries | null>('get_contact_summaries')) ?? {},
    getContactTags: async (contactId) => (await invokeCommand<number[] | null>('get_contact_tags', { contactId })) ?? [],
    setContactTags: async (contactId, tagIds) => {
      await invokeCommand('set_contact_tags', { payload: { contact_id: contactId, tag_ids: tagIds } });
    },
    clearError: () => set({ error: null }),
    pickImportFile: async () => (await invokeCommand<string | null>('pick_excel_file')) || null,
    readImportFile: (path) => invokeCommand<unknown>('read_file_bytes', { path }),
  };
});
