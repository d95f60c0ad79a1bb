// Field declarations of the SMS argument records, in the order that fixes their array shape, and the
// JSON forms of the SMS result records.
#include "areas/sms/sms_records.h"

namespace varqesh {

SmsTemplateInput SmsTemplateInput::read(RecordReader& r) {
  SmsTemplateInput v;
  v.name = r.required<std::string>("name");
  v.body = r.required<std::string>("body");
  return v;
}

SmsCampaignInput SmsCampaignInput::read(RecordReader& r) {
  SmsCampaignInput v;
  v.title = r.required<std::string>("title");
  v.template_id = r.optional<int64_t>("template_id");
  v.message_text = r.required<std::string>("message_text");
  v.contact_ids = r.required<std::vector<int64_t>>("contact_ids");
  return v;
}

BulkSmsInput BulkSmsInput::read(RecordReader& r) {
  BulkSmsInput v;
  v.phones = r.required<std::vector<std::string>>("phones");
  v.message = r.required<std::string>("message");
  v.contact_ids = r.optional<std::vector<int64_t>>("contact_ids");
  return v;
}

Json SmsSetting::to_json() const {
  Json j = Json::object();
  j["key"] = key;
  j["value"] = json_or_null(value);
  return j;
}

Json SmsTemplate::to_json() const {
  Json j = Json::object();
  j["id"] = id;
  j["name"] = name;
  j["body"] = body;
  j["created_at"] = created_at;
  return j;
}

const RecordTable<SmsLogEntry>& sms_log_fields() {
  using E = SmsLogEntry;
  static const RecordTable<E> table({
      field<&E::id>("id"),
      field<&E::contact_id>("contact_id"),
      field<&E::contact_name>("contact_name", "name"),
      field<&E::phone>("phone"),
      field<&E::message>("message"),
      field<&E::direction>("direction"),
      field<&E::status>("status"),
      field<&E::campaign_id>("campaign_id"),
      field<&E::campaign_title>("campaign_title", "title"),
      field<&E::response>("response"),
      field<&E::sent_at>("sent_at"),
  });
  return table;
}

Json SmsLogEntry::to_json() const { return sms_log_fields().to_json(*this); }

Json SmsCampaign::to_json() const {
  Json j = Json::object();
  j["id"] = id;
  j["title"] = title;
  j["template_id"] = json_or_null(template_id);
  j["message_text"] = json_or_null(message_text);
  j["status"] = status;
  j["recipient_count"] = recipient_count;
  j["sent_count"] = sent_count;
  j["failed_count"] = failed_count;
  j["created_at"] = created_at;
  j["scheduled_at"] = json_or_null(scheduled_at);
  return j;
}

Json SmsCampaignRecipient::to_json() const {
  Json j = Json::object();
  j["id"] = id;
  j["contact_id"] = json_or_null(contact_id);
  j["contact_name"] = json_or_null(contact_name);
  j["phone"] = phone;
  j["status"] = status;
  j["error_message"] = json_or_null(error_message);
  j["sent_at"] = json_or_null(sent_at);
  return j;
}

Json BulkSmsResult::to_json() const {
  Json j = Json::object();
  j["success"] = success;
  j["sent_count"] = sent_count;
  j["failed_count"] = failed_count;
  j["message"] = message;
  j["response"] = json_or_null(response);
  return j;
}

}  // namespace varqesh
