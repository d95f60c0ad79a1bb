// The list fetches the shell makes at start, on a change of the active-user count, while several
// users share the book, and after a restore. Each store handles and logs its own failures.

import { useContactsStore } from '../contacts/contactsStore';
import { useCashflowStore } from '../cashflow/cashflowStore';
import { useImprestStore } from '../imprest/imprestStore';
import { useAccountsStore } from '../accounts/accountsStore';
import { useNotificationsStore } from '../notifications/notificationsStore';
import { setListsAfterRestore } from '../settings/settingsStore';
import { forScreens } from '../kit/joinedRead';

const quiet = (work: () => Promise<unknown>) => {
  work().catch(() => {
    // the store keeps the error text for its screen
  });
};

// A screen that opens meanwhile joins these reads instead of making its own (the stores' load), and
// one that opens just after they answered shows their answers.
function fetchLists() {
  forScreens(() => {
    quiet(() => useContactsStore.getState().loadContacts());
    quiet(() => useCashflowStore.getState().loadAll());
    quiet(() => useImprestStore.getState().loadPeriods());
    quiet(() => useAccountsStore.getState().loadAccounts());
  });
}

export const refreshSharedLists = {
  all() {
    fetchLists();
    quiet(() => useNotificationsStore.getState().fetchNotifications());
  },
  announcements: () => useNotificationsStore.getState().syncRemoteAnnouncements(),
};

// The lists side by side; the notifications and then the announcement check one after the other.
export function refreshStartupLists() {
  fetchLists();
  quiet(async () => {
    await useNotificationsStore.getState().fetchNotifications();
    await useNotificationsStore.getState().syncRemoteAnnouncements();
  });
}

// The lists a restore of a backup changes: contacts and the cashflow lists, side by side. The
// settings store runs them after a restore; they are named here, with the other list fetches, so
// that the settings need none of these stores. Loading the shell names them.
export function refreshRestoredLists() {
  return Promise.all([useContactsStore.getState().fetchContacts(), useCashflowStore.getState().fetchAll()]);
}

setListsAfterRestore(refreshRestoredLists);
