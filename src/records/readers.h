// Row readers of the areas not built yet (contact payments and invoices, CRM): how each query's
// columns map, by position, onto the values and records those areas' bodies will use. Each reader
// moves into its area's folder, with the records it fills, when the area is built. Three families:
//  - single-row readers run their query on the caller's connection and give the first row's value,
//    or throw AppError with the outcome text ("Query returned no rows", "Invalid column type ..."),
//    ErrorKind telling which;
//  - iterated row mappers turn one row into a record and throw at the first column that does not
//    read; callers run them with Connection::query_rows, so the first bad row fails the whole list;
//  - collected readers leave unreadable rows out and end silently at a failing step
//    (Connection::collect_rows); their mappers are here too for callers with their own query.
// Every reader runs on the caller's connection under whatever lock the caller holds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/sqlite.h"
#include "records/db_records.h"

namespace varqesh {

// ---- Single-row readers ----

LedgerEntryAmount query_ledger_entry_of_document_payment(Connection& conn, int64_t document_payment_id);
DocumentPaymentForLedger query_document_payment_for_ledger(Connection& conn, int64_t document_payment_id);
// The document's kind: document_type, else type, else "sale".
std::string query_document_type(Connection& conn, int64_t document_id);
ManualPaymentAmounts query_manual_payment_amounts(Connection& conn, int64_t manual_payment_id);
std::string query_manual_payment_status(Connection& conn, int64_t manual_payment_id);
int64_t sum_completed_document_payments(Connection& conn, int64_t document_id);
InstallmentSaleOfDocument query_installment_sale_of_document(Connection& conn, int64_t document_id);
std::string query_installment_sale_status(Connection& conn, int64_t installment_sale_id);
// The payable amount and the invoice kind (blank counts as "invoice").
DocumentPayableAndKind query_document_payable_and_kind(Connection& conn, int64_t document_id);
int64_t sum_contact_installment_debt(Connection& conn, int64_t contact_id);
// The active manual payments' remainders: paid to the customer counts positive, received negative.
int64_t sum_contact_manual_balance(Connection& conn, int64_t contact_id);

// ---- Iterated row mappers (the first failing row fails the query) ----

CrmInteraction map_crm_interaction_row(const Row& row);
CrmTask map_crm_task_row(const Row& row);

// ---- Collected readers (unreadable rows left out, a failing step ends the list) ----

PaymentAmountRow map_payment_amount_row(const Row& row);
DocumentPaymentRow map_document_payment_row(const Row& row);
ManualPaymentAllocationRow map_manual_payment_allocation_row(const Row& row);
ContactInvoiceRow map_contact_invoice_row(const Row& row);
OpenInvoiceRow map_open_invoice_row(const Row& row);

// The document's completed payments, highest id first (desc) or lowest first (asc).
std::vector<PaymentAmountRow> collect_completed_payment_amounts_desc(Connection& conn, int64_t document_id);
std::vector<DocumentPaymentRow> collect_document_payment_rows_desc(Connection& conn, int64_t document_id);
std::vector<DocumentPaymentRow> collect_document_payment_rows_asc(Connection& conn, int64_t document_id);
// The document payments made from one manual payment, whatever their status, lowest id first.
std::vector<ManualPaymentAllocationRow> collect_manual_payment_allocations(Connection& conn,
                                                                           int64_t manual_payment_id);
// The contact's non-proforma sale, purchase and return documents, newest date first, then highest id.
std::vector<ContactInvoiceRow> collect_contact_invoice_rows(Connection& conn, int64_t contact_id);
// The contact's invoices of one document type without an instalment sale that still have a
// remainder, oldest date first, then lowest id.
std::vector<OpenInvoiceRow> collect_open_invoices_of_contact(Connection& conn, int64_t contact_id,
                                                             const std::string& document_type);

}  // namespace varqesh
