// The calendar reminder as the page sends it to add_calendar_reminder and update_calendar_reminder.
// The record carries no defaults: the commands store a missing event_type as "reminder", a missing
// color as "#1677ff", a missing is_completed as false and a missing description as NULL.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "records/reader.h"

namespace varqesh {

// Six fields; the array shape needs all six (optional ones as null). Keys such as id, created_at or
// updated_at of a listed reminder sent back unchanged are skipped.
struct CalendarReminderInput {
  std::string event_date;
  std::string title;
  std::optional<std::string> description;
  std::optional<std::string> event_type;
  std::optional<std::string> color;
  std::optional<bool> is_completed;

  static constexpr std::string_view record_name = "CalendarReminderInput";
  static CalendarReminderInput read(RecordReader& r);
};

}  // namespace varqesh
