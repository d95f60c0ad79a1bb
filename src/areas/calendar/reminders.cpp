// The calendar reminders: one statement per command under the book's lock.
#include "app/app.h"
#include "areas/calendar/calendar.h"

namespace varqesh {

namespace {

// The six stored values of a reminder, its defaults applied; an empty text is kept, not defaulted.
SqlParams reminder_values(const CalendarReminderInput& r) {
  return {r.event_date,  r.title, r.description, r.event_type.value_or("reminder"), r.color.value_or("#1677ff"),
          r.is_completed.value_or(false)};
}

}  // namespace

std::vector<CalendarReminder> get_calendar_reminders(AppHandle& app, const std::string& start_date,
                                                     const std::string& end_date) {
  auto db = app.lock_db();
  return db.conn().query_rows(
      "SELECT id, event_date, title, description, event_type, color, is_completed, created_at, updated_at "
      "FROM calendar_reminders WHERE event_date >= ?1 AND event_date <= ?2 ORDER BY event_date ASC, id DESC",
      {start_date, end_date}, calendar_reminder_fields().reader());
}

int64_t add_calendar_reminder(AppHandle& app, const CalendarReminderInput& reminder) {
  auto db = app.lock_db();
  db.conn().execute(
      "INSERT INTO calendar_reminders (event_date, title, description, event_type, color, is_completed) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
      reminder_values(reminder));
  return db.conn().last_insert_rowid();
}

void update_calendar_reminder(AppHandle& app, int64_t id, const CalendarReminderInput& reminder) {
  SqlParams values = reminder_values(reminder);
  values.emplace_back(id);
  auto db = app.lock_db();
  db.conn().execute(
      "UPDATE calendar_reminders SET event_date = ?1, title = ?2, description = ?3, event_type = ?4, color = ?5, "
      "is_completed = ?6, updated_at = CURRENT_TIMESTAMP WHERE id = ?7",
      values);
}

void toggle_calendar_reminder(AppHandle& app, int64_t id, bool is_completed) {
  auto db = app.lock_db();
  db.conn().execute("UPDATE calendar_reminders SET is_completed = ?1, updated_at = CURRENT_TIMESTAMP WHERE id = ?2",
                    {is_completed, id});
}

void delete_calendar_reminder(AppHandle& app, int64_t id) {
  auto db = app.lock_db();
  db.conn().execute("DELETE FROM calendar_reminders WHERE id = ?1", {id});
}

}  // namespace varqesh
