// Single-row readers: one query each, the first row mapped, no row the "Query returned no rows"
// outcome. COUNT(*) and COALESCE(SUM(...), 0) queries always yield one row.
#include "records/readers.h"

namespace varqesh {

namespace {

std::string first_text(const Row& r) { return r.text(0); }

}  // namespace

const char* const kContactSelectSql =
    "SELECT c.id, c.name, c.economic_number, c.national_id, c.province, c.city, c.address_detail, "
    "c.postal_code, c.registration_number, COALESCE(NULLIF(TRIM(c.phone_fax), ''), c.phone) as phone_fax, "
    "c.phones, c.bank_accounts, tags_agg.tag_names, c.created_at, c.created_by "
    "FROM contacts c "
    "LEFT JOIN (SELECT ordered_tags.contact_id, GROUP_CONCAT(ordered_tags.name, '|') AS tag_names "
    "FROM (SELECT ct.contact_id, t.name FROM contact_tags ct LEFT JOIN tags t ON t.id = ct.tag_id "
    "ORDER BY ct.contact_id, ct.slot) ordered_tags "
    "GROUP BY ordered_tags.contact_id) tags_agg ON tags_agg.contact_id = c.id";

Contact map_contact_row(const Row& r) {
  Contact c;
  c.id = r.integer(0);
  c.name = r.text(1);
  c.economic_number = r.opt_text(2);
  c.national_id = r.opt_text(3);
  c.province = r.opt_text(4);
  c.city = r.opt_text(5);
  c.address_detail = r.opt_text(6);
  c.postal_code = r.opt_text(7);
  c.registration_number = r.opt_text(8);
  c.phone_fax = r.opt_text(9);
  c.phones = parse_contact_phones(r.opt_text(10));
  c.bank_accounts = parse_contact_bank_accounts(r.opt_text(11));
  c.tags = split_tag_names(r.opt_text(12));
  c.created_at = r.text(13);
  c.created_by = r.opt_integer(14);
  return c;
}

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

Contact query_contact_by_id(Connection& conn, int64_t contact_id) {
  return conn.query_row(std::string(kContactSelectSql) + " WHERE id = ?1", {contact_id}, map_contact_row);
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

std::optional<std::string> query_sms_setting_value(Connection& conn, const std::string& key) {
  return conn.query_row("SELECT value FROM sms_settings WHERE key = ?1", {key},
                        [](const Row& r) { return r.opt_text(0); });
}

}  // namespace varqesh
