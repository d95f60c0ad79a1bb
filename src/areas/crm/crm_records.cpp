// The CRM records: field declarations of the argument records, in the order that fixes their array
// shape, and the field tables of the listed records.
#include "areas/crm/crm_records.h"

namespace varqesh {

CrmInteractionInput CrmInteractionInput::read(RecordReader& r) {
  CrmInteractionInput v;
  v.contact_id = r.required<int64_t>("contact_id");
  v.interaction_type = r.required<std::string>("interaction_type");
  v.title = r.optional<std::string>("title");
  v.body = r.optional<std::string>("body");
  v.next_contact_date = r.defaulted<std::optional<std::string>>("next_contact_date");
  v.reminder_enabled = r.defaulted<std::optional<bool>>("reminder_enabled");
  return v;
}

CrmTaskInput CrmTaskInput::read(RecordReader& r) {
  CrmTaskInput v;
  v.contact_id = r.optional<int64_t>("contact_id");
  v.title = r.required<std::string>("title");
  v.description = r.optional<std::string>("description");
  v.due_date = r.optional<std::string>("due_date");
  v.status = r.optional<std::string>("status");
  return v;
}

const RecordTable<CrmInteraction>& crm_interaction_fields() {
  using I = CrmInteraction;
  static const RecordTable<I> table({
      field<&I::id>("id"),
      field<&I::contact_id>("contact_id"),
      field<&I::contact_name>("contact_name"),
      field<&I::interaction_type>("interaction_type"),
      field<&I::title>("title"),
      field<&I::body>("body"),
      field<&I::next_contact_date>("next_contact_date"),
      // Read ahead of the other columns, so its error wins over theirs.
      read_first(field<&I::reminder_enabled>("reminder_enabled")),
      field<&I::created_at>("created_at"),
      field<&I::created_by>("created_by"),
  });
  return table;
}

Json CrmInteraction::to_json() const { return crm_interaction_fields().to_json(*this); }
const RecordTable<CrmInteraction>& CrmInteraction::table() { return crm_interaction_fields(); }

const RecordTable<CrmTask>& crm_task_fields() {
  using T = CrmTask;
  static const RecordTable<T> table({
      field<&T::id>("id"),
      field<&T::contact_id>("contact_id"),
      field<&T::contact_name>("contact_name"),
      field<&T::title>("title"),
      field<&T::description>("description"),
      field<&T::due_date>("due_date"),
      field<&T::status>("status"),
      field<&T::created_at>("created_at"),
      field<&T::created_by>("created_by"),
  });
  return table;
}

Json CrmTask::to_json() const { return crm_task_fields().to_json(*this); }
const RecordTable<CrmTask>& CrmTask::table() { return crm_task_fields(); }

}  // namespace varqesh
