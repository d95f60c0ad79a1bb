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

const RecordTable<FinancialEvent>& FinancialEvent::table() {
  using F = FinancialEvent;
  static const RecordTable<F> table({
      computed<&F::id>("id"),
      computed<&F::event_date>("event_date"),
      computed<&F::title>("title"),
      computed<&F::description>("description"),
      computed<&F::event_type>("event_type"),
      computed<&F::color>("color"),
      computed<&F::amount>("amount"),
      computed<&F::contact_name>("contact_name"),
      computed<&F::status>("status"),
  });
  return table;
}

Json FinancialEvent::to_json() const { return table().to_json(*this); }

}  // namespace varqesh
