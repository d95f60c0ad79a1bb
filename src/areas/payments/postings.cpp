// Payment postings: a manual payment's single entry, and an invoice payment's single entry kept in
// step with the payment's amount.
#include "areas/accounts/ledger.h"
#include "areas/payments/manual_payment_writes.h"
#include "areas/payments/payment_rows.h"
#include "areas/payments/payments.h"
#include "db/document_vocabulary.h"
#include "util/text.h"

namespace varqesh {

const char* manual_payment_direction(std::string_view payment_type) {
  return payment_type == kPayToCustomer ? kLedgerOut : kLedgerIn;
}

const char* document_payment_direction(std::string_view document_kind) {
  const std::string kind = trim_unicode_whitespace(document_kind);
  return kind == kDocumentPurchase || kind == kDocumentReturnSale ? kLedgerOut : kLedgerIn;
}

std::string document_kind_of(Connection& conn, int64_t document_id) {
  try {
    return query_document_type(conn, document_id);
  } catch (const AppError&) {
    throw AppError(kInvoiceNotFoundText);
  }
}

void post_manual_payment_to_ledger(Connection& conn, int64_t payment_id, const std::string& payment_type,
                                   const std::string& payment_method, std::optional<int64_t> account_id,
                                   const std::string& payment_date, int64_t amount,
                                   const std::optional<std::string>& description) {
  if (amount <= 0 || !is_non_cheque_method(payment_method)) return;
  const int64_t account = resolve_default_account(conn, account_id);
  // The payment's row is the contact ledger's, written here under a grant (manual_payment_writes.h).
  record_manual_payment_account(conn, payment_id, account);
  post_ledger_entry(conn, account, payment_date, amount, manual_payment_direction(payment_type), kSourceManualPayment,
                    payment_id, std::nullopt, description);
}

void post_document_payment_to_ledger(Connection& conn, int64_t payment_id, int64_t account_id,
                                     const std::string& document_kind, const std::string& payment_date, int64_t amount,
                                     const std::optional<std::string>& description) {
  post_ledger_entry(conn, account_id, payment_date, amount, document_payment_direction(document_kind),
                    kSourceDocumentPayment, payment_id, std::nullopt, description);
}

void sync_document_payment_ledger(Connection& conn, int64_t payment_id, int64_t new_amount) {
  // A payment that keeps nothing keeps no entry, whatever its method.
  if (new_amount <= 0) {
    reverse_ledger_entries(conn, kSourceDocumentPayment, payment_id);
    return;
  }
  DocumentPaymentForLedger payment;
  try {
    payment = query_document_payment_for_ledger(conn, payment_id);
  } catch (const AppError&) {
    throw AppError(kPaymentNotFoundText);
  }
  if (!is_non_cheque_method(payment.payment_method)) return;
  const std::string kind = document_kind_of(conn, payment.document_id);
  const int64_t signed_amount =
      std::string_view(document_payment_direction(kind)) == kLedgerOut ? -new_amount : new_amount;

  const auto entry = if_found([&] { return query_ledger_entry_of_document_payment(conn, payment_id); });
  if (entry) {
    if (entry->amount != signed_amount) set_ledger_entry_amount(conn, entry->id, signed_amount);
    return;
  }
  // The money of a payment made by a manual payment is in that payment's own entry; a second entry
  // would count it twice.
  if (payment.manual_payment_id) return;
  const int64_t account = resolve_default_account(conn, payment.account_id);
  conn.execute("UPDATE document_payments SET account_id = ?1 WHERE id = ?2", {account, payment_id});
  post_document_payment_to_ledger(conn, payment_id, account, kind, payment.payment_date, new_amount,
                                  payment.description);
}

}  // namespace varqesh
