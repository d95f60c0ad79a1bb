// The calendar: the user's dated reminders, kept in calendar_reminders, and the financial events,
// computed for a range of days from the due dates and dates that other tables already hold (cheques,
// instalments, expenses and incomes, invoices, manual debts). Nothing of the events is stored.
//
// Dates are texts compared as text, both ends of a range included: the page sends Gregorian
// "YYYY-MM-DD" days, and a stored date with a time of day after it falls after that day. A start
// after the end selects nothing. Neither date is checked.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "areas/calendar/calendar_records.h"

namespace varqesh {

class AppHandle;
class Connection;

// The reminders dated from `start_date` to `end_date`, by date and, within a day, newest first.
std::vector<CalendarReminder> get_calendar_reminders(AppHandle& app, const std::string& start_date,
                                                     const std::string& end_date);

// Stores a new reminder and gives its id. A missing event type is "reminder", a missing colour
// "#1677ff", a missing done flag false; nothing is trimmed or checked.
int64_t add_calendar_reminder(AppHandle& app, const CalendarReminderInput& reminder);

// Rewrites every field of the reminder with the same defaults as adding, so a field left out is
// reset, not kept, and stamps updated_at. An id that names no reminder changes nothing.
void update_calendar_reminder(AppHandle& app, int64_t id, const CalendarReminderInput& reminder);

// Sets the done flag and stamps updated_at. An id that names no reminder changes nothing.
void toggle_calendar_reminder(AppHandle& app, int64_t id, bool is_completed);

// An id that names no reminder changes nothing.
void delete_calendar_reminder(AppHandle& app, int64_t id);

// The financial events from `start_date` to `end_date`, in a stable order by event_date (byte order
// of the texts): events of one date keep the order of their sources, then of each source's rows.
// Any failing read of any source fails the whole list.
std::vector<FinancialEvent> build_financial_events(Connection& conn, const std::string& start_date,
                                                   const std::string& end_date);
// The same under the book's lock, for the command.
std::vector<FinancialEvent> get_financial_events(AppHandle& app, const std::string& start_date,
                                                 const std::string& end_date);

}  // namespace varqesh
