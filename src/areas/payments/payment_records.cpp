// Field declarations of the payment and debt records, the JSON form of an invoice allocation, and
// the recognition of the issue-time payments by their descriptions.
#include "areas/payments/payment_records.h"

namespace varqesh {

namespace {

// Copies the text byte by byte, skipping the UTF-8 sequence of the non-joiner. A letter, a
// non-joiner and a letter thus come out as the two letters side by side. No other character is
// touched: spaces and case still count in the comparison.
std::string without_zwnj(std::string_view text) {
  constexpr std::string_view zwnj = "\u200c";
  std::string out;
  out.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    // Near the end compare() looks at only the bytes that are left, so a short tail is unequal and
    // is copied below.
    if (text.compare(at, zwnj.size(), zwnj) == 0) {
      at += zwnj.size();
    } else {
      out += text[at++];
    }
  }
  return out;
}

bool same_text(const std::optional<std::string>& stored, std::string_view text) {
  // An absent description is tested first, so it equals nothing, not even an empty text.
  return stored && without_zwnj(*stored) == without_zwnj(text);
}

}  // namespace

bool is_issue_time_payment(const std::optional<std::string>& description) {
  // The down-payment text itself holds a non-joiner, so stripping only the stored side would never
  // match it.
  return same_text(description, kFullPaymentAtIssueText) || same_text(description, kInitialPaymentAtIssueText) ||
         same_text(description, kInstallmentDownPaymentText);
}

bool is_full_payment_at_issue(const std::optional<std::string>& description) {
  return same_text(description, kFullPaymentAtIssueText);
}

const InputTable<ManualPaymentInput>& ManualPaymentInput::fields() {
  using P = ManualPaymentInput;
  // Built on the first call and shared from then on, so the returned reference stays valid.
  static const InputTable<P> table({
      input<&P::payment_date>("payment_date"),
      input<&P::payment_amount>("payment_amount").amount_field(),
      input<&P::payment_method>("payment_method"),
      input<&P::reference_number>("reference_number"),
      input<&P::bank_name>("bank_name"),
      input<&P::account_number>("account_number"),
      input<&P::cheque_number>("cheque_number"),
      input<&P::cheque_date>("cheque_date"),
      input<&P::description>("description"),
      input<&P::account_id>("account_id"),
  });
  return table;
}

const InputTable<ManualDebtInput>& ManualDebtInput::fields() {
  using D = ManualDebtInput;
  // Only expense_id is wrapped in defaulted(), which lets a record arrive without it.
  static const InputTable<D> table({
      input<&D::contact_id>("contact_id"),
      input<&D::amount>("amount").amount_field(),
      input<&D::issue_date>("issue_date", store_trimmed),
      input<&D::due_date>("due_date", store_cleaned),
      input<&D::description>("description", store_cleaned),
      defaulted(input<&D::expense_id>("expense_id")),
  });
  return table;
}

const RecordTable<InvoiceAllocation>& invoice_allocation_fields() {
  using A = InvoiceAllocation;
  // The amount has two names: "amount" in the JSON and "payment_amount" in the query. A statement
  // read through this table must give its columns these names.
  static const RecordTable<A> table({
      field<&A::document_id>("document_id"),
      field<&A::invoice_number>("invoice_number"),
      field<&A::amount>("amount", "payment_amount"),
  });
  return table;
}

Json InvoiceAllocation::to_json() const { return invoice_allocation_fields().to_json(*this); }
const RecordTable<InvoiceAllocation>& InvoiceAllocation::table() { return invoice_allocation_fields(); }

}  // namespace varqesh
