// Contacts: the list every screen and the header's search read.

import { create } from 'zustand';
import { errorText, invokeCommand } from '../shell/commandClient';

export interface ContactRow {
  id: number;
  name: string;
  phone?: string | null;
  phone_fax?: string | null;
  phones?: string[];
  tags?: string[];  // the contact's tag names, in slot order
  [key: string]: unknown;
}

interface ContactsState {
  contacts: ContactRow[];
  loading: boolean;
  error: string | null;
  fetchContacts: () => Promise<void>;
}

export const useContactsStore = create<ContactsState>()((set) => ({
  contacts: [],
  loading: false,
  error: null,
  fetchContacts: async () => {
    set({ loading: true });
    try {
      const contacts = await invokeCommand<ContactRow[] | null>('get_contacts');
      set({ contacts: contacts ?? [], loading: false, error: null });
    } catch (error) {
      set({ loading: false, error: errorText(error) });
      throw error;
    }
  },
}));
