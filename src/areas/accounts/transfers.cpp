// Transfers between accounts: recording one with its two ledger entries, and cancelling one.
#include "areas/accounts/transfers.h"

#include "app/app.h"
#include "areas/accounts/ledger.h"
#include "util/money.h"
#include "util/text.h"

namespace varqesh {

// A transfer passes its input checks before the lock is taken, then the checks that need the book,
// then the writes. The lock is held to the end, so the balance that was checked is still current
// when the entries are posted. The transfer row goes in first because both entries carry its id,
// and cancelling later finds them by that id.
void transfer_between_accounts(AppHandle& app, const AccountTransferInput& transfer) {
  if (transfer.source_account_id == transfer.destination_account_id) throw AppError(kTransferSameAccountText);
  const std::string date = trim_unicode_whitespace(transfer.transfer_date);
  if (date.empty()) throw AppError(kTransferDateRequiredText);
  if (transfer.amount <= 0) throw AppError(kTransferAmountNotPositiveText);
  AccountTransferInput::fields().check_money_ceilings(transfer);
  const std::optional<std::string> description = normalize_optional_text(transfer.description);
  const std::string ledger_description = description.value_or(kTransferDefaultDescription);

  auto db = app.lock_db();
  Connection& conn = db.conn();
  ensure_active_account(conn, transfer.source_account_id);
  ensure_active_account(conn, transfer.destination_account_id);
  const int64_t balance =
      conn.query_integer("SELECT balance FROM financial_accounts WHERE id = ?1", {transfer.source_account_id});
  // An amount equal to the balance passes: 500 out of 500 leaves 0.
  if (balance < transfer.amount) throw AppError(kTransferInsufficientText);

  Transaction tx(conn);
  conn.execute(AccountTransferInput::fields().insert_sql("account_transfers"),
               AccountTransferInput::fields().params(transfer));
  // Read before the entries are posted, as another insert on this connection would replace it.
  const int64_t id = conn.last_insert_rowid();
  // Both posts get the same positive amount; the direction tells money out from money in, and the
  // two account ids swap places.
  post_ledger_entry(conn, transfer.source_account_id, date, transfer.amount, kLedgerOut, kSourceTransfer, id,
                    transfer.destination_account_id, ledger_description);
  post_ledger_entry(conn, transfer.destination_account_id, date, transfer.amount, kLedgerIn, kSourceTransfer, id,
                    transfer.source_account_id, ledger_description);
  tx.commit();
}

void cancel_account_transfer(AppHandle& app, int64_t transfer_id) {
  auto db = app.lock_db();
  Connection& conn = db.conn();
  // Looked up first because a DELETE that matches no row succeeds silently in SQLite, so an
  // unknown id would pass as cancelled.
  const int64_t count = conn.query_integer("SELECT COUNT(*) FROM account_transfers WHERE id = ?1", {transfer_id});
  if (count == 0) throw AppError(kTransferNotFoundText);
  Transaction tx(conn);
  reverse_ledger_entries(conn, kSourceTransfer, transfer_id);
  conn.execute("DELETE FROM account_transfers WHERE id = ?1", {transfer_id});
  tx.commit();
}

}  // namespace varqesh
