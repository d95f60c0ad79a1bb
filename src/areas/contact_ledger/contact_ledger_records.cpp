// JSON forms of the contact ledger's records.
#include "areas/contact_ledger/contact_ledger_records.h"

#include <functional>

#include "util/huge_pages.h"

namespace varqesh {

// Turns statement lines and contact figures into JSON by way of field tables, which pair each key
// with a struct member. A statement line has two routes through one table: to_json builds a value,
// while the text functions append straight to a string, so a key added to the table appears in
// both. The text functions size their buffer first, then fill it in one pass. The per-contact
// summaries are gathered into an object keyed by id.
const RecordTable<ContactTransaction>& contact_transaction_fields() {
  using T = ContactTransaction;
  static const RecordTable<T> table({
      field<&T::row_key>("row_key"),
      field<&T::source>("source"),
      field<&T::transaction_date>("transaction_date"),
      field<&T::title>("title"),
      field<&T::amount>("amount"),
      field<&T::flow>("flow"),
      field<&T::document_id>("document_id"),
      field<&T::invoice_number>("invoice_number"),
      field<&T::manual_payment_id>("manual_payment_id"),
      field<&T::manual_debt_id>("manual_debt_id"),
      field<&T::status>("status"),
      field<&T::payment_method>("payment_method"),
      field<&T::paid_amount>("paid_amount"),
      field<&T::remaining_amount>("remaining_amount"),
      field<&T::cheque_id>("cheque_id"),
      field<&T::cheque_kind>("cheque_kind"),
      field<&T::cheque_number>("cheque_number"),
      field<&T::cheque_due_date>("cheque_due_date"),
      field<&T::cheque_bank_name>("cheque_bank_name"),
      field<&T::document_type>("document_type"),
      field<&T::manual_payment_type>("manual_payment_type"),
      record_list_field<&T::allocations, &invoice_allocation_fields>("allocations"),
      field<&T::credit_portion>("credit_portion"),
  });
  return table;
}

Json ContactTransaction::to_json() const { return contact_transaction_fields().to_json(*this); }
const RecordTable<ContactTransaction>& ContactTransaction::table() { return contact_transaction_fields(); }

JsonText contact_transactions_text(const std::vector<ContactTransaction>& rows) {
  JsonText out;
  // More than a line with every member set takes, so that the text never grows by copying; the
  // part of the reserve that is never written costs no memory.
  out.text.reserve(rows.size() * 1024 + 2);
  // This has to follow the reserve, since a later reallocation would move the text away from the
  // advised range, and precede the append, which first touches the pages. For 3 rows the range is
  // at least 3 * 1024 + 2 = 3074 bytes.
  advise_huge_pages(out.text.data(), out.text.capacity());
  contact_transaction_fields().append_json_array(out.text, rows);
  return out;
}

JsonText contact_transactions_text(const ContactStatementLines& statement) {
  // References put the lines in order without copying their strings; they stay valid because
  // `statement` outlives this call.
  std::vector<std::reference_wrapper<const ContactTransaction>> rows;
  rows.reserve(statement.order.size());
  for (const uint32_t i : statement.order) rows.emplace_back(statement.lines.at(i));
  JsonText out;
  out.text.reserve(rows.size() * 1024 + 2);
  advise_huge_pages(out.text.data(), out.text.capacity());
  contact_transaction_fields().append_json_array(out.text, rows);
  return out;
}

const RecordTable<ContactLedgerSummary>& ContactLedgerSummary::table() {
  using L = ContactLedgerSummary;
  // Built on the first call and shared afterwards; C++ makes this initialisation safe across
  // threads.
  static const RecordTable<L> table({
      computed<&L::contact>("contact"),
      computed<&L::total_sales>("total_sales"),
      computed<&L::total_purchases>("total_purchases"),
      computed<&L::total_received>("total_received"),
      computed<&L::total_paid>("total_paid"),
      computed<&L::invoice_debt>("invoice_debt"),
      computed<&L::installment_debt>("installment_debt"),
      computed<&L::manual_balance>("manual_balance"),
      computed<&L::total_receivable>("total_receivable"),
      computed<&L::total_payable>("total_payable"),
      computed<&L::net_balance>("net_balance"),
  });
  return table;
}

Json ContactLedgerSummary::to_json() const { return table().to_json(*this); }

Json contact_summaries_json(const ContactSummaries& summaries) {
  // Starting from an object rather than a null value lets get_ref bind below, and gives {} for no
  // contacts.
  Json j = Json::object();
  // The ids are distinct and in order: each member is appended, not first looked for among those
  // before it (which made the object cost the square of the contacts).
  Json::object_t& members = j.get_ref<Json::object_t&>();
  members.reserve(summaries.size());
  // The map walks ids as numbers, so 2 comes before 10, though as text "10" would sort first.
  for (const auto& [contact_id, summary] : summaries)
    members.emplace_back(std::to_string(contact_id), summary.to_json());
  return j;
}

}  // namespace varqesh
