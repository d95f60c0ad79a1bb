// JSON forms of the contact-summary result records.
#include "records/result_records.h"

#include <string>

namespace varqesh {

// Copies net_balance as stored rather than working it out from the other totals, so whoever fills
// the record must keep them in agreement.
Json ContactSummary::to_json() const {
  Json j = Json::object();
  j["document_count"] = document_count;
  j["purchase_total"] = purchase_total;
  j["debt_total"] = debt_total;
  j["manual_receipt_total"] = manual_receipt_total;
  j["manual_payment_total"] = manual_payment_total;
  j["installment_debt_total"] = installment_debt_total;
  j["net_balance"] = net_balance;
  j["has_cheque"] = has_cheque;
  return j;
}

Json contact_summaries_json(const std::map<int64_t, ContactSummary>& summaries) {
  // Without this an empty map would return null instead of {}.
  Json j = Json::object();
  // The map walks ids as numbers, so 9 is inserted before 10, though as text "10" sorts first.
  for (const auto& [contact_id, summary] : summaries) j[std::to_string(contact_id)] = summary.to_json();
  return j;
}

}  // namespace varqesh
