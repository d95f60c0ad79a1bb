// Field declarations of the CRM argument records, in the order that fixes their array shape.
#include "records/crm_records.h"

namespace varqesh {

// Turns the reader's fields into CRM records, leaving absent values as none for the commands to
// fill. The two defaulted reads must stay last: [7, "call", null, null] is accepted, while title
// and body need their elements even when null.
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

// No field here is defaulted, so the array shape needs five elements, as in [null, "Call back",
// null, null, null] for a task without a contact.
CrmTaskInput CrmTaskInput::read(RecordReader& r) {
  CrmTaskInput v;
  v.contact_id = r.optional<int64_t>("contact_id");
  v.title = r.required<std::string>("title");
  v.description = r.optional<std::string>("description");
  v.due_date = r.optional<std::string>("due_date");
  v.status = r.optional<std::string>("status");
  return v;
}

}  // namespace varqesh
