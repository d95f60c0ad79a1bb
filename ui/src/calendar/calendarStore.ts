// The calendar's data: the user's reminders and the financial events of the month on screen, and
// the commands that add, change, tick off and delete reminders. The screen reloads the month after
// every change; the store only answers what each command answered.

import { create } from 'zustand';
import { invokeCommand, invokeUntyped } from '../kit/commandClient';

// A reminder as get_calendar_reminders lists it; dates are Gregorian "YYYY-MM-DD", the two times
// the book's UTC time.
export interface CalendarReminder {
  id: number;
  event_date: string;
  title: string;
  description: string | null;
  event_type: string;
  color: string;
  is_completed: boolean;
  created_at: string;
  updated_at: string;
}

// A reminder as add_calendar_reminder and update_calendar_reminder take it. The back end stores a
// missing type as "reminder", a missing colour as "#1677ff" and a missing done flag as false.
export interface CalendarReminderInput {
  event_date: string;
  title: string;
  description?: string | null;
  event_type?: string | null;
  color?: string | null;
  is_completed?: boolean | null;
}

// One computed entry of the financial events calendar (never stored): a cheque or instalment due,
// an expense or top-up, an invoice due or dated, a manual debt due.
export interface FinancialEvent {
  id: string;
  event_date: string;
  title: string;
  description: string | null;
  event_type: string;
  color: string;
  amount: number | null;
  contact_name: string | null;
  status: string | null;
}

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
        invokeUntyped<CalendarReminder[] | null>('get_calendar_reminders', range),
        invokeUntyped<FinancialEvent[] | null>('get_financial_events', range),
      ]);
    } catch (error) {
      if (load !== latestLoad) return;
      throw error;
    }
    if (load !== latestLoad) return;
    set({ reminders: lists[0] ?? [], financialEvents: lists[1] ?? [] });
  },

  addReminder: (reminder) => invokeUntyped<number>('add_calendar_reminder', { reminder }),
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
