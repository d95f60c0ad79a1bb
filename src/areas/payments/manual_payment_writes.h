// The writes on a manual payment's row that this area's postings and reconciliation make: the
// account a payment to a contact was posted on, and the remainder an invoice payment made from a
// manual payment gives back when it is cut or removed.
//
// The manual payments' rows are the contact ledger's (db/table_owners.cpp), and the contact ledger
// sits above this area (it spreads a payment over invoices and reconciles them), so this area cannot
// call it. These three writes are this area's own statements instead, under the written grant that
// lets this area write the manual payments (db/table_owners.cpp); no other write of the table is made
// here. Each runs one statement on the caller's connection, inside the caller's transaction.
#pragma once

#include <cstdint>

namespace varqesh {

class Connection;

// The manual payment names the account its ledger entry went to.
void record_manual_payment_account(Connection& conn, int64_t manual_payment_id, int64_t account_id);

// Its open remainder becomes `remaining` and it is active again.
void reopen_manual_payment_with(Connection& conn, int64_t manual_payment_id, int64_t remaining);

// Nothing of it stays open: remainder 0, cancelled.
void cancel_fully_released_manual_payment(Connection& conn, int64_t manual_payment_id);

}  // namespace varqesh
