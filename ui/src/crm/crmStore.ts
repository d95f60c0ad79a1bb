// CRM: one contact's interactions, every follow-up task and the active next-contact reminders of all
// contacts. The contacts' balances of the sidebar are the contact summaries, read through the
// contacts store.
//
// Every action that sets a loading flag first clears `error`; on failure it keeps the failure's
// text in `error`, clears the flag and rejects with the failure. A change whose command succeeded
// resolves even when the reading of the list after it fails (kit/storeChanges): the change is
// made, and a rejection would invite the user to make it twice.

import { create } from 'zustand';
import type { CrmInteraction, CrmInteractionInput, CrmTask, CrmTaskInput } from '../contract/commands';
import { errorText, invokeCommand } from '../kit/commandClient';
import { readAfterChange } from '../kit/storeChanges';

type LoadingFlag = 'interactionsLoading' | 'tasksLoading' | 'interactionRemindersLoading';

export interface CrmState {
  interactions: CrmInteraction[];
  interactionsLoading: boolean;
  tasks: CrmTask[];
  tasksLoading: boolean;
  interactionReminders: CrmInteraction[];
  interactionRemindersLoading: boolean;
  error: string | null;

  fetchInteractions: (contactId: number) => Promise<CrmInteraction[]>;
  addInteraction: (interaction: CrmInteractionInput) => Promise<number>;
  updateInteraction: (id: number, interaction: CrmInteractionInput) => Promise<void>;
  deleteInteraction: (id: number, contactId: number) => Promise<void>;
  fetchTasks: () => Promise<CrmTask[]>;
  // Every field of the task is written, so a status left out sets the task back to "pending".
  addTask: (task: CrmTaskInput) => Promise<number>;
  updateTask: (id: number, task: CrmTaskInput) => Promise<void>;
  deleteTask: (id: number) => Promise<void>;
  fetchInteractionReminders: () => Promise<CrmInteraction[]>;
  dismissInteractionReminder: (id: number) => Promise<void>;
  clearError: () => void;
}

const READ_AFTER_CHANGE_FAILED = 'Reading the CRM lists again failed:';

// Raised by every interaction listing. Moving quickly through the contacts starts listings that
// may answer out of order; only the latest may fill the list, or one contact's interactions would
// show under another.
let latestInteractionsRead = 0;

export const useCrmStore = create<CrmState>()((set, get) => {
  async function withFlag<T>(flag: LoadingFlag, work: () => Promise<T>): Promise<T> {
    set({ [flag]: true, error: null } as Partial<CrmState>);
    try {
      const result = await work();
      set({ [flag]: false } as Partial<CrmState>);
      return result;
    } catch (error) {
      set({ [flag]: false, error: errorText(error) } as Partial<CrmState>);
      throw error;
    }
  }

  async function readInteractions(contactId: number): Promise<CrmInteraction[]> {
    const read = ++latestInteractionsRead;
    const list = (await invokeCommand('get_crm_interactions', { contactId })) ?? [];
    if (read === latestInteractionsRead) set({ interactions: list });
    return list;
  }

  async function readTasks(): Promise<CrmTask[]> {
    const tasks = (await invokeCommand('get_crm_tasks')) ?? [];
    set({ tasks });
    return tasks;
  }

  return {
    interactions: [],
    interactionsLoading: false,
    tasks: [],
    tasksLoading: false,
    interactionReminders: [],
    interactionRemindersLoading: false,
    error: null,

    fetchInteractions: (contactId) => withFlag('interactionsLoading', () => readInteractions(contactId)),
    addInteraction: (interaction) =>
      withFlag('interactionsLoading', async () => {
        const id = await invokeCommand('add_crm_interaction', { interaction });
        await readAfterChange(() => readInteractions(interaction.contact_id), READ_AFTER_CHANGE_FAILED);
        return id;
      }),
    updateInteraction: (id, interaction) =>
      withFlag('interactionsLoading', async () => {
        await invokeCommand('update_crm_interaction', { id, interaction });
        await readAfterChange(() => readInteractions(interaction.contact_id), READ_AFTER_CHANGE_FAILED);
      }),
    deleteInteraction: (id, contactId) =>
      withFlag('interactionsLoading', async () => {
        await invokeCommand('delete_crm_interaction', { id });
        await readAfterChange(() => readInteractions(contactId), READ_AFTER_CHANGE_FAILED);
      }),

    fetchTasks: () => withFlag('tasksLoading', readTasks),
    addTask: (task) =>
      withFlag('tasksLoading', async () => {
        const id = await invokeCommand('add_crm_task', { task });
        await readAfterChange(readTasks, READ_AFTER_CHANGE_FAILED);
        return id;
      }),
    updateTask: (id, task) =>
      withFlag('tasksLoading', async () => {
        await invokeCommand('update_crm_task', { id, task });
        await readAfterChange(readTasks, READ_AFTER_CHANGE_FAILED);
      }),
    deleteTask: (id) =>
      withFlag('tasksLoading', async () => {
        await invokeCommand('delete_crm_task', { id });
        await readAfterChange(readTasks, READ_AFTER_CHANGE_FAILED);
      }),

    fetchInteractionReminders: () =>
      withFlag('interactionRemindersLoading', async () => {
        const reminders = (await invokeCommand('get_crm_interaction_reminders')) ?? [];
        set({ interactionReminders: reminders });
        return reminders;
      }),
    dismissInteractionReminder: async (id) => {
      try {
        await invokeCommand('dismiss_crm_interaction_reminder', { id });
      } catch (error) {
        set({ error: errorText(error) });
        throw error;
      }
      set({ interactionReminders: get().interactionReminders.filter((r) => r.id !== id) });
    },


    clearError: () => set({ error: null }),
  };
});
