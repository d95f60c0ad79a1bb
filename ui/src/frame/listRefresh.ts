// The list fetches the shell makes at start, on a change of the active-user count, while several
// users share the book, and after a restore. Each store handles and logs its own failures.

import { useContactsStore } from '../contacts/contactsStore';
import { useCashflowStore } from '../cashflow/cashflowStore';
import { useImprestStore } from '../imprest/imprestStore';
import { useAccountsStore } from '../accounts/accountsStore';
import { useNotificationsStore } from '../notifications/notificationsStore';
import { setListsAfterRestore } from '../settings/settingsStore';
import { forScreens } from '../kit/joinedRead';

const quiet = (work: () => Promise<unknown>): Promise<void> =>
  work().then(
    () => undefined,
    () => {
      // the store keeps the error text for its screen
    },
  );

// A screen that opens meanwhile joins these reads instead of making its own (the stores' load), and
// one that opens just after they answered shows their answers.
// Answers when every list has answered or failed.
function fetchLists(): Promise<void> {
  const reads: Promise<void>[] = [];
  forScreens(() => {
    reads.push(quiet(() => useContactsStore.getState().loadContacts()));
    reads.push(quiet(() => useCashflowStore.getState().loadAll()));
    reads.push(quiet(() => useImprestStore.getState().loadPeriods()));
    reads.push(quiet(() => useAccountsStore.getState().loadAccounts()));
  });
  return Promise.all(reads).then(() => undefined);
}

export const refreshSharedLists = {
  all() {
    fetchLists();
    void quiet(() => useNotificationsStore.getState().fetchNotifications());
  },
  announcements: () => useNotificationsStore.getState().syncRemoteAnnouncements(),
};

// The lists side by side; the notifications and then the announcement check one after the other.
// Answers when the lists have answered (the notifications and the announcements are not waited for).
export function refreshStartupLists(): Promise<void> {
  void quiet(async () => {
    await useNotificationsStore.getState().fetchNotifications();
    await useNotificationsStore.getState().syncRemoteAnnouncements();
  });
  return fetchLists();
}

// The lists a restore of a backup changes: contacts and the cashflow lists, side by side. The
// settings store runs them after a restore; they are named here, with the other list fetches, so
// that the settings need none of these stores. Loading the shell names them.
export function refreshRestoredLists() {
  return Promise.all([useContactsStore.getState().fetchContacts(), useCashflowStore.getState().fetchAll()]);
}

setListsAfterRestore(refreshRestoredLists);
