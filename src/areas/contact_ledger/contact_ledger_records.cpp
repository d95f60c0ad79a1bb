// JSON forms of the contact ledger's records.
#include "areas/contact_ledger/contact_ledger_records.h"

namespace varqesh {

Json ContactTransaction::to_json() const {
  Json j = Json::object();
  j["row_key"] = row_key;
  j["source"] = source;
  j["transaction_date"] = transaction_date;
  j["title"] = title;
  j["amount"] = amount;
  j["flow"] = flow;
  j["document_id"] = json_or_null(document_id);
  j["invoice_number"] = json_or_null(invoice_number);
  j["manual_payment_id"] = json_or_null(manual_payment_id);
  j["manual_debt_id"] = json_or_null(manual_debt_id);
  j["status"] = json_or_null(status);
  j["payment_method"] = json_or_null(payment_method);
  j["paid_amount"] = json_or_null(paid_amount);
  j["remaining_amount"] = json_or_null(remaining_amount);
  j["cheque_id"] = json_or_null(cheque_id);
  j["cheque_kind"] = json_or_null(cheque_kind);
  j["cheque_number"] = json_or_null(cheque_number);
  j["cheque_due_date"] = json_or_null(cheque_due_date);
  j["cheque_bank_name"] = json_or_null(cheque_bank_name);
  j["document_type"] = json_or_null(document_type);
  j["manual_payment_type"] = json_or_null(manual_payment_type);
  j["allocations"] = allocations_json(allocations);
  j["credit_portion"] = json_or_null(credit_portion);
  return j;
}

JsonText contact_transactions_text(const std::vector<ContactTransaction>& rows, KeyOrder order) {
  using T = ContactTransaction;
  static const JsonRecordForm<T> form({
      json_field<&T::row_key>("row_key"),
      json_field<&T::source>("source"),
      json_field<&T::transaction_date>("transaction_date"),
      json_field<&T::title>("title"),
      json_field<&T::amount>("amount"),
      json_field<&T::flow>("flow"),
      json_field<&T::document_id>("document_id"),
      json_field<&T::invoice_number>("invoice_number"),
      json_field<&T::manual_payment_id>("manual_payment_id"),
      json_field<&T::manual_debt_id>("manual_debt_id"),
      json_field<&T::status>("status"),
      json_field<&T::payment_method>("payment_method"),
      json_field<&T::paid_amount>("paid_amount"),
      json_field<&T::remaining_amount>("remaining_amount"),
      json_field<&T::cheque_id>("cheque_id"),
      json_field<&T::cheque_kind>("cheque_kind"),
      json_field<&T::cheque_number>("cheque_number"),
      json_field<&T::cheque_due_date>("cheque_due_date"),
      json_field<&T::cheque_bank_name>("cheque_bank_name"),
      json_field<&T::document_type>("document_type"),
      json_field<&T::manual_payment_type>("manual_payment_type"),
      {"allocations", [](std::string& out, const T& t, KeyOrder o) { append_allocations_json(out, t.allocations, o); }},
      json_field<&T::credit_portion>("credit_portion"),
  });
  JsonText out;
  // About what a line with a few members set takes, so that the text seldom grows by copying.
  out.text.reserve(rows.size() * 512);
  append_json_array(out.text, rows, form, order);
  return out;
}

Json ContactLedgerSummary::to_json() const {
  Json j = Json::object();
  j["contact"] = contact.to_json();
  j["total_sales"] = total_sales;
  j["total_purchases"] = total_purchases;
  j["total_received"] = total_received;
  j["total_paid"] = total_paid;
  j["invoice_debt"] = invoice_debt;
  j["installment_debt"] = installment_debt;
  j["manual_balance"] = manual_balance;
  j["total_receivable"] = total_receivable;
  j["total_payable"] = total_payable;
  j["net_balance"] = net_balance;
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

Json contact_summaries_json(const ContactSummaries& summaries) {
  Json j = Json::object();
  // The ids are distinct and in order: each member is appended, not first looked for among those
  // before it (which made the object cost the square of the contacts).
  Json::object_t& members = j.get_ref<Json::object_t&>();
  members.reserve(summaries.size());
  for (const auto& [contact_id, summary] : summaries) members.emplace_back(std::to_string(contact_id), summary.to_json());
  return j;
}

}  // namespace varqesh
