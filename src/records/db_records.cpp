// JSON forms of the result records of the areas not built yet.
#include "records/db_records.h"

namespace varqesh {

// Turns CRM rows into JSON objects for the page, with optional members going through json_or_null
// so that their keys stay present. The keys are what the page reads, so renaming one changes its
// contract.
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

// Here contact_id may be null, unlike an interaction's, because a task can exist without a
// contact.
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

}  // namespace varqesh
