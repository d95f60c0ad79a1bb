// The SMS records: the three argument records of the SMS commands (a template, a campaign, one text
// sent at once to several numbers), the rows the SMS commands answer (a setting, a template, a log
// row, a campaign, a campaign recipient), the summary of a direct send, and the contact a campaign
// is addressed to while it is being built. Result records write every key in declared order, an
// absent value as null.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/record_fields.h"
#include "records/input_fields.h"
#include "util/json.h"

namespace varqesh {

// ---- Argument records ----

// Stored with both texts trimmed.
struct SmsTemplateInput {
  std::string name;
  std::string body;

  static constexpr std::string_view record_name = "SmsTemplateInput";
  static const InputTable<SmsTemplateInput>& fields();
};

struct SmsCampaignInput {
  std::string title;
  std::optional<int64_t> template_id;
  std::string message_text;
  std::vector<int64_t> contact_ids;  // required, may be empty

  static constexpr std::string_view record_name = "SmsCampaignInput";
  static const InputTable<SmsCampaignInput>& fields();
};

// The n-th contact id goes with the n-th phone in the SMS log; none or a shorter list leaves the
// remaining log rows without a contact.
struct BulkSmsInput {
  std::vector<std::string> phones;
  std::string message;
  std::optional<std::vector<int64_t>> contact_ids;

  static constexpr std::string_view record_name = "BulkSmsInput";
  static const InputTable<BulkSmsInput>& fields();
};

// ---- Result records ----

struct SmsSetting {
  std::string key;
  std::optional<std::string> value;
  Json to_json() const;
  static constexpr const char* ts_name = "SmsSetting";
  static const RecordTable<SmsSetting>& table();
};

// Its fields, read from the columns key and value.
const RecordTable<SmsSetting>& sms_setting_fields();

struct SmsTemplate {
  int64_t id = 0;
  std::string name;
  std::string body;
  std::string created_at;
  Json to_json() const;
  static constexpr const char* ts_name = "SmsTemplate";
  static const RecordTable<SmsTemplate>& table();
};

// Its fields, read from the template's columns.
const RecordTable<SmsTemplate>& sms_template_fields();

// One row of the SMS log with the names of its contact and campaign, when they still exist.
struct SmsLogEntry {
  int64_t id = 0;
  std::optional<int64_t> contact_id;
  std::optional<std::string> contact_name;
  std::string phone;
  std::string message;
  std::string direction;
  std::string status;
  std::optional<int64_t> campaign_id;
  std::optional<std::string> campaign_title;
  std::optional<std::string> response;
  std::string sent_at;
  Json to_json() const;
  static constexpr const char* ts_name = "SmsLogEntry";
  static const RecordTable<SmsLogEntry>& table();
};

// Its fields, read from the log's columns and the contact's and campaign's names joined to them.
const RecordTable<SmsLogEntry>& sms_log_fields();

struct SmsCampaign {
  int64_t id = 0;
  std::string title;
  std::optional<int64_t> template_id;
  std::optional<std::string> message_text;
  std::string status;
  int64_t recipient_count = 0;
  int64_t sent_count = 0;
  int64_t failed_count = 0;
  std::string created_at;
  std::optional<std::string> scheduled_at;
  Json to_json() const;
  static constexpr const char* ts_name = "SmsCampaign";
  static const RecordTable<SmsCampaign>& table();
};

// Its fields, read from the campaign's columns.
const RecordTable<SmsCampaign>& sms_campaign_fields();

struct SmsCampaignRecipient {
  int64_t id = 0;
  std::optional<int64_t> contact_id;
  std::optional<std::string> contact_name;
  std::string phone;
  std::string status;
  std::optional<std::string> error_message;
  std::optional<std::string> sent_at;
  Json to_json() const;
  static constexpr const char* ts_name = "SmsCampaignRecipient";
  static const RecordTable<SmsCampaignRecipient>& table();
};

// Its fields, read from the recipient's columns and its contact's name joined to them as contact_name.
const RecordTable<SmsCampaignRecipient>& sms_campaign_recipient_fields();

// What a direct send answers. A gateway that refused or could not be reached is a normal answer
// with success false and the reason in `message`.
struct BulkSmsResult {
  bool success = false;
  int64_t sent_count = 0;
  int64_t failed_count = 0;
  std::string message;
  std::optional<std::string> response;  // the gateway's reply as compact JSON text
  Json to_json() const;
  static constexpr const char* ts_name = "BulkSmsResult";
  static const RecordTable<BulkSmsResult>& table();
};

// How far a campaign's sending is: the recipients whose chunk has been answered (sent or failed) of
// all the campaign's recipients (the payload of kSmsCampaignProgressEvent).
struct SmsCampaignProgress {
  int64_t campaign_id = 0;
  int64_t done = 0;
  int64_t total = 0;
  Json to_json() const;
  static constexpr const char* ts_name = "SmsCampaignProgress";
  static const RecordTable<SmsCampaignProgress>& table();
};

// ---- Rows used while a campaign is built (never sent as they are) ----

// A chosen contact with its main phone (phone_fax when it holds anything, else phone).
struct CampaignContact {
  int64_t id = 0;
  std::string name;
  std::optional<std::string> phone;
};

// A campaign recipient: the contact, its normalised number and the number as the contact's card
// holds it.
struct CampaignRecipient {
  int64_t contact_id = 0;
  std::string name;
  std::string phone;
  std::string shown_phone;
};

}  // namespace varqesh
