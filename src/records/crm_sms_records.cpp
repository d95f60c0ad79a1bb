// Field declarations of the CRM and SMS argument records, in the order that fixes their array shape.
#include "records/crm_sms_records.h"

namespace varqesh {

// Builds the CRM and SMS arguments by pulling fields from the reader in array order, without
// checking or trimming their contents. A new field that older array senders may omit has to be
// read with defaulted, after the existing ones.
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

// A missing status stays none here, so the command can tell it from a status that was sent.
CrmTaskInput CrmTaskInput::read(RecordReader& r) {
  CrmTaskInput v;
  v.contact_id = r.optional<int64_t>("contact_id");
  v.title = r.required<std::string>("title");
  v.description = r.optional<std::string>("description");
  v.due_date = r.optional<std::string>("due_date");
  v.status = r.optional<std::string>("status");
  return v;
}

SmsTemplateInput SmsTemplateInput::read(RecordReader& r) {
  SmsTemplateInput v;
  v.name = r.required<std::string>("name");
  v.body = r.required<std::string>("body");
  return v;
}

// The list must be present, but an empty one passes; a null template_id reads as none, while
// message_text is still required.
SmsCampaignInput SmsCampaignInput::read(RecordReader& r) {
  SmsCampaignInput v;
  v.title = r.required<std::string>("title");
  v.template_id = r.optional<int64_t>("template_id");
  v.message_text = r.required<std::string>("message_text");
  v.contact_ids = r.required<std::vector<int64_t>>("contact_ids");
  return v;
}

// The lengths of phones and contact_ids are not compared here, so three phones with one id are
// read without an error.
BulkSmsInput BulkSmsInput::read(RecordReader& r) {
  BulkSmsInput v;
  v.phones = r.required<std::vector<std::string>>("phones");
  v.message = r.required<std::string>("message");
  v.contact_ids = r.optional<std::vector<int64_t>>("contact_ids");
  return v;
}

}  // namespace varqesh
