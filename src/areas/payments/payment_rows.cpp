// Readers of the payment records. COUNT(*) and COALESCE(SUM(...), 0) queries always yield one row;
// a collected reader keeps the rows that read, in query order.
#include "areas/payments/payment_rows.h"

#include "areas/accounts/ledger_source_types.h"
#include "db/record_fields.h"
#include "util/json.h"

// The completed payments of document ?1, to be followed by the order of their ids.
#define VQ_COMPLETED_PAYMENTS_BY_ID \
  " FROM document_payments WHERE document_id = ?1 AND status = 'completed' ORDER BY id "

namespace varqesh {

namespace {

// The columns of the statements below that read more than one.
constexpr SelectColumns kLedgerEntryAmountColumns({"id", "amount"});
// The select list and the positions used by the readers come from the same declaration, so a
// column added or moved here shifts both together. A reader must be paired with the statement
// built from its own columns.
constexpr SelectColumns kPaymentForLedgerColumns({"document_id", "account_id", "payment_method", "payment_date",
                                                  "description", "manual_payment_id"});
constexpr SelectColumns kManualPaymentAmountColumns({"amount", "remaining_amount", "status"});
constexpr SelectColumns kInstallmentSaleColumns({"id", "total_with_profit"});
// The kind is an expression under a plain name: a value of blanks trims to '', becomes NULL and
// ends as 'invoice', while ' proforma ' is read as 'proforma'.
constexpr SelectColumns kPayableAndKindColumns(
    {"payable_amount", {"invoice_kind", "COALESCE(NULLIF(TRIM(invoice_kind), ''), 'invoice')"}});
constexpr SelectColumns kPaymentAmountColumns({"id", "payment_amount"});
constexpr SelectColumns kDocumentPaymentColumns({"id", "payment_amount", "description"});
// open_amount is no stored column; the inner query of collect_open_invoices_of_contact computes
// it.
constexpr SelectColumns kOpenInvoiceColumns({"id", "invoice_number", "open_amount"});
// These expressions need a statement that names installment_sales `ist` and documents `d`.
constexpr SelectColumns kInstallmentDocumentColumns({{"document_id", "ist.document_id"},
                                                     {"contact_id", "d.contact_id"}});

}  // namespace

// ---- Single-row readers ----

LedgerEntryAmount query_ledger_entry_of_document_payment(Connection& conn, int64_t document_payment_id) {
  // The source type is part of the match because manual payments post to the same ledger under
  // their own ids, so a source_id alone could belong to either. The parameters are numbered: the
  // id binds to ?1 although ?2 stands first in the text.
  return conn.query_row("SELECT " + kLedgerEntryAmountColumns.list() +
                            " FROM account_ledger_entries WHERE source_type = ?2 AND source_id = ?1 LIMIT 1",
                        {document_payment_id, kSourceDocumentPayment}, [](const Row& r) {
                          return LedgerEntryAmount{r.integer(kLedgerEntryAmountColumns["id"]),
                                                   r.integer(kLedgerEntryAmountColumns["amount"])};
                        });
}

DocumentPaymentForLedger query_document_payment_for_ledger(Connection& conn, int64_t document_payment_id) {
  // The status is not filtered, so a payment that is not completed is read too.
  return conn.query_row("SELECT " + kPaymentForLedgerColumns.list() + " FROM document_payments WHERE id = ?1",
                        {document_payment_id}, [](const Row& r) {
                          constexpr const auto& C = kPaymentForLedgerColumns;
                          DocumentPaymentForLedger p;
                          p.document_id = r.integer(C["document_id"]);
                          // A NULL account is a valid answer, meaning that the payment names none,
                          // so it is read as optional instead of failing the row.
                          p.account_id = r.opt_integer(C["account_id"]);
                          p.payment_method = r.text(C["payment_method"]);
                          p.payment_date = r.text(C["payment_date"]);
                          p.description = r.opt_text(C["description"]);
                          p.manual_payment_id = r.opt_integer(C["manual_payment_id"]);
                          return p;
                        });
}

std::optional<int64_t> query_document_payment_manual_payment(Connection& conn, int64_t document_payment_id) {
  // Two absences stay apart here: a NULL column gives an empty optional, while a missing payment
  // throws NoRows.
  return conn.query_row("SELECT manual_payment_id FROM document_payments WHERE id = ?1", {document_payment_id},
                        first_opt_integer);
}

std::string query_document_type(Connection& conn, int64_t document_id) {
  // With document_type '  ' and type 'purchase' the result is 'purchase'; with both blank or NULL
  // it is 'sale'. The fallback covers blank columns only: a missing document yields no row and
  // throws.
  return conn.query_row(
      "SELECT COALESCE(NULLIF(TRIM(document_type), ''), NULLIF(TRIM(type), ''), 'sale') "
      "FROM documents WHERE id = ?1",
      {document_id}, first_text);
}

ManualPaymentAmounts query_manual_payment_amounts(Connection& conn, int64_t manual_payment_id) {
  constexpr const auto& C = kManualPaymentAmountColumns;
  // One statement reads all three, so the amount, remainder and status belong to the same state of
  // the row.
  return conn.query_row(
      "SELECT " + C.list() + " FROM contact_manual_payments WHERE id = ?1", {manual_payment_id}, [](const Row& r) {
        return ManualPaymentAmounts{r.integer(C["amount"]), r.integer(C["remaining_amount"]), r.text(C["status"])};
      });
}

int64_t sum_completed_document_payments(Connection& conn, int64_t document_id) {
  // SUM over no rows is NULL, which COALESCE turns into 0. Completed payments of 300 and 200
  // beside one of 100 in another status give 500.
  return conn.query_integer(
      "SELECT COALESCE(SUM(payment_amount), 0) FROM document_payments "
      "WHERE document_id = ?1 AND status = 'completed'",
      {document_id});
}

InstallmentSaleOfDocument query_installment_sale_of_document(Connection& conn, int64_t document_id) {
  constexpr const auto& C = kInstallmentSaleColumns;
  // A document without an instalment sale throws NoRows; if_found turns that into an empty
  // optional for callers that expect it.
  return conn.query_row("SELECT " + C.list() + " FROM installment_sales WHERE document_id = ?1", {document_id},
                        [](const Row& r) {
                          return InstallmentSaleOfDocument{r.integer(C["id"]), r.integer(C["total_with_profit"])};
                        });
}

std::string query_installment_sale_status(Connection& conn, int64_t installment_sale_id) {
  // Read apart from the sale's figures, so a status that cannot be read fails this call alone and
  // leaves the id and total usable.
  return conn.query_row("SELECT status FROM installment_sales WHERE id = ?1", {installment_sale_id}, first_text);
}

DocumentPayableAndKind query_document_payable_and_kind(Connection& conn, int64_t document_id) {
  constexpr const auto& C = kPayableAndKindColumns;
  return conn.query_row("SELECT " + C.list() + " FROM documents WHERE id = ?1", {document_id}, [](const Row& r) {
    return DocumentPayableAndKind{r.integer(C["payable_amount"]), r.text(C["invoice_kind"])};
  });
}

// ---- Mappers ----

PaymentAmountRow map_payment_amount_row(const Row& r) {
  // Positions come from kPaymentAmountColumns, so this mapper fits only statements that select
  // that list.
  return PaymentAmountRow{r.integer(kPaymentAmountColumns["id"]), r.integer(kPaymentAmountColumns["payment_amount"])};
}

DocumentPaymentRow map_document_payment_row(const Row& r) {
  constexpr const auto& C = kDocumentPaymentColumns;
  DocumentPaymentRow p;
  p.id = r.integer(C["id"]);
  p.payment_amount = r.integer(C["payment_amount"]);
  // A NULL description stays none, which is_issue_time_payment takes as not an issue-time payment.
  p.description = r.opt_text(C["description"]);
  return p;
}

OpenInvoiceRow map_open_invoice_row(const Row& r) {
  constexpr const auto& C = kOpenInvoiceColumns;
  OpenInvoiceRow d;
  d.id = r.integer(C["id"]);
  d.invoice_number = r.opt_text(C["invoice_number"]);
  // Despite the field's name, this is the computed open amount and not the stored
  // remaining_amount, which may be larger.
  d.remaining_amount = r.integer(C["open_amount"]);
  return d;
}

// ---- Collected readers ----

std::vector<PaymentAmountRow> collect_completed_payment_amounts_desc(Connection& conn, int64_t document_id) {
  // The macro ends in "ORDER BY id " and joins the direction as adjacent string literals. The
  // static text is built once, so nothing that varies between calls may go into it; the document
  // is bound instead.
  static const std::string sql = "SELECT " + kPaymentAmountColumns.list() + VQ_COMPLETED_PAYMENTS_BY_ID "DESC";
  return conn.collect_rows(sql, {document_id}, map_payment_amount_row);
}

std::vector<DocumentPaymentRow> collect_document_payment_rows_desc(Connection& conn, int64_t document_id) {
  static const std::string sql = "SELECT " + kDocumentPaymentColumns.list() + VQ_COMPLETED_PAYMENTS_BY_ID "DESC";
  return conn.collect_rows(sql, {document_id}, map_document_payment_row);
}

std::vector<DocumentPaymentRow> collect_document_payment_rows_asc(Connection& conn, int64_t document_id) {
  // Same columns and filter as the descending reader; only the order differs, so both give the
  // same set of payments.
  static const std::string sql = "SELECT " + kDocumentPaymentColumns.list() + VQ_COMPLETED_PAYMENTS_BY_ID "ASC";
  return conn.collect_rows(sql, {document_id}, map_document_payment_row);
}

std::vector<InvoiceAllocation> collect_manual_payment_allocations(Connection& conn, int64_t manual_payment_id) {
  // Named: with the values as a temporary, g++ 12 warns falsely that they may be destroyed unset.
  const SqlParams params{manual_payment_id};
  // The LEFT JOIN keeps a payment whose document row is gone, with a NULL invoice number; an inner
  // join would drop its amount from the allocations.
  return conn.collect_rows(
      "SELECT dp.document_id, d.invoice_number, dp.payment_amount "
      "FROM document_payments dp LEFT JOIN documents d ON d.id = dp.document_id "
      "WHERE dp.manual_payment_id = ?1 ORDER BY dp.id ASC",
      params, invoice_allocation_fields().reader());
}

namespace {

// The invoice payments made from manual payments: an allocation's columns, which its table reads by
// name, and the manual payment's.
constexpr SelectColumns kAllocationColumns(
    {"document_id", {"invoice_number", "d.invoice_number"}, "payment_amount", "manual_payment_id"});

// The statement of the allocations, with the payments' choice `choice`; lowest payment id first,
// then the lowest id.
std::string allocation_rows(const char* choice) {
  // `choice` becomes part of the SQL text, so it must be a fixed fragment, with values passed as
  // ?1. The "dp" prefix is for the plain columns; invoice_number carries its own expression from
  // documents.
  return "SELECT " + kAllocationColumns.list("dp") +
         " FROM document_payments dp LEFT JOIN documents d ON d.id = dp.document_id WHERE dp.manual_payment_id " +
         choice + " ORDER BY dp.manual_payment_id ASC, dp.id ASC";
}

// Groups the rows by manual payment. Rows for payments 4, 4 and 9 give two entries, the first with
// two allocations in the order of the query. Since `sql` must select kAllocationColumns, it is
// built by allocation_rows.
std::map<int64_t, std::vector<InvoiceAllocation>> allocations_by_payment(Connection& conn, std::string_view sql,
                                                                         const SqlParams& params) {
  std::map<int64_t, std::vector<InvoiceAllocation>> out;
  // Made once, outside the row lambda, which uses it by reference for each row.
  const RowReader<InvoiceAllocation> read_allocation = invoice_allocation_fields().reader();
  // All rows are collected before the loop starts, so the pairs are owned here and their
  // allocations can be moved into the map.
  for (auto& [payment, allocation] : conn.collect_rows(sql, params, [&](const Row& r) {
         return std::pair{r.integer(kAllocationColumns["manual_payment_id"]), read_allocation(r)};
       }))
    out[payment].push_back(std::move(allocation));
  return out;
}

}  // namespace

std::map<int64_t, std::vector<InvoiceAllocation>> collect_contact_manual_payment_allocations(Connection& conn,
                                                                                             int64_t contact_id) {
  // The contact is matched on the manual payment, not on the invoice, so the owner of the invoice
  // plays no part in the choice.
  return allocations_by_payment(
      conn, allocation_rows("IN (SELECT id FROM contact_manual_payments WHERE contact_id = ?1)"), {contact_id});
}

std::map<int64_t, std::vector<InvoiceAllocation>> collect_every_manual_payment_allocations(Connection& conn) {
  // IS NOT NULL leaves out the invoice payments made otherwise, which would have no key in the
  // map. Nothing is bound.
  return allocations_by_payment(conn, allocation_rows("IS NOT NULL"), {});
}

std::map<int64_t, std::vector<InvoiceAllocation>> collect_manual_payment_allocations_of_contacts(
    Connection& conn, const std::vector<int64_t>& contact_ids) {
  // The ids travel as one JSON array, such as [3,8], bound to ?1 and unpacked by json_each. The
  // statement therefore keeps one parameter however many contacts are listed, and an empty list
  // matches nothing.
  return allocations_by_payment(conn,
                                allocation_rows("IN (SELECT id FROM contact_manual_payments WHERE contact_id IN "
                                                "(SELECT value FROM json_each(?1)))"),
                                {Json(contact_ids).dump()});
}

namespace {

// Columns are found by name, so it does not matter that the select list starts with the document
// and the struct with the contact.
OfContactDocument map_installment_document(const Row& r) {
  return OfContactDocument{r.integer(kInstallmentDocumentColumns["contact_id"]),
                           r.integer(kInstallmentDocumentColumns["document_id"])};
}

}  // namespace

std::vector<OfContactDocument> collect_installment_documents_of_every_contact(Connection& conn) {
  // A document without a contact is excluded because contact_id is read as a plain integer and has
  // no way to say none. The inner join also drops a sale whose document is gone.
  return conn.collect_rows(
      "SELECT " + kInstallmentDocumentColumns.list() +
          " FROM installment_sales ist "
          "INNER JOIN documents d ON d.id = ist.document_id WHERE d.contact_id IS NOT NULL ORDER BY d.id",
      {}, map_installment_document);
}

std::vector<OfContactDocument> collect_installment_documents_of_contacts(Connection& conn,
                                                                         const std::vector<int64_t>& contact_ids) {
  // No NULL test is needed here: a NULL contact_id is never IN the list.
  return conn.collect_rows("SELECT " + kInstallmentDocumentColumns.list() +
                               " FROM installment_sales ist INNER JOIN documents d ON d.id = ist.document_id "
                               "WHERE d.contact_id IN (SELECT value FROM json_each(?1)) ORDER BY d.id",
                           {Json(contact_ids).dump()}, map_installment_document);
}

std::vector<int64_t> collect_installment_documents_of_contact(Connection& conn, int64_t contact_id) {
  // The order matters to a caller that works through the documents one by one and stops at the
  // first failure, since it decides which were already handled.
  return conn.collect_rows(
      "SELECT ist.document_id FROM installment_sales ist "
      "INNER JOIN documents d ON d.id = ist.document_id WHERE d.contact_id = ?1 ORDER BY d.id",
      {contact_id}, first_integer);
}

// The LEFT JOIN with `ist.id IS NULL` keeps just the documents that have no instalment sale. The
// payments are summed in a subquery rather than joined, so an invoice with several payments still
// gives one row.
std::vector<OpenInvoiceRow> collect_open_invoices_of_contact(Connection& conn, int64_t contact_id,
                                                             const std::string& document_type) {
  // MIN with two arguments compares values within a row. With payable 1000, completed payments 700
  // and a stored remainder of 600, it gives MIN(600, 300) = 300; a stored 200 would give 200. An
  // overpaid invoice comes out negative and a NULL in either figure makes the result NULL, and the
  // outer `open_amount > 0` drops both. The inner query also carries the date, which is needed for
  // the ordering though it is not returned.
  return conn.collect_rows("SELECT " + kOpenInvoiceColumns.list() +
                               " FROM ("
                               "SELECT d.id, d.invoice_number, d.date, MIN(d.remaining_amount, d.payable_amount - "
                               "COALESCE((SELECT SUM(p.payment_amount) FROM document_payments p "
                               "WHERE p.document_id = d.id AND p.status = 'completed'), 0)) AS open_amount "
                               "FROM documents d LEFT JOIN installment_sales ist ON ist.document_id = d.id "
                               "WHERE d.contact_id = ?1 AND COALESCE(d.document_type, d.type) = ?2 "
                               "AND COALESCE(d.invoice_kind, 'invoice') = 'invoice' AND ist.id IS NULL) "
                               "WHERE open_amount > 0 ORDER BY date ASC, id ASC",
                           {contact_id, document_type}, map_open_invoice_row);
}

}  // namespace varqesh
