// CRM: one contact's interactions, every follow-up task and the active next-contact reminders of all
// contacts. The contacts' balances of the sidebar are the contact summaries, read through the
// contacts store.
//
// Every action that sets a loading flag first clears `error`; on failure it keeps the failure's
// text in `error`, clears the flag and rejects with the failure. A change whose command succeeded
// resolves even when the reading of the list after it fails (kit/storeChanges): the change is
// made, and a rejection would invite the user to make it twice.

import { create } from 'zustand';
import { errorText, invokeCommand, invokeUntyped } from '../kit/commandClient';
import { readAfterChange } from '../kit/storeChanges';

// One recorded contact moment, as get_crm_interactions and get_crm_interaction_reminders list it.
// Dates are Gregorian "YYYY-MM-DD"; created_at is the book's UTC time.
export interface CrmInteraction {
  id: number;
  contact_id: number;
  contact_name: string | null;
  interaction_type: string;
  title: string | null;
  body: string | null;
  next_contact_date: string | null;
  reminder_enabled: boolean;
  created_at: string;
  created_by: number | null;
}

// An interaction as add_crm_interaction and update_crm_interaction take it.
export interface CrmInteractionInput {
  contact_id: number;
  interaction_type: string;
  title?: string | null;
  body?: string | null;
  next_contact_date?: string | null;
  reminder_enabled?: boolean | null;
}

// One follow-up task as get_crm_tasks lists it.
export interface CrmTask {
  id: number;
  contact_id: number | null;
  contact_name: string | null;
  title: string;
  description: string | null;
  due_date: string | null;
  status: string;
  created_at: string;
  created_by: number | null;
}

// A task as add_crm_task and update_crm_task take it; every field is written, so a status left out
// sets the task back to "pending".
export interface CrmTaskInput {
  contact_id?: number | null;
  title: string;
  description?: string | null;
  due_date?: string | null;
  status?: string | null;
}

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
    const list = (await invokeUntyped<CrmInteraction[] | null>('get_crm_interactions', { contactId })) ?? [];
    if (read === latestInteractionsRead) set({ interactions: list });
    return list;
  }

  async function readTasks(): Promise<CrmTask[]> {
    const tasks = (await invokeUntyped<CrmTask[] | null>('get_crm_tasks')) ?? [];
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
        const id = await invokeUntyped<number>('add_crm_interaction', { interaction });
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
        const id = await invokeUntyped<number>('add_crm_task', { task });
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
        const reminders = (await invokeUntyped<CrmInteraction[] | null>('get_crm_interaction_reminders')) ?? [];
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
