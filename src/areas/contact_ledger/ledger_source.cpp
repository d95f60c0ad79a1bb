// Manual payments and manual debts as sources of the account ledger.
#include "areas/accounts/ledger.h"
#include "areas/accounts/ledger_sources.h"
#include "areas/contact_ledger/contact_ledger.h"
#include "db/sqlite.h"

namespace varqesh {

namespace {

// Detach: the payment's entries go and the payment no longer names an account.
void detach_manual_payment(Connection& conn, const LedgerEntryToDelete& e) {
  reverse_ledger_entries(conn, kSourceManualPayment, e.source_id);
  conn.execute("UPDATE contact_manual_payments SET account_id = NULL WHERE id = ?1", {e.source_id});
}

// Full delete: the payment's cancellation with everything it did undone and the same refusals (inside
// the deletion's transaction); an entry whose payment is gone only leaves with the payment's other
// entries.
void delete_manual_payment_whole(Connection& conn, const LedgerEntryToDelete& e) {
  if (conn.query_integer("SELECT COUNT(*) FROM contact_manual_payments WHERE id = ?1", {e.source_id}) == 0) {
    reverse_ledger_entries(conn, kSourceManualPayment, e.source_id);
    return;
  }
  cancel_manual_payment(conn, e.source_id, true);
}

// Detach of a manual debt's entry: only the entry goes; the debt keeps its figures.
void detach_manual_debt_entry(Connection& conn, const LedgerEntryToDelete& e) {
  remove_ledger_entry(conn, e.entry_id, e.account_id, e.amount);
}

// Full delete of a manual debt: every entry of the debt, opening and payments, and the debt.
void delete_manual_debt_whole(Connection& conn, const LedgerEntryToDelete& e) {
  reverse_ledger_entries(conn, kSourceManualDebtOpening, e.source_id);
  reverse_ledger_entries(conn, kSourceManualDebtPayment, e.source_id);
  conn.execute("DELETE FROM manual_debts WHERE id = ?1", {e.source_id});
}

const LedgerSourceRegistrar contact_ledger_sources({
    {kSourceManualPayment, &detach_manual_payment, &delete_manual_payment_whole},
    {kSourceManualDebtPayment, &detach_manual_debt_entry, &delete_manual_debt_whole},
    {kSourceManualDebtOpening, &detach_manual_debt_entry, &delete_manual_debt_whole},
});

}  // namespace

}  // namespace varqesh
