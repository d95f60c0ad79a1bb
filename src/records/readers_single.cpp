// Single-row readers: one query each, the first row mapped, no row the "Query returned no rows"
// outcome. COUNT(*) and COALESCE(SUM(...), 0) queries always yield one row.
#include "records/readers.h"

namespace varqesh {

namespace {

std::string first_text(const Row& r) { return r.text(0); }

}  // namespace

LedgerEntryAmount query_ledger_entry_of_document_payment(Connection& conn, int64_t document_payment_id) {
  return conn.query_row(
      "SELECT id, amount FROM account_ledger_entries "
      "WHERE source_type = 'document_payment' AND source_id = ?1 LIMIT 1",
      {document_payment_id}, [](const Row& r) { return LedgerEntryAmount{r.integer(0), r.integer(1)}; });
}

DocumentPaymentForLedger query_document_payment_for_ledger(Connection& conn, int64_t document_payment_id) {
  return conn.query_row(
      "SELECT document_id, account_id, payment_method, payment_date, description "
      "FROM document_payments WHERE id = ?1",
      {document_payment_id}, [](const Row& r) {
        DocumentPaymentForLedger p;
        p.document_id = r.integer(0);
        p.account_id = r.opt_integer(1);
        p.payment_method = r.text(2);
        p.payment_date = r.text(3);
        p.description = r.opt_text(4);
        return p;
      });
}

std::string query_document_type(Connection& conn, int64_t document_id) {
  return conn.query_row(
      "SELECT COALESCE(NULLIF(TRIM(document_type), ''), NULLIF(TRIM(type), ''), 'sale') "
      "FROM documents WHERE id = ?1",
      {document_id}, first_text);
}

ManualPaymentAmounts query_manual_payment_amounts(Connection& conn, int64_t manual_payment_id) {
  return conn.query_row("SELECT amount, remaining_amount, status FROM contact_manual_payments WHERE id = ?1",
                        {manual_payment_id},
                        [](const Row& r) { return ManualPaymentAmounts{r.integer(0), r.integer(1), r.text(2)}; });
}

std::string query_manual_payment_status(Connection& conn, int64_t manual_payment_id) {
  return conn.query_row("SELECT status FROM contact_manual_payments WHERE id = ?1", {manual_payment_id},
                        first_text);
}

int64_t sum_completed_document_payments(Connection& conn, int64_t document_id) {
  return conn.query_integer(
      "SELECT COALESCE(SUM(payment_amount), 0) FROM document_payments "
      "WHERE document_id = ?1 AND status = 'completed'",
      {document_id});
}

InstallmentSaleOfDocument query_installment_sale_of_document(Connection& conn, int64_t document_id) {
  return conn.query_row("SELECT id, total_with_profit FROM installment_sales WHERE document_id = ?1", {document_id},
                        [](const Row& r) { return InstallmentSaleOfDocument{r.integer(0), r.integer(1)}; });
}

std::string query_installment_sale_status(Connection& conn, int64_t installment_sale_id) {
  return conn.query_row("SELECT status FROM installment_sales WHERE id = ?1", {installment_sale_id}, first_text);
}

DocumentPayableAndKind query_document_payable_and_kind(Connection& conn, int64_t document_id) {
  return conn.query_row(
      "SELECT payable_amount, COALESCE(NULLIF(TRIM(invoice_kind), ''), 'invoice') "
      "FROM documents WHERE id = ?1",
      {document_id}, [](const Row& r) { return DocumentPayableAndKind{r.integer(0), r.text(1)}; });
}

int64_t sum_contact_installment_debt(Connection& conn, int64_t contact_id) {
  return conn.query_integer(
      "SELECT COALESCE(SUM(ist.remaining_amount), 0) "
      "FROM installment_sales ist "
      "INNER JOIN documents d ON d.id = ist.document_id "
      "WHERE d.contact_id = ?1 AND ist.remaining_amount > 0",
      {contact_id});
}

int64_t sum_contact_manual_balance(Connection& conn, int64_t contact_id) {
  return conn.query_integer(
      "SELECT COALESCE(SUM(CASE payment_type "
      "WHEN 'pay_to_customer' THEN remaining_amount "
      "WHEN 'receive_from_customer' THEN -remaining_amount "
      "ELSE 0 END), 0) "
      "FROM contact_manual_payments WHERE contact_id = ?1 AND status = 'active'",
      {contact_id});
}

}  // namespace varqesh
