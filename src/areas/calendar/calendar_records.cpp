// Field declarations, JSON forms and the row mapping of the calendar's records.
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

Json CalendarReminder::to_json() const {
  Json j = Json::object();
  j["id"] = id;
  j["event_date"] = event_date;
  j["title"] = title;
  j["description"] = json_or_null(description);
  j["event_type"] = event_type;
  j["color"] = color;
  j["is_completed"] = is_completed;
  j["created_at"] = created_at;
  j["updated_at"] = updated_at;
  return j;
}

CalendarReminder map_calendar_reminder_row(const Row& r) {
  CalendarReminder c;
  c.id = r.integer(0);
  c.event_date = r.text(1);
  c.title = r.text(2);
  c.description = r.opt_text(3);
  c.event_type = r.text(4);
  c.color = r.text(5);
  c.is_completed = r.flag(6);
  c.created_at = r.text(7);
  c.updated_at = r.text(8);
  return c;
}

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
