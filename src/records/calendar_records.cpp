// Field declarations of the calendar reminder record.
#include "records/calendar_records.h"

namespace varqesh {

// Fills a reminder from the reader one field at a time; the call order is the array shape, so
// swapping two lines would put a title into event_date.
CalendarReminderInput CalendarReminderInput::read(RecordReader& r) {
  CalendarReminderInput v;
  v.event_date = r.required<std::string>("event_date");
  v.title = r.required<std::string>("title");
  v.description = r.optional<std::string>("description");
  v.event_type = r.optional<std::string>("event_type");
  v.color = r.optional<std::string>("color");
  v.is_completed = r.optional<bool>("is_completed");
  return v;
}

}  // namespace varqesh
