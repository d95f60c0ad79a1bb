// Collected readers: every row that reads goes into the list in query order; a row that does not
// read is left out and a failing step ends the list, neither reaching the caller. Preparing or
// binding a statement can still fail, as it does for every query.
#include "records/readers.h"

#include "db/readers.h"

namespace varqesh {

// ---- Mappers ----

PaymentAmountRow map_payment_amount_row(const Row& r) { return PaymentAmountRow{r.integer(0), r.integer(1)}; }

DocumentPaymentRow map_document_payment_row(const Row& r) {
  DocumentPaymentRow p;
  p.id = r.integer(0);
  p.payment_amount = r.integer(1);
  p.description = r.opt_text(2);
  return p;
}

ManualPaymentAllocationRow map_manual_payment_allocation_row(const Row& r) {
  ManualPaymentAllocationRow a;
  a.document_id = r.integer(0);
  a.invoice_number = r.opt_text(1);
  a.amount = r.integer(2);
  return a;
}

ContactInvoiceRow map_contact_invoice_row(const Row& r) {
  ContactInvoiceRow d;
  d.id = r.integer(0);
  d.date = r.text(1);
  d.invoice_number = r.opt_text(2);
  d.payable_amount = r.integer(3);
  d.payment_status = r.text(4);
  d.paid_amount = r.integer(5);
  d.remaining_amount = r.integer(6);
  d.document_type = r.text(7);
  return d;
}

OpenInvoiceRow map_open_invoice_row(const Row& r) {
  OpenInvoiceRow d;
  d.id = r.integer(0);
  d.invoice_number = r.opt_text(1);
  d.remaining_amount = r.integer(2);
  return d;
}

// ---- Readers with their queries ----

std::vector<PaymentAmountRow> collect_completed_payment_amounts_desc(Connection& conn, int64_t document_id) {
  return conn.collect_rows(
      "SELECT id, payment_amount FROM document_payments "
      "WHERE document_id = ?1 AND status = 'completed' ORDER BY id DESC",
      {document_id}, map_payment_amount_row);
}

std::vector<DocumentPaymentRow> collect_document_payment_rows_desc(Connection& conn, int64_t document_id) {
  return conn.collect_rows(
      "SELECT id, payment_amount, description FROM document_payments "
      "WHERE document_id = ?1 AND status = 'completed' ORDER BY id DESC",
      {document_id}, map_document_payment_row);
}

std::vector<DocumentPaymentRow> collect_document_payment_rows_asc(Connection& conn, int64_t document_id) {
  return conn.collect_rows(
      "SELECT id, payment_amount, description FROM document_payments "
      "WHERE document_id = ?1 AND status = 'completed' ORDER BY id ASC",
      {document_id}, map_document_payment_row);
}

std::vector<ManualPaymentAllocationRow> collect_manual_payment_allocations(Connection& conn,
                                                                           int64_t manual_payment_id) {
  return conn.collect_rows(
      "SELECT dp.document_id, d.invoice_number, dp.payment_amount "
      "FROM document_payments dp LEFT JOIN documents d ON d.id = dp.document_id "
      "WHERE dp.manual_payment_id = ?1 ORDER BY dp.id ASC",
      {manual_payment_id}, map_manual_payment_allocation_row);
}

std::vector<ContactInvoiceRow> collect_contact_invoice_rows(Connection& conn, int64_t contact_id) {
  return conn.collect_rows(
      "SELECT d.id, d.date, d.invoice_number, d.payable_amount, d.payment_status, "
      "d.paid_amount, d.remaining_amount, " VQ_DOCUMENT_TYPE
      " FROM documents d "
      "WHERE d.contact_id = ?1 AND " VQ_NOT_PROFORMA " AND " VQ_TRADING_TYPE
      " ORDER BY d.date DESC, d.id DESC",
      {contact_id}, map_contact_invoice_row);
}

std::vector<OpenInvoiceRow> collect_open_invoices_of_contact(Connection& conn, int64_t contact_id,
                                                             const std::string& document_type) {
  return conn.collect_rows(
      "SELECT d.id, d.invoice_number, d.remaining_amount "
      "FROM documents d LEFT JOIN installment_sales ist ON ist.document_id = d.id "
      "WHERE d.contact_id = ?1 AND COALESCE(d.document_type, d.type) = ?2 "
      "AND COALESCE(d.invoice_kind, 'invoice') = 'invoice' "
      "AND ist.id IS NULL AND d.remaining_amount > 0 "
      "ORDER BY d.date ASC, d.id ASC",
      {contact_id, document_type}, map_open_invoice_row);
}

}  // namespace varqesh
