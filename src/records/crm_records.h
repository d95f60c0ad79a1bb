// Argument records of the CRM commands (desktop channel only): an interaction with a contact and a
// CRM task. Trimming, the "pending" status and every other default are the commands' work.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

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

}  // namespace varqesh
