// Single-row readers: one query each, the first row mapped, no row the "Query returned no rows"
// outcome. COUNT(*) and COALESCE(SUM(...), 0) queries always yield one row.
#include "records/readers.h"

namespace varqesh {

namespace {

std::string first_text(const Row& r) { return r.text(0); }

}  // namespace

std::string query_manual_payment_status(Connection& conn, int64_t manual_payment_id) {
  return conn.query_row("SELECT status FROM contact_manual_payments WHERE id = ?1", {manual_payment_id},
                        first_text);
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
