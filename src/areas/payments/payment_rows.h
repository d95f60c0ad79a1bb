// Row readers of the payment records and of the invoice and instalment-sale figures kept in step
// with them, with the small rows they fill. One query each, on the caller's connection under
// whatever lock the caller holds.
//  - Single-row readers give the first row's value, or throw AppError with the outcome text
//    ("Query returned no rows" with ErrorKind::NoRows, or the failing column's text).
//  - Collected readers leave a row that does not read out of the list and end silently at a
//    failing step (Connection::collect_rows); preparing or binding can still fail.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "areas/payments/payment_records.h"
#include "db/sqlite.h"

namespace varqesh {

// The ledger entry of one invoice payment.
struct LedgerEntryAmount {
  int64_t id = 0;
  int64_t amount = 0;
};

// What an invoice payment's ledger entry is posted from.
struct DocumentPaymentForLedger {
  int64_t document_id = 0;
  std::optional<int64_t> account_id;
  std::string payment_method;
  std::string payment_date;
  std::optional<std::string> description;
  std::optional<int64_t> manual_payment_id;  // set on a payment a payment to a contact made
};

struct ManualPaymentAmounts {
  int64_t amount = 0;
  int64_t remaining_amount = 0;
  std::string status;
};

struct InstallmentSaleOfDocument {
  int64_t id = 0;
  int64_t total_with_profit = 0;
};

struct DocumentPayableAndKind {
  int64_t payable_amount = 0;
  std::string invoice_kind;
};

struct PaymentAmountRow {
  int64_t id = 0;
  int64_t payment_amount = 0;
};

struct DocumentPaymentRow {
  int64_t id = 0;
  int64_t payment_amount = 0;
  std::optional<std::string> description;
};

// An invoice a payment to a contact can still pay, with what is open on it.
struct OpenInvoiceRow {
  int64_t id = 0;
  std::optional<std::string> invoice_number;
  int64_t remaining_amount = 0;
};

// ---- Single-row readers ----

// The value a single-row reader gives, or none when it finds no row; any other failure passes on.
template <class F>
auto if_found(F&& read) -> std::optional<decltype(read())> {
  try {
    return read();
  } catch (const AppError& e) {
    if (e.kind() != ErrorKind::NoRows) throw;
    return std::nullopt;
  }
}

// The first "document_payment" entry of the payment (no order).
LedgerEntryAmount query_ledger_entry_of_document_payment(Connection& conn, int64_t document_payment_id);
// A NULL payment_method or payment_date fails the read.
DocumentPaymentForLedger query_document_payment_for_ledger(Connection& conn, int64_t document_payment_id);
// The manual payment an invoice payment was made from; none when it was made otherwise.
std::optional<int64_t> query_document_payment_manual_payment(Connection& conn, int64_t document_payment_id);
// The document's kind: document_type, else type (each trimmed, blank counting as none), else "sale".
std::string query_document_type(Connection& conn, int64_t document_id);
ManualPaymentAmounts query_manual_payment_amounts(Connection& conn, int64_t manual_payment_id);
// The sum of the document's completed payments; 0 when there are none.
int64_t sum_completed_document_payments(Connection& conn, int64_t document_id);
InstallmentSaleOfDocument query_installment_sale_of_document(Connection& conn, int64_t document_id);
std::string query_installment_sale_status(Connection& conn, int64_t installment_sale_id);
// The payable amount and the invoice kind (blank counts as "invoice"). A NULL payable fails.
DocumentPayableAndKind query_document_payable_and_kind(Connection& conn, int64_t document_id);

// ---- Collected readers ----

PaymentAmountRow map_payment_amount_row(const Row& row);
DocumentPaymentRow map_document_payment_row(const Row& row);
OpenInvoiceRow map_open_invoice_row(const Row& row);

// The document's completed payments, highest id first (desc) or lowest first (asc).
std::vector<PaymentAmountRow> collect_completed_payment_amounts_desc(Connection& conn, int64_t document_id);
std::vector<DocumentPaymentRow> collect_document_payment_rows_desc(Connection& conn, int64_t document_id);
std::vector<DocumentPaymentRow> collect_document_payment_rows_asc(Connection& conn, int64_t document_id);
// The invoice payments made from one manual payment, whatever their status, lowest id first.
std::vector<InvoiceAllocation> collect_manual_payment_allocations(Connection& conn, int64_t manual_payment_id);
// The same for every manual payment of the contact at once, by payment id (a payment that made none
// has no entry): one reading for a whole statement.
std::map<int64_t, std::vector<InvoiceAllocation>> collect_contact_manual_payment_allocations(Connection& conn,
                                                                                             int64_t contact_id);
// The same for every manual payment that made one, of every contact.
std::map<int64_t, std::vector<InvoiceAllocation>> collect_every_manual_payment_allocations(Connection& conn);
// The same for the manual payments of the listed contacts.
std::map<int64_t, std::vector<InvoiceAllocation>> collect_manual_payment_allocations_of_contacts(
    Connection& conn, const std::vector<int64_t>& contact_ids);
// The documents of the contact's instalment sales, lowest document id first.
std::vector<int64_t> collect_installment_documents_of_contact(Connection& conn, int64_t contact_id);
// The same for every contact, beside each document its contact, lowest document id first.
struct OfContactDocument {
  int64_t contact_id = 0;
  int64_t document_id = 0;
};
std::vector<OfContactDocument> collect_installment_documents_of_every_contact(Connection& conn);
// The same for the listed contacts.
std::vector<OfContactDocument> collect_installment_documents_of_contacts(Connection& conn,
                                                                         const std::vector<int64_t>& contact_ids);
// The contact's invoices of one document type (document_type, else type) that a payment to the
// contact can pay: kind exactly "invoice" (NULL counts as one), no instalment sale, something
// open. What is open is the smaller of the stored remaining_amount and the payable amount less the
// completed payments, so a stale remaining amount never lets a payment pay more than the invoice
// still asks for (reconciliation would only cut the excess off again). Oldest date first, then the
// lowest id.
std::vector<OpenInvoiceRow> collect_open_invoices_of_contact(Connection& conn, int64_t contact_id,
                                                             const std::string& document_type);

}  // namespace varqesh
