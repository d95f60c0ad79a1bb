// The calendar reminders: one statement per command under the book's lock.
#include "app/app.h"
#include "areas/calendar/calendar.h"

namespace varqesh {

// Lists, stores, completes and deletes calendar reminders. Adding and updating share one field
// table, so both build their SQL and parameters from the same definition, and only the listing
// returns rows.
std::vector<CalendarReminder> get_calendar_reminders(AppHandle& app, const std::string& start_date,
                                                     const std::string& end_date) {
  auto db = app.lock_db();
  // Both bounds are inclusive, so equal dates list a single day; within a day the highest id comes
  // first.
  return db.conn().query_rows(
      "SELECT id, event_date, title, description, event_type, color, is_completed, created_at, updated_at "
      "FROM calendar_reminders WHERE event_date >= ?1 AND event_date <= ?2 ORDER BY event_date ASC, id DESC",
      {start_date, end_date}, calendar_reminder_fields().reader());
}

int64_t add_calendar_reminder(AppHandle& app, const CalendarReminderInput& reminder) {
  auto db = app.lock_db();
  db.conn().execute(CalendarReminderInput::fields().insert_sql("calendar_reminders"),
                    CalendarReminderInput::fields().params(reminder));
  // Read under the same lock as the insert, since another insert on this connection would replace
  // the value.
  return db.conn().last_insert_rowid();
}

void update_calendar_reminder(AppHandle& app, int64_t id, const CalendarReminderInput& reminder) {
  NamedParams params = CalendarReminderInput::fields().params(reminder);
  // The input carries no id, so the WHERE clause's :id is bound here.
  params.set("id", id);
  auto db = app.lock_db();
  // Replaces the whole reminder: a missing is_completed goes back to false.
  db.conn().execute(CalendarReminderInput::fields().update_sql("calendar_reminders",
                                                               {{"updated_at", "CURRENT_TIMESTAMP"}}, "id = :id"),
                    params);
}

void toggle_calendar_reminder(AppHandle& app, int64_t id, bool is_completed) {
  auto db = app.lock_db();
  db.conn().execute("UPDATE calendar_reminders SET is_completed = ?1, updated_at = CURRENT_TIMESTAMP WHERE id = ?2",
                    {is_completed, id});
}

void delete_calendar_reminder(AppHandle& app, int64_t id) {
  auto db = app.lock_db();
  // An id with no row deletes nothing and raises no error.
  db.conn().execute("DELETE FROM calendar_reminders WHERE id = ?1", {id});
}

}  // namespace varqesh
