// Collected readers: every row that reads goes into the list in query order; a row that does not
// read is left out and a failing step ends the list, neither reaching the caller. Preparing or
// binding a statement can still fail, as it does for every query.
#include "records/readers.h"

#include "db/readers.h"

namespace varqesh {

// ---- Mappers ----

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

// ---- Readers with their queries ----

std::vector<ContactInvoiceRow> collect_contact_invoice_rows(Connection& conn, int64_t contact_id) {
  return conn.collect_rows(
      "SELECT d.id, d.date, d.invoice_number, d.payable_amount, d.payment_status, "
      "d.paid_amount, d.remaining_amount, " VQ_DOCUMENT_TYPE
      " FROM documents d "
      "WHERE d.contact_id = ?1 AND " VQ_NOT_PROFORMA " AND " VQ_TRADING_TYPE
      " ORDER BY d.date DESC, d.id DESC",
      {contact_id}, map_contact_invoice_row);
}

}  // namespace varqesh
