// Result records of the attachment commands and of the contact list's money figures, with their
// desktop JSON form (every key present, declared order, null for an absent value). The LAN form of
// any of them is to_lan_json(record.to_json()).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "util/json.h"

namespace varqesh {

// One file attached to an expense or income.
struct Attachment {
  int64_t id = 0;
  std::string entity_type;
  int64_t entity_id = 0;  // negative while the owner is not saved yet
  std::string file_name;
  std::string stored_name;
  std::optional<std::string> mime_type;
  int64_t size_bytes = 0;
  std::optional<std::string> description;
  std::optional<std::string> created_at;
  std::string full_path;  // the attachments folder joined with stored_name
  Json to_json() const;
};

// The money figures of one contact for the contact list.
struct ContactSummary {
  int64_t document_count = 0;
  int64_t purchase_total = 0;
  int64_t debt_total = 0;
  int64_t manual_receipt_total = 0;
  int64_t manual_payment_total = 0;
  int64_t installment_debt_total = 0;
  int64_t net_balance = 0;
  bool has_cheque = false;
  Json to_json() const;
};

// The answer of get_contact_summaries: one member per contact that has figures, keyed by the
// contact's id in decimal digits; {} when there are none. The desktop form lists the contacts by id.
Json contact_summaries_json(const std::map<int64_t, ContactSummary>& summaries);

}  // namespace varqesh
