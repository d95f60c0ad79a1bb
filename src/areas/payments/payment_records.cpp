// Field declarations of the payment and debt records, the JSON form of an invoice allocation, and
// the recognition of the issue-time payments by their descriptions.
#include "areas/payments/payment_records.h"

namespace varqesh {

namespace {

std::string without_zwnj(std::string_view text) {
  constexpr std::string_view zwnj = "\u200c";
  std::string out;
  out.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    if (text.compare(at, zwnj.size(), zwnj) == 0) {
      at += zwnj.size();
    } else {
      out += text[at++];
    }
  }
  return out;
}

bool same_text(const std::optional<std::string>& stored, std::string_view text) {
  return stored && without_zwnj(*stored) == without_zwnj(text);
}

}  // namespace

bool is_issue_time_payment(const std::optional<std::string>& description) {
  return same_text(description, kFullPaymentAtIssueText) || same_text(description, kInitialPaymentAtIssueText) ||
         same_text(description, kInstallmentDownPaymentText);
}

bool is_full_payment_at_issue(const std::optional<std::string>& description) {
  return same_text(description, kFullPaymentAtIssueText);
}

ManualPaymentInput ManualPaymentInput::read(RecordReader& r) {
  ManualPaymentInput v;
  v.payment_date = r.required<std::string>("payment_date");
  v.payment_amount = r.required<int64_t>("payment_amount");
  v.payment_method = r.required<std::string>("payment_method");
  v.reference_number = r.optional<std::string>("reference_number");
  v.bank_name = r.optional<std::string>("bank_name");
  v.account_number = r.optional<std::string>("account_number");
  v.cheque_number = r.optional<std::string>("cheque_number");
  v.cheque_date = r.optional<std::string>("cheque_date");
  v.description = r.optional<std::string>("description");
  v.account_id = r.optional<int64_t>("account_id");
  return v;
}

ManualDebtInput ManualDebtInput::read(RecordReader& r) {
  ManualDebtInput v;
  v.contact_id = r.required<int64_t>("contact_id");
  v.amount = r.required<int64_t>("amount");
  v.issue_date = r.required<std::string>("issue_date");
  v.due_date = r.optional<std::string>("due_date");
  v.description = r.optional<std::string>("description");
  return v;
}

const RecordTable<InvoiceAllocation>& invoice_allocation_fields() {
  using A = InvoiceAllocation;
  static const RecordTable<A> table({
      field<&A::document_id>("document_id"),
      field<&A::invoice_number>("invoice_number"),
      field<&A::amount>("amount", "payment_amount"),
  });
  return table;
}

Json InvoiceAllocation::to_json() const { return invoice_allocation_fields().to_json(*this); }
const RecordTable<InvoiceAllocation>& InvoiceAllocation::table() { return invoice_allocation_fields(); }

Json allocations_json(const std::vector<InvoiceAllocation>& allocations) {
  if (allocations.empty()) return nullptr;
  return json_array(allocations);
}

void append_allocations_json(std::string& out, const std::vector<InvoiceAllocation>& allocations, KeyOrder order) {
  if (allocations.empty())
    out += "null";
  else
    invoice_allocation_fields().append_json_array(out, allocations, order);
}

}  // namespace varqesh
