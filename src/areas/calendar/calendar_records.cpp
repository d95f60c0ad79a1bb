// Field declarations and JSON forms of the calendar's records.
#include "areas/calendar/calendar_records.h"

namespace varqesh {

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

const RecordTable<CalendarReminder>& calendar_reminder_fields() {
  using C = CalendarReminder;
  static const RecordTable<C> table({
      field<&C::id>("id"),
      field<&C::event_date>("event_date"),
      field<&C::title>("title"),
      field<&C::description>("description"),
      field<&C::event_type>("event_type"),
      field<&C::color>("color"),
      field<&C::is_completed>("is_completed"),
      field<&C::created_at>("created_at"),
      field<&C::updated_at>("updated_at"),
  });
  return table;
}

Json CalendarReminder::to_json() const { return calendar_reminder_fields().to_json(*this); }
const RecordTable<CalendarReminder>& CalendarReminder::table() { return calendar_reminder_fields(); }

Json FinancialEvent::to_json() const {
  Json j = Json::object();
  j["id"] = id;
  j["event_date"] = event_date;
  j["title"] = title;
  j["description"] = json_or_null(description);
  j["event_type"] = event_type;
  j["color"] = color;
  j["amount"] = amount;
  j["contact_name"] = json_or_null(contact_name);
  j["status"] = json_or_null(status);
  return j;
}

}  // namespace varqesh
