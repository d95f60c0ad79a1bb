// The writes on a manual payment's row that this area's postings and reconciliation make: the
// account a payment to a contact was posted on, and the remainder an invoice payment made from a
// manual payment gives back when it is cut or removed.
//
// The manual payments' rows are the contact ledger's (db/table_owners.cpp), and the contact ledger
// sits above this area (it spreads a payment over invoices and reconciles them), so this area cannot
// call it. The contact ledger registers the writes here instead, with a ManualPaymentWritesRegistrar,
// the way ledger sources are registered (areas/accounts/ledger_sources.h): they are set once during
// static initialisation and only read after that, without a lock. Each runs one statement on the
// caller's connection, inside the caller's transaction.
#pragma once

#include <cstdint>

namespace varqesh {

class Connection;

struct ManualPaymentWrites {
  // The manual payment names the account its ledger entry went to.
  void (*record_account)(Connection& conn, int64_t manual_payment_id, int64_t account_id) = nullptr;
  // Its open remainder becomes `remaining` and it is active again.
  void (*reopen)(Connection& conn, int64_t manual_payment_id, int64_t remaining) = nullptr;
  // Nothing of it stays open: remainder 0, cancelled.
  void (*cancel)(Connection& conn, int64_t manual_payment_id) = nullptr;
};

// The registered writes. Used before (or without) their registration: std::logic_error.
const ManualPaymentWrites& manual_payment_writes();

// Registers the writes when the program starts:
//   const ManualPaymentWritesRegistrar registrar({&record_account, &reopen, &cancel});
// A second registration, or one without every write, is a program error: std::logic_error.
struct ManualPaymentWritesRegistrar {
  explicit ManualPaymentWritesRegistrar(ManualPaymentWrites writes);
};

}  // namespace varqesh
