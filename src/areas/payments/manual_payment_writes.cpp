/*
 * Each function changes a single row, found by its id, with one UPDATE and reports no row count,
 * so an id that matches nothing passes silently.
 */
#include "areas/payments/manual_payment_writes.h"

#include "areas/payments/payment_records.h"
#include "db/sqlite.h"

namespace varqesh {

void record_manual_payment_account(Connection& conn, int64_t manual_payment_id, int64_t account_id) {
  // Leaves updated_at alone, unlike the two writes below.
  conn.execute("UPDATE contact_manual_payments SET account_id = ?1 WHERE id = ?2", {account_id, manual_payment_id});
}

// The remainder is stored as given, not added to the old one.
void reopen_manual_payment_with(Connection& conn, int64_t manual_payment_id, int64_t remaining) {
  conn.execute(
      "UPDATE contact_manual_payments SET remaining_amount = ?1, status = ?2, updated_at = CURRENT_TIMESTAMP "
      "WHERE id = ?3",
      {remaining, kManualPaymentActive, manual_payment_id});
}

void cancel_fully_released_manual_payment(Connection& conn, int64_t manual_payment_id) {
  conn.execute(
      "UPDATE contact_manual_payments SET remaining_amount = 0, status = ?1, updated_at = CURRENT_TIMESTAMP "
      "WHERE id = ?2",
      {kManualPaymentCancelled, manual_payment_id});
}

}  // namespace varqesh
