// The calendar's data: the user's reminders and the financial events of the month on screen, and
// the commands that add, change, tick off and delete reminders. The screen reloads the month after
// every change; the store only answers what each command answered.

import { create } from 'zustand';
import { invokeCommand } from '../kit/commandClient';
import type { CalendarReminder, CalendarReminderInput, FinancialEvent } from '../contract/commands';

// A reminder as get_calendar_reminders lists it, and as add_calendar_reminder and
// update_calendar_reminder take it.
export type { CalendarReminder, CalendarReminderInput } from '../contract/commands';

// One computed entry of the financial events calendar (never stored): a cheque or instalment due,
// an expense or top-up, an invoice due or dated, a manual debt due.
export type { FinancialEvent } from '../contract/commands';

interface CalendarState {
  reminders: CalendarReminder[];
  financialEvents: FinancialEvent[];
  fetchAll: (startDate: string, endDate: string) => Promise<void>;
  addReminder: (reminder: CalendarReminderInput) => Promise<number>;
  updateReminder: (id: number, reminder: CalendarReminderInput) => Promise<void>;
  deleteReminder: (id: number) => Promise<void>;
  toggleReminder: (id: number, isCompleted: boolean) => Promise<void>;
}

// Raised by every month load. Paging quickly through the months starts loads that may answer out
// of order; only the latest one may fill the lists, or the grid of one month would show (and the
// month's totals would add up) the entries of another.
let latestLoad = 0;

export const useCalendarStore = create<CalendarState>()((set) => ({
  reminders: [],
  financialEvents: [],

  // Both lists of one range, asked for at once. Either failing leaves both lists as they were and
  // rejects with its error; a load overtaken by a later one resolves without touching them, even
  // when it failed: its month is no longer on screen.
  fetchAll: async (startDate, endDate) => {
    const load = ++latestLoad;
    const range = { startDate, endDate };
    let lists: [CalendarReminder[] | null, FinancialEvent[] | null];
    try {
      lists = await Promise.all([
        invokeCommand('get_calendar_reminders', range),
        // The contract does not type this answer yet.
        invokeCommand('get_financial_events', range),
      ]);
    } catch (error) {
      if (load !== latestLoad) return;
      throw error;
    }
    if (load !== latestLoad) return;
    set({ reminders: lists[0] ?? [], financialEvents: lists[1] ?? [] });
  },

  addReminder: (reminder) => invokeCommand('add_calendar_reminder', { reminder }),
  updateReminder: async (id, reminder) => {
    await invokeCommand('update_calendar_reminder', { id, reminder });
  },
  deleteReminder: async (id) => {
    await invokeCommand('delete_calendar_reminder', { id });
  },
  toggleReminder: async (id, isCompleted) => {
    await invokeCommand('toggle_calendar_reminder', { id, isCompleted });
  },
}));
