// JSON forms of the attachment and contact-summary result records.
#include "records/result_records.h"

#include <string>

namespace varqesh {

Json Attachment::to_json() const {
  Json j = Json::object();
  j["id"] = id;
  j["entity_type"] = entity_type;
  j["entity_id"] = entity_id;
  j["file_name"] = file_name;
  j["stored_name"] = stored_name;
  j["mime_type"] = json_or_null(mime_type);
  j["size_bytes"] = size_bytes;
  j["description"] = json_or_null(description);
  j["created_at"] = json_or_null(created_at);
  j["full_path"] = full_path;
  return j;
}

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
  Json j = Json::object();
  for (const auto& [contact_id, summary] : summaries) j[std::to_string(contact_id)] = summary.to_json();
  return j;
}

}  // namespace varqesh
