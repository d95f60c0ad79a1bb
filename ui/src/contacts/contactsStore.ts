// Contacts: the list every screen and the header's search read, the contact list's page (read from
// the book a page at a time, with each contact's figures), the commands that change a contact, the
// per-contact figures, and which tags a contact has.
//
// A change whose command succeeded resolves as a success even when the reading of the list after
// it fails: the change is done, and the store keeps the failed reading's text for its screen.
// A run of many changes (the spreadsheet import) asks for no reading after each one and reads the
// list once at its end: one reading per row made an import slower with every contact stored.

import { create } from 'zustand';
import type { Contact, ContactInput, ContactPage, ContactQuery } from '../contract/commands';
import {
  errorText, invokeCommand, type CommandName, type CommandParams, type CommandResult,
} from '../kit/commandClient';
import { joinedRead } from '../kit/joinedRead';
import { readAfterChange } from '../kit/storeChanges';

// A contact as the screens meet it: what the back end lists, possibly only in part.
export type ContactRow = Pick<Contact, 'id' | 'name'> & Partial<Omit<Contact, 'id' | 'name'>>;

// The figures of the contacts (a contact's net balance is positive when it owes the business),
// keyed by the contact id as decimal text; a contact without figures has no member.
export type ContactSummaries = CommandResult<'get_contact_summaries'>;

// The orders of the contact list's columns (the query's `sort`; none: by name as the whole list is).
export type ContactSort = 'name' | 'phone' | 'debt' | 'credit' | 'payment';

// One page of the contact list (each contact with its figures, null when it has none) and the count
// and totals of every contact its query matches.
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
  readImportFile: (path: string) => Promise<number[]>;
}

export const useContactsStore = create<ContactsState>()((set, get) => {
  const contacts = joinedRead(async () => {
    set({ loading: true, error: null });
    try {
      const list: ContactRow[] = (await invokeCommand('get_contacts')) ?? [];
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
      const ask = async (query: ContactQuery) => pageOf(await invokeCommand('get_contacts_page', { query }));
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
  async function change<K extends CommandName>(
    name: K, args: CommandParams<K>, { readList = true }: ChangeOptions = {},
  ): Promise<CommandResult<K>> {
    const send = () => invokeCommand(name, args);
    if (!readList) return send();
    set({ loading: true, error: null });
    try {
      const result = await send();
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
    addContact: (contact, options) => change('add_contact', { contact }, options),
    updateContact: async (id, contact, options) => {
      await change('update_contact', { id, contact }, options);
    },
    deleteContact: async (id) => {
      await change('delete_contact', { id });
    },
    getContactById: (id) => get().contacts.find((c) => c.id === id),
    getContactSummaries: async () => (await invokeCommand('get_contact_summaries')) ?? {},
    getContactTags: async (contactId) => (await invokeCommand('get_contact_tags', { contactId })) ?? [],
    setContactTags: async (contactId, tagIds) => {
      await invokeCommand('set_contact_tags', { payload: { contact_id: contactId, tag_ids: tagIds } });
    },
    clearError: () => set({ error: null }),
    pickImportFile: async () => (await invokeCommand('pick_excel_file')) || null,
    readImportFile: (path) => invokeCommand('read_file_bytes', { path }),
  };
});
