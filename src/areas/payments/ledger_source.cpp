// Invoice payments and cashed cheques as sources of the account ledger.
#include "areas/accounts/account_ledger.h"
#include "areas/accounts/ledger.h"
#include "areas/accounts/ledger_sources.h"
#include "areas/payments/cheque_statuses.h"
#include "areas/payments/payments.h"
#include "db/record_fields.h"
#include "db/sqlite.h"

namespace varqesh {

namespace {

// Detach: the payment's entry goes and the payment no longer names an account.
void detach_document_payment(Connection& conn, const LedgerEntryToDelete& e) {
  reverse_ledger_entries(conn, kSourceDocumentPayment, e.source_id);
  conn.execute("UPDATE document_payments SET account_id = NULL WHERE id = ?1", {e.source_id});
}

// Full delete of an invoice payment: its entry, the payment, the invoice brought back in step, and
// the amount given back to the manual payment it was allocated from.
void delete_document_payment_whole(Connection& conn, const LedgerEntryToDelete& e) {
  struct Payment {
    int64_t document_id, amount;
    std::optional<int64_t> manual_payment_id;
  };
  Payment p{};
  try {
    static constexpr SelectColumns C({"document_id", "payment_amount", "manual_payment_id"});
    static const std::string sql = "SELECT " + C.list() + " FROM document_payments WHERE id = ?1";
    p = conn.query_row(sql, {e.source_id}, [](const Row& r) {
      return Payment{r.integer(C["document_id"]), r.integer(C["payment_amount"]),
                     r.opt_integer(C["manual_payment_id"])};
    });
  } catch (const AppError&) {
    throw AppError(kDocumentPaymentNotFoundText);
  }
  remove_invoice_payment(conn, e.source_id);
  reconcile_document_payments(conn, p.document_id);
  if (p.manual_payment_id) release_manual_payment_allocation(conn, *p.manual_payment_id, p.amount);
}

// A cashed cheque can only be undone whole.
void refuse_cheque_detach(Connection&, const LedgerEntryToDelete&) { throw AppError(kChequeNeedsFullDeleteText); }

// Undoes a cheque's cashing: the cashing entries of that cheque (the direction names its table: "in"
// a received cheque, "out" an issued one) and the cheque back to its status before cashing. A cheque
// no longer 'cashed' is left as it is.
void undo_cheque_cashing(Connection& conn, const LedgerEntryToDelete& e) {
  remove_ledger_entries_in_direction(conn, kSourceChequeCashed, e.source_id, e.direction);
  if (e.direction == kLedgerIn)
    conn.execute(
        "UPDATE cheques_received SET status = ?2, cashed_date = NULL, cashed_bank = NULL, "
        "cashed_reference = NULL, cashed_account_id = NULL, updated_at = CURRENT_TIMESTAMP "
        "WHERE id = ?1 AND status = ?3",
        {e.source_id, kChequeInHand, kChequeCashed});
  else if (e.direction == kLedgerOut)
    conn.execute(
        "UPDATE cheques_issued SET status = ?2, cashed_date = NULL, cashed_bank = NULL, "
        "cashed_reference = NULL, cashed_account_id = NULL, updated_at = CURRENT_TIMESTAMP "
        "WHERE id = ?1 AND status = ?3",
        {e.source_id, kChequeIssued, kChequeCashed});
}

const LedgerSourceRegistrar payment_sources({
    {kSourceDocumentPayment, &detach_document_payment, &delete_document_payment_whole},
    {kSourceChequeCashed, &refuse_cheque_detach, &undo_cheque_cashing},
});

}  // namespace

}  // namespace varqesh
