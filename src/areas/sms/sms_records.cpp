// Field tables of the SMS argument records, in the order that fixes their array shape, the
// field tables of the SMS rows and the JSON form of a direct send's summary.
#include "areas/sms/sms_records.h"

namespace varqesh {

// Ties the members of each SMS record to the names they travel under, one table per record. The
// argument records get an input table, from which statements and their parameters are built; the
// row records get one table for both their JSON form and their row reader. Each table is a
// function-local static, built once on the first call even when threads race for it, and handed
// out by reference. The to_json methods pass the record to its table, so a member without an entry
// there is missing from the JSON.
const InputTable<SmsTemplateInput>& SmsTemplateInput::fields() {
  using T = SmsTemplateInput;
  static const InputTable<T> table({
      input<&T::name>("name", store_trimmed),
      input<&T::body>("body", store_trimmed),
  });
  return table;
}

// No entry is marked store_trimmed, unlike those of the template, so this table asks for no
// trimming of title or message_text.
const InputTable<SmsCampaignInput>& SmsCampaignInput::fields() {
  using C = SmsCampaignInput;
  static const InputTable<C> table({
      input<&C::title>("title"),
      input<&C::template_id>("template_id"),
      input<&C::message_text>("message_text"),
      input<&C::contact_ids>("contact_ids"),
  });
  return table;
}

// In the array form phones comes first, message second and contact_ids third; moving an entry
// changes which value a positional caller supplies.
const InputTable<BulkSmsInput>& BulkSmsInput::fields() {
  using B = BulkSmsInput;
  static const InputTable<B> table({
      input<&B::phones>("phones"),
      input<&B::message>("message"),
      input<&B::contact_ids>("contact_ids"),
  });
  return table;
}

const RecordTable<SmsSetting>& sms_setting_fields() {
  using S = SmsSetting;
  static const RecordTable<S> table({field<&S::key>("key"), field<&S::value>("value")});
  return table;
}

Json SmsSetting::to_json() const { return sms_setting_fields().to_json(*this); }
const RecordTable<SmsSetting>& SmsSetting::table() { return sms_setting_fields(); }

const RecordTable<SmsTemplate>& sms_template_fields() {
  using T = SmsTemplate;
  static const RecordTable<T> table({
      field<&T::id>("id"),
      field<&T::name>("name"),
      field<&T::body>("body"),
      field<&T::created_at>("created_at"),
  });
  return table;
}

Json SmsTemplate::to_json() const { return sms_template_fields().to_json(*this); }
const RecordTable<SmsTemplate>& SmsTemplate::table() { return sms_template_fields(); }

const RecordTable<SmsLogEntry>& sms_log_fields() {
  using E = SmsLogEntry;
  // Two entries carry a second name, the column they are read from: the contact's name arrives as
  // name and the campaign's as title, while the JSON keys stay contact_name and campaign_title.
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
const RecordTable<SmsLogEntry>& SmsLogEntry::table() { return sms_log_fields(); }

const RecordTable<SmsCampaign>& sms_campaign_fields() {
  using C = SmsCampaign;
  static const RecordTable<C> table({
      field<&C::id>("id"),
      field<&C::title>("title"),
      field<&C::template_id>("template_id"),
      field<&C::message_text>("message_text"),
      field<&C::status>("status"),
      field<&C::recipient_count>("recipient_count"),
      field<&C::sent_count>("sent_count"),
      field<&C::failed_count>("failed_count"),
      field<&C::created_at>("created_at"),
      field<&C::scheduled_at>("scheduled_at"),
  });
  return table;
}

Json SmsCampaign::to_json() const { return sms_campaign_fields().to_json(*this); }
const RecordTable<SmsCampaign>& SmsCampaign::table() { return sms_campaign_fields(); }

// contact_name has a single name here, so unlike the log's query, the one for recipients must
// return the joined contact name under exactly that name.
const RecordTable<SmsCampaignRecipient>& sms_campaign_recipient_fields() {
  using R = SmsCampaignRecipient;
  static const RecordTable<R> table({
      field<&R::id>("id"),
      field<&R::contact_id>("contact_id"),
      field<&R::contact_name>("contact_name"),
      field<&R::phone>("phone"),
      field<&R::status>("status"),
      field<&R::error_message>("error_message"),
      field<&R::sent_at>("sent_at"),
  });
  return table;
}

Json SmsCampaignRecipient::to_json() const { return sms_campaign_recipient_fields().to_json(*this); }
const RecordTable<SmsCampaignRecipient>& SmsCampaignRecipient::table() { return sms_campaign_recipient_fields(); }

// The entries are computed ones because a send's summary is put together in memory and has no
// table columns behind it.
const RecordTable<BulkSmsResult>& BulkSmsResult::table() {
  using B = BulkSmsResult;
  static const RecordTable<B> table({
      computed<&B::success>("success"),
      computed<&B::sent_count>("sent_count"),
      computed<&B::failed_count>("failed_count"),
      computed<&B::message>("message"),
      computed<&B::response>("response"),
  });
  return table;
}

Json BulkSmsResult::to_json() const { return table().to_json(*this); }

const RecordTable<SmsCampaignProgress>& SmsCampaignProgress::table() {
  using P = SmsCampaignProgress;
  // campaignId is the one key here not spelled like its member, so a receiver of the progress
  // payload must look for that spelling.
  static const RecordTable<P> table({
      computed<&P::campaign_id>("campaignId"),
      computed<&P::done>("done"),
      computed<&P::total>("total"),
  });
  return table;
}

Json SmsCampaignProgress::to_json() const { return table().to_json(*this); }

}  // namespace varqesh
