// Argument records of the CRM and SMS commands (desktop channel only): an interaction with a
// contact, a CRM task, an SMS template, an SMS campaign and one text sent at once to several
// numbers. Trimming, the "pending" status and every other default are the commands' work.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/reader.h"

namespace varqesh {

// The last two fields may be left off the end of the array shape (at least four elements).
struct CrmInteractionInput {
  int64_t contact_id = 0;
  std::string interaction_type;
  std::optional<std::string> title;
  std::optional<std::string> body;
  std::optional<std::string> next_contact_date;
  std::optional<bool> reminder_enabled;  // none: off

  static constexpr std::string_view record_name = "CrmInteractionInput";
  static CrmInteractionInput read(RecordReader& r);
};

struct CrmTaskInput {
  std::optional<int64_t> contact_id;
  std::string title;
  std::optional<std::string> description;
  std::optional<std::string> due_date;
  std::optional<std::string> status;  // none: "pending"

  static constexpr std::string_view record_name = "CrmTaskInput";
  static CrmTaskInput read(RecordReader& r);
};

struct SmsTemplateInput {
  std::string name;
  std::string body;

  static constexpr std::string_view record_name = "SmsTemplateInput";
  static SmsTemplateInput read(RecordReader& r);
};

struct SmsCampaignInput {
  std::string title;
  std::optional<int64_t> template_id;
  std::string message_text;
  std::vector<int64_t> contact_ids;  // required, may be empty

  static constexpr std::string_view record_name = "SmsCampaignInput";
  static SmsCampaignInput read(RecordReader& r);
};

// The n-th contact id goes with the n-th phone in the SMS log; none or a shorter list leaves the
// remaining log rows without a contact.
struct BulkSmsInput {
  std::vector<std::string> phones;
  std::string message;
  std::optional<std::vector<int64_t>> contact_ids;

  static constexpr std::string_view record_name = "BulkSmsInput";
  static BulkSmsInput read(RecordReader& r);
};

}  // namespace varqesh
