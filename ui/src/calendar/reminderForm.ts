// The reminder form's fields and the record a save sends: a new reminder starts as a blue
// "reminder", an edited one from its own fields; choosing a type also picks that type's colour.

import type { CalendarReminder, CalendarReminderInput } from './calendarStore';
import { typeLook } from './calendarMonth';

export interface ReminderDraft {
  title: string;
  description: string;
  eventType: string;
  color: string;
}

export const TITLE_MAX = 100;
export const DESCRIPTION_MAX = 500;

export function newDraft(): ReminderDraft {
  return { title: '', description: '', eventType: 'reminder', color: '#1677ff' };
}

export function draftOf(reminder: CalendarReminder): ReminderDraft {
  return {
    title: reminder.title, description: reminder.description ?? '', eventType: reminder.event_type, color: reminder.color,
  };
}

export function withType(draft: ReminderDraft, eventType: string): ReminderDraft {
  return { ...draft, eventType, color: typeLook(eventType).color };
}

// The record for the chosen day, or null when the title is blank. A blank description is sent as
// none; an edited reminder keeps its done flag.
export function reminderInput(draft: ReminderDraft, date: string, editing: CalendarReminder | null): CalendarReminderInput | null {
  const title = draft.title.trim();
  if (!title) return null;
  const description = draft.description.trim();
  return {
    event_date: date,
    title,
    description: description || null,
    event_type: draft.eventType,
    color: draft.color,
    is_completed: editing ? editing.is_completed : false,
  };
}
