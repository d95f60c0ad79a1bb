// The CRM records: field declarations of the argument records, in the order that fixes their array
// shape, the JSON forms of the listed records and their row mappers.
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

Json CrmInteraction::to_json() const {
  Json j = Json::object();
  j["id"] = id;
  j["contact_id"] = contact_id;
  j["contact_name"] = json_or_null(contact_name);
  j["interaction_type"] = interaction_type;
  j["title"] = json_or_null(title);
  j["body"] = json_or_null(body);
  j["next_contact_date"] = json_or_null(next_contact_date);
  j["reminder_enabled"] = reminder_enabled;
  j["created_at"] = created_at;
  j["created_by"] = json_or_null(created_by);
  return j;
}

Json CrmTask::to_json() const {
  Json j = Json::object();
  j["id"] = id;
  j["contact_id"] = json_or_null(contact_id);
  j["contact_name"] = json_or_null(contact_name);
  j["title"] = title;
  j["description"] = json_or_null(description);
  j["due_date"] = json_or_null(due_date);
  j["status"] = status;
  j["created_at"] = created_at;
  j["created_by"] = json_or_null(created_by);
  return j;
}

CrmInteraction map_crm_interaction_row(const Row& r) {
  CrmInteraction i;
  // The reminder flag is read ahead of the other columns, so its error wins over theirs.
  i.reminder_enabled = r.flag(7);
  i.id = r.integer(0);
  i.contact_id = r.integer(1);
  i.contact_name = r.opt_text(2);
  i.interaction_type = r.text(3);
  i.title = r.opt_text(4);
  i.body = r.opt_text(5);
  i.next_contact_date = r.opt_text(6);
  i.created_at = r.text(8);
  i.created_by = r.opt_integer(9);
  return i;
}

CrmTask map_crm_task_row(const Row& r) {
  CrmTask t;
  t.id = r.integer(0);
  t.contact_id = r.opt_integer(1);
  t.contact_name = r.opt_text(2);
  t.title = r.text(3);
  t.description = r.opt_text(4);
  t.due_date = r.opt_text(5);
  t.status = r.text(6);
  t.created_at = r.text(7);
  t.created_by = r.opt_integer(8);
  return t;
}

}  // namespace varqesh
