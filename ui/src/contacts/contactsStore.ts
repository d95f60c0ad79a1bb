// Contacts: the list every screen and the header's search read, the contact list's page (read from
// the book a page at a time, with each contact's figures), the commands that change a contact, the
// per-contact figures, and which tags a contact has.
//
// A change whose command succeeded resolves as a success even when the reading of the list after
// it fails: the change is done, and the store keeps the failed reading's text for its screen.
// A run of many changes (the spreadsheet import) asks for no reading after each one and reads the
// list once at its end: one reading per row made an import slower with every contact stored.

import { create } from 'zustand';
import { errorText, invokeCommand, invokeUntyped } from '../kit/commandClient';
import { joinedRead } from '../kit/joinedRead';
import { readAfterChange } from '../kit/storeChanges';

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

export type ContactSort = 'name' | 'phone' | 'debt' | 'credit' | 'payment';

// Which contacts one page of the contact list shows (get_contacts_page): the search (a search key
// in the name, address line, tags, main phone, national id and economic number), the tag names of
// which a contact must carry one, the order (none: by name as the whole list is) and the page's cut.
export interface ContactQuery {
  search?: string | null;
  tags?: string[] | null;
  sort?: ContactSort | null;
  descending?: boolean;
  offset?: number;
  limit?: number | null;
}

// A contact of a page with its figures (null when it has none).
export type ContactListRow = ContactRow & { summary: ContactSummary | null };

// What the contact's figures add up to over every contact the query matches.
export interface ContactTotals {
  debt: number;
  credit: number;
  payment: number;
}

// One page of the contact list and the count and totals of every contact its query matches.
export interface ContactPage {
  rows: ContactListRow[];
  total: number;
  totals: ContactTotals;
}

export const EMPTY_CONTACT_PAGE: ContactPage = { rows: [], total: 0, totals: { debt: 0, credit: 0, payment: 0 } };

// `readList: false` sends the command alone: the list is neither read again nor marked busy.
export interface ChangeOptions {
  readList?: boolean;
}

export interface ContactsState {
  contacts: ContactRow[];
  loading: boolean;
  error: string | null;
  // The contact list's current query and page, read from the book a page at a time.
  listQuery: ContactQuery;
  listPage: ContactPage;
  listReading: boolean;
  // Makes the query the current one and reads its page.
  setListQuery: (query: ContactQuery) => Promise<void>;
  // Reads the current query's page again (after a change, here or by another user).
  readListPage: () => Promise<void>;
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
      const list = (await invokeUntyped<ContactRow[] | null>('get_contacts')) ?? [];
      set({ contacts: list, loading: false });
      return list;
    } catch (error) {
      set({ loading: false, error: errorText(error) });
      throw error;
    }
  });

  // The number of the latest page read: an answer that comes after a newer request is dropped.
  let latestPage = 0;

  const pageOf = (answer: ContactPage | null | undefined): ContactPage => ({
    rows: answer?.rows ?? [],
    total: Number(answer?.total ?? 0),
    totals: { ...EMPTY_CONTACT_PAGE.totals, ...answer?.totals },
  });

  // Reads the current query's page. A page past the end (its last contacts deleted, here or by
  // another user) moves back to the last page there is.
  async function readPage(): Promise<void> {
    const mine = ++latestPage;
    set({ listReading: true });
    try {
      const ask = async (query: ContactQuery) => pageOf(await invokeUntyped<ContactPage | null>('get_contacts_page', { query }));
      let query = get().listQuery;
      let page = await ask(query);
      const offset = query.offset ?? 0;
      if (mine === latestPage && page.rows.length === 0 && offset > 0 && page.total > 0 && query.limit) {
        query = { ...query, offset: Math.floor((page.total - 1) / query.limit) * query.limit };
        set({ listQuery: query });
        page = await ask(query);
      }
      if (mine === latestPage) set({ listPage: page });
    } finally {
      if (mine === latestPage) set({ listReading: false });
    }
  }

  // A change: busy while its command runs; the list is read again after it succeeded.
  async function change<T>(name: string, args: Record<string, unknown>, { readList = true }: ChangeOptions = {}): Promise<T> {
    if (!readList) return invokeUntyped<T>(name, args);
    set({ loading: true, error: null });
    try {
      const result = await invokeUntyped<T>(name, args);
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
    listQuery: { offset: 0, limit: 20 },
    listPage: EMPTY_CONTACT_PAGE,
    listReading: false,
    setListQuery: async (query) => {
      set({ listQuery: query });
      await readPage();
    },
    readListPage: readPage,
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
    getContactSummaries: async () => (await invokeUntyped<ContactSummaries | null>('get_contact_summaries')) ?? {},
    getContactTags: async (contactId) => (await invokeUntyped<number[] | null>('get_contact_tags', { contactId })) ?? [],
    setContactTags: async (contactId, tagIds) => {
      await invokeCommand('set_contact_tags', { payload: { contact_id: contactId, tag_ids: tagIds } });
    },
    clearError: () => set({ error: null }),
    pickImportFile: async () => (await invokeUntyped<string | null>('pick_excel_file')) || null,
    readImportFile: (path) => invokeUntyped<unknown>('read_file_bytes', { path }),
  };
});
