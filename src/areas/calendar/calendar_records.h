// The calendar's records: the reminder as the page sends it (CalendarReminderInput) and as it is
// listed (CalendarReminder) and the computed financial event (FinancialEvent, never stored).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "db/record_fields.h"
#include "db/sqlite.h"
#include "records/input_fields.h"
#include "util/json.h"

namespace varqesh {

// The reminder sent to add_calendar_reminder and update_calendar_reminder. The record carries no
// defaults: the commands store a missing event_type as "reminder", a missing color as "#1677ff", a
// missing is_completed as false and a missing description as NULL. Six fields; the array shape needs
// all six (optional ones as null). Keys such as id, created_at or updated_at of a listed reminder
// sent back unchanged are skipped.
struct CalendarReminderInput {
  std::string event_date;
  std::string title;
  std::optional<std::string> description;
  std::optional<std::string> event_type;
  std::optional<std::string> color;
  std::optional<bool> is_completed;

  static constexpr std::string_view record_name = "CalendarReminderInput";
  // Stored as sent (an empty text kept, not defaulted), with the defaults above for what is missing.
  static const InputTable<CalendarReminderInput>& fields();
};

// One stored reminder as get_calendar_reminders lists it.
struct CalendarReminder {
  int64_t id = 0;
  std::string event_date;
  std::string title;
  std::optional<std::string> description;
  std::string event_type;
  std::string color;
  bool is_completed = false;
  std::string created_at;
  std::string updated_at;
  Json to_json() const;
  static constexpr const char* ts_name = "CalendarReminder";
  static const RecordTable<CalendarReminder>& table();
};

// The reminder's fields: its JSON form and its row reader, by column name (the table's own columns);
// the first column that does not read fails the whole list.
const RecordTable<CalendarReminder>& calendar_reminder_fields();

// One entry of the financial events calendar, built from a row of another table for one answer.
// Every key is written; an absent value is null.
struct FinancialEvent {
  std::string id;  // the source's prefix and the row's id
  std::string event_date;
  std::string title;
  std::optional<std::string> description;
  std::string event_type;
  std::string color;
  int64_t amount = 0;
  std::optional<std::string> contact_name;
  std::optional<std::string> status;
  Json to_json() const;
  static constexpr const char* ts_name = "FinancialEvent";
  static const RecordTable<FinancialEvent>& table();
};

}  // namespace varqesh
