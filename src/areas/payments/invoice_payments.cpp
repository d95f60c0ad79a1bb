// Invoice payments made from manual payments: recorded, removed and unlinked for the contact ledger,
// which spreads a payment to a contact over the contact's invoices and undoes it.
#include "areas/accounts/ledger.h"
#include "areas/payments/payment_records.h"
#include "areas/payments/payment_rows.h"
#include "areas/payments/payments.h"

namespace varqesh {

namespace {

// "پرداخت دستی — فاکتور 17", and " — " with the payment's description when it has one.
std::string manual_allocation_description(const OpenInvoiceRow& invoice,
                                          const std::optional<std::string>& description) {
  // An invoice without a number is named by its id, so id 42 ends the text with 42. A description
  // that is present but empty still adds the dash.
  std::string text =
      "پرداخت دستی — فاکتور " + (invoice.invoice_number ? *invoice.invoice_number : std::to_string(invoice.id));
  if (description) text += " — " + *description;
  return text;
}

}  // namespace

// Records `amount`, the share that falls to this invoice. It posts no ledger entry and does not
// update the invoice itself.
int64_t add_invoice_payment_from_manual_payment(Connection& conn, const OpenInvoiceRow& invoice, int64_t amount,
                                                const std::string& date, const std::string& method,
                                                std::optional<int64_t> account, const ManualPaymentInput& in,
                                                int64_t manual_payment_id) {
  conn.execute(
      "INSERT INTO document_payments (document_id, payment_date, payment_amount, payment_method, reference_number, "
      "bank_name, account_number, cheque_number, cheque_date, description, status, account_id, installment_id) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, NULL)",
      {invoice.id, date, amount, method, in.reference_number, in.bank_name, in.account_number, in.cheque_number,
       in.cheque_date, manual_allocation_description(invoice, in.description), kDocumentPaymentCompleted, account});
  const int64_t made = conn.last_insert_rowid();
  // The link lets delete_document_payment_whole find the manual payment and give the amount back
  // to it.
  conn.execute("UPDATE document_payments SET manual_payment_id = ?1 WHERE id = ?2", {manual_payment_id, made});
  return made;
}

// Leaves the invoice and any manual payment as they are; delete_document_payment_whole reads the
// row first, because its document, amount and link are gone after this, and then brings both in
// step.
void remove_invoice_payment(Connection& conn, int64_t payment_id) {
  reverse_ledger_entries(conn, kSourceDocumentPayment, payment_id);
  conn.execute("DELETE FROM document_payments WHERE id = ?1", {payment_id});
}

// The invoice payments and their ledger entries stay. With the link gone, deleting one of them
// later gives nothing back to the manual payment. No linked rows means no change.
void unlink_invoice_payments_of_manual_payment(Connection& conn, int64_t manual_payment_id) {
  conn.execute("UPDATE document_payments SET manual_payment_id = NULL WHERE manual_payment_id = ?1",
               {manual_payment_id});
}

}  // namespace varqesh
