// Result records of the contact list's money figures, with their desktop JSON form (every key
// present, declared order). The LAN form of any of them is to_lan_json(record.to_json()).
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "util/json.h"

namespace varqesh {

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
