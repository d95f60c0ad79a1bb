// Field declarations and JSON forms of the calendar's records.
#include "areas/calendar/calendar_records.h"

namespace varqesh {

namespace {

// Ties the members of the calendar's records to their outside names, one table per record, and
// turns optional inputs that are absent into default SQL values. The tables are function-local
// statics, built on the first call and then shared by reference; the to_json methods read their
// record through them. Only an absent type is replaced here: an empty string counts as present and
// is kept.
SqlValue store_reminder_type(const std::optional<std::string>& type) { return type.value_or("reminder"); }
SqlValue store_reminder_color(const std::optional<std::string>& color) { return color.value_or("#1677ff"); }
// A missing flag and an explicit false give the same stored value.
SqlValue store_reminder_completed(const std::optional<bool>& completed) { return completed.value_or(false); }

}  // namespace

const InputTable<CalendarReminderInput>& CalendarReminderInput::fields() {
  using C = CalendarReminderInput;
  // The last three entries name a store function, which supplies the default; the first three have
  // none.
  static const InputTable<C> table({
      input<&C::event_date>("event_date"),
      input<&C::title>("title"),
      input<&C::description>("description"),
      input<&C::event_type>("event_type", store_reminder_type),
      input<&C::color>("color", store_reminder_color),
      input<&C::is_completed>("is_completed", store_reminder_completed),
  });
  return table;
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
// Hands out the same table object that to_json uses, so both follow one list of fields.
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
