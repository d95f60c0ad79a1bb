// The account ledger view and the deletion of one ledger entry, with the hooks other areas install
// for it: the full deletes of their own records, the invoice reconciler and the manual-payment undo.
#include "areas/accounts/account_ledger.h"

#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "app/app.h"
#include "areas/accounts/ledger.h"
#include "db/sqlite.h"

namespace varqesh {

namespace {

// Sources that the ledger view and the deletion meet besides those areas/accounts/ledger.h names; this
// program never posts them itself, but books written elsewhere carry them.
constexpr const char* kSourceManualDebtPayment = "manual_debt_payment";
constexpr const char* kSourceManualDebtOpening = "manual_debt_opening";
constexpr const char* kSourceChequeCashed = "cheque_cashed";

std::mutex& reconciler_mutex() {
  static std::mutex m;
  return m;
}

InvoiceReconciler& installed_reconciler() {
  static InvoiceReconciler r;
  return r;
}

// The full deletes the owning areas installed, by source type.
std::mutex& whole_deletes_mutex() {
  static std::mutex m;
  return m;
}

std::map<std::string, WholeSourceDelete>& whole_deletes() {
  static std::map<std::string, WholeSourceDelete> deletes;
  return deletes;
}

WholeSourceDelete installed_whole_delete(const std::string& source_type) {
  std::lock_guard<std::mutex> lock(whole_deletes_mutex());
  const auto it = whole_deletes().find(source_type);
  return it == whole_deletes().end() ? nullptr : it->second;
}

std::mutex& manual_payment_undo_mutex() {
  static std::mutex m;
  return m;
}

ManualPaymentUndo& manual_payment_undo_slot() {
  static ManualPaymentUndo undo = nullptr;
  return undo;
}

ManualPaymentUndo installed_manual_payment_undo() {
  std::lock_guard<std::mutex> lock(manual_payment_undo_mutex());
  return manual_payment_undo_slot();
}

// The reconciler when both of its operations are installed.
std::optional<InvoiceReconciler> current_reconciler() {
  std::lock_guard<std::mutex> lock(reconciler_mutex());
  const InvoiceReconciler& r = installed_reconciler();
  if (r.reconcile_document_payments == nullptr || r.release_manual_payment_allocation == nullptr) return std::nullopt;
  return r;
}

// One ledger row; every column after the first two joins on a primary key and matches at most one
// row. The counterparty is the first party found: the other account of a transfer, the contact of a
// paid invoice, of a manual payment or of a manual debt, the supplier of an expense, the customer of
// an income, the drawer of a received cheque or the payee of an issued one (the entry's direction
// tells the two cheque tables apart, as their ids are independent).
constexpr const char* kAccountLedgerSql =
    "SELECT e.id, e.account_id, e.entry_date, e.amount, e.direction, e.source_type, e.source_id, "
    "e.counterparty_account_id, "
    "COALESCE(a.name, c_doc.name, c_manual.name, md.contact_name, ex.supplier_name, inc.customer_name, "
    "cr.contact_name, ci.payee_name) AS counterparty_account_name, "
    "e.description, e.created_at, "
    "CASE WHEN e.source_type = 'manual_payment' AND cmp.id IS NOT NULL THEN ("
    "SELECT GROUP_CONCAT(DISTINCT d2.invoice_number) FROM document_payments dp2 "
    "JOIN documents d2 ON d2.id = dp2.document_id "
    "WHERE dp2.manual_payment_id = cmp.id AND d2.invoice_number IS NOT NULL) END AS linked_invoice_numbers "
    "FROM account_ledger_entries e "
    "LEFT JOIN financial_accounts a ON a.id = e.counterparty_account_id "
    "LEFT JOIN document_payments dp ON e.source_type = 'document_payment' AND dp.id = e.source_id "
    "LEFT JOIN documents d ON d.id = dp.document_id "
    "LEFT JOIN contacts c_doc ON c_doc.id = d.contact_id "
    "LEFT JOIN contact_manual_payments cmp ON e.source_type = 'manual_payment' AND cmp.id = e.source_id "
    "LEFT JOIN contacts c_manual ON c_manual.id = cmp.contact_id "
    "LEFT JOIN manual_debts md ON e.source_type IN ('manual_debt_payment', 'manual_debt_opening') "
    "AND md.id = e.source_id "
    "LEFT JOIN expenses ex ON e.source_type = 'expense' AND ex.id = e.source_id "
    "LEFT JOIN incomes inc ON e.source_type = 'income' AND inc.id = e.source_id "
    "LEFT JOIN cheques_received cr ON e.source_type = 'cheque_cashed' AND e.direction = 'in' AND cr.id = e.source_id "
    "LEFT JOIN cheques_issued ci ON e.source_type = 'cheque_cashed' AND e.direction = 'out' AND ci.id = e.source_id "
    "WHERE e.account_id = ?1 "
    "ORDER BY e.entry_date DESC, e.id DESC";

struct EntryToDelete {
  std::string source_type;
  std::optional<int64_t> source_id;
  int64_t account_id = 0;
  int64_t amount = 0;
  std::string direction;
};

// Deletes one entry and takes its stored amount back from its account, refusing a balance past the
// money ceiling (check_balance_move).
void remove_entry(Connection& conn, int64_t entry_id, int64_t account_id, int64_t amount) {
  check_balance_move(conn, account_id, -static_cast<__int128>(amount));
  conn.execute("DELETE FROM account_ledger_entries WHERE id = ?1", {entry_id});
  conn.execute("UPDATE financial_accounts SET balance = balance - ?1 WHERE id = ?2", {amount, account_id});
}

InvoiceReconciler required_reconciler() {
  auto r = current_reconciler();
  if (!r) throw AppError(kInvoiceReconcilerMissingText);
  return *r;
}

// Full delete of an invoice payment: its entry, the payment, the invoice brought back in step, and
// the amount given back to the manual payment it was allocated from.
void delete_document_payment(Connection& conn, int64_t payment_id) {
  struct Payment {
    int64_t document_id, amount;
    std::optional<int64_t> manual_payment_id;
  };
  Payment p{};
  try {
    p = conn.query_row("SELECT document_id, payment_amount, manual_payment_id FROM document_payments WHERE id = ?1",
                       {payment_id},
                       [](const Row& r) { return Payment{r.integer(0), r.integer(1), r.opt_integer(2)}; });
  } catch (const AppError&) {
    throw AppError(kDocumentPaymentNotFoundText);
  }
  const InvoiceReconciler reconciler = required_reconciler();
  reverse_ledger_entries(conn, kSourceDocumentPayment, payment_id);
  conn.execute("DELETE FROM document_payments WHERE id = ?1", {payment_id});
  reconciler.reconcile_document_payments(conn, p.document_id);
  if (p.manual_payment_id) reconciler.release_manual_payment_allocation(conn, *p.manual_payment_id, p.amount);
}

// Full delete of a manual payment: the contact ledger's undo when the payment still exists; an
// entry whose payment is gone only leaves with the payment's other entries.
void delete_manual_payment(Connection& conn, int64_t payment_id) {
  if (conn.query_integer("SELECT COUNT(*) FROM contact_manual_payments WHERE id = ?1", {payment_id}) == 0) {
    reverse_ledger_entries(conn, kSourceManualPayment, payment_id);
    return;
  }
  const ManualPaymentUndo undo = installed_manual_payment_undo();
  if (undo == nullptr) throw AppError(kManualPaymentUndoMissingText);
  undo(conn, payment_id);
}

// Undoes a cheque's cashing: the cashing entries of that cheque (the direction names its table) and
// the cheque back to its status before cashing. A cheque no longer 'cashed' is left as it is.
void undo_cheque_cashing(Connection& conn, int64_t cheque_id, const std::string& direction) {
  struct Entry {
    int64_t id, account_id, amount;
  };
  const auto entries = conn.query_rows(
      "SELECT id, account_id, amount FROM account_ledger_entries "
      "WHERE source_type = 'cheque_cashed' AND source_id = ?1 AND direction = ?2 ORDER BY id",
      {cheque_id, direction}, [](const Row& r) { return Entry{r.integer(0), r.integer(1), r.integer(2)}; });
  for (const Entry& e : entries) remove_entry(conn, e.id, e.account_id, e.amount);
  const char* sql = nullptr;
  if (direction == "in")
    sql = "UPDATE cheques_received SET status = 'in_hand', cashed_date = NULL, cashed_bank = NULL, "
          "cashed_reference = NULL, cashed_account_id = NULL, updated_at = CURRENT_TIMESTAMP "
          "WHERE id = ?1 AND status = 'cashed'";
  else if (direction == "out")
    sql = "UPDATE cheques_issued SET status = 'issued', cashed_date = NULL, cashed_bank = NULL, "
          "cashed_reference = NULL, cashed_account_id = NULL, updated_at = CURRENT_TIMESTAMP "
          "WHERE id = ?1 AND status = 'cashed'";
  if (sql) conn.execute(sql, {cheque_id});
}

// The changes of one deletion of an entry with a source, inside the caller's transaction. Full
// deletes of an existing expense or income are not handled here (see delete_account_ledger_entry).
void delete_by_source(Connection& conn, int64_t entry_id, const EntryToDelete& e, int64_t source, bool cascade) {
  const std::string& type = e.source_type;
  if (type == kSourceIncome || type == kSourceExpense) {
    const char* table = type == kSourceIncome ? "incomes" : "expenses";
    reverse_ledger_entries(conn, type, source);
    conn.execute(cascade ? std::string("DELETE FROM ") + table + " WHERE id = ?1"
                         : std::string("UPDATE ") + table + " SET account_id = NULL WHERE id = ?1",
                 {source});
  } else if (type == kSourceTransfer) {
    reverse_ledger_entries(conn, kSourceTransfer, source);
    conn.execute("DELETE FROM account_transfers WHERE id = ?1", {source});
  } else if (type == kSourceDocumentPayment) {
    if (cascade) {
      delete_document_payment(conn, source);
    } else {
      reverse_ledger_entries(conn, kSourceDocumentPayment, source);
      conn.execute("UPDATE document_payments SET account_id = NULL WHERE id = ?1", {source});
    }
  } else if (type == kSourceManualPayment) {
    if (cascade) {
      delete_manual_payment(conn, source);
    } else {
      reverse_ledger_entries(conn, kSourceManualPayment, source);
      conn.execute("UPDATE contact_manual_payments SET account_id = NULL WHERE id = ?1", {source});
    }
  } else if (type == kSourceManualDebtPayment || type == kSourceManualDebtOpening) {
    if (cascade) {
      reverse_ledger_entries(conn, kSourceManualDebtOpening, source);
      reverse_ledger_entries(conn, kSourceManualDebtPayment, source);
      conn.execute("DELETE FROM manual_debts WHERE id = ?1", {source});
    } else {
      remove_entry(conn, entry_id, e.account_id, e.amount);
    }
  } else if (type == kSourceChequeCashed) {
    if (!cascade) throw AppError(kChequeNeedsFullDeleteText);
    undo_cheque_cashing(conn, source, e.direction);
  } else {
    throw AppError(unsupported_source_type_text(type));
  }
}

}  // namespace

std::string unsupported_source_type_text(const std::string& source_type) {
  return "حذف برای نوع «" + source_type + "» پشتیبانی نمی‌شود";
}

InvoiceReconciler install_invoice_reconciler(InvoiceReconciler reconciler) {
  std::lock_guard<std::mutex> lock(reconciler_mutex());
  InvoiceReconciler previous = installed_reconciler();
  installed_reconciler() = reconciler;
  return previous;
}

ManualPaymentUndo install_manual_payment_undo(ManualPaymentUndo undo) {
  std::lock_guard<std::mutex> lock(manual_payment_undo_mutex());
  const ManualPaymentUndo previous = manual_payment_undo_slot();
  manual_payment_undo_slot() = undo;
  return previous;
}

WholeSourceDelete install_whole_source_delete(const std::string& source_type, WholeSourceDelete fn) {
  std::lock_guard<std::mutex> lock(whole_deletes_mutex());
  WholeSourceDelete& slot = whole_deletes()[source_type];
  const WholeSourceDelete previous = slot;
  slot = fn;
  return previous;
}

std::vector<AccountLedgerEntry> get_account_ledger(AppHandle& app, int64_t account_id) {
  auto db = app.lock_db();
  Connection& conn = db.conn();
  ensure_active_account(conn, account_id);
  return conn.query_rows(kAccountLedgerSql, {account_id}, account_ledger_entry_fields().reader());
}

JsonText account_ledger_text(AppHandle& app, int64_t account_id, KeyOrder order) {
  auto db = app.lock_db();
  Connection& conn = db.conn();
  ensure_active_account(conn, account_id);
  return query_json_rows(conn, kAccountLedgerSql, {account_id}, account_ledger_entry_fields(), order);
}

void delete_account_ledger_entry(AppHandle& app, int64_t entry_id, bool cascade) {
  WholeSourceDelete delete_whole = nullptr;
  int64_t source = 0;
  {
    auto db = app.lock_db();
    Connection& conn = db.conn();
    const auto entry = conn.query_optional(
        "SELECT source_type, source_id, account_id, amount, direction FROM account_ledger_entries WHERE id = ?1",
        {entry_id}, [](const Row& r) {
          return EntryToDelete{r.text(0), r.opt_integer(1), r.integer(2), r.integer(3), r.text(4)};
        });
    if (!entry) throw AppError(kLedgerEntryNotFoundText);
    if (entry->source_type == kSourceOpening || entry->source_type == kSourceOpeningAdjustment)
      throw AppError(kOpeningEntryNotDeletableText);

    if (!entry->source_id) {
      Transaction tx(conn);
      remove_entry(conn, entry_id, entry->account_id, entry->amount);
      tx.commit();
      return;
    }
    source = *entry->source_id;

    // A full delete of an expense or income that still exists goes through the record's own delete,
    // which also removes the record's attachments (rows in its transaction, files after it). Without
    // that delete installed nothing is changed rather than leaving the attachments behind.
    if (cascade && (entry->source_type == kSourceExpense || entry->source_type == kSourceIncome)) {
      const char* sql = entry->source_type == kSourceExpense ? "SELECT COUNT(*) FROM expenses WHERE id = ?1"
                                                             : "SELECT COUNT(*) FROM incomes WHERE id = ?1";
      if (conn.query_integer(sql, {source}) > 0) {
        delete_whole = installed_whole_delete(entry->source_type);
        if (delete_whole == nullptr) throw AppError(unsupported_source_type_text(entry->source_type));
      }
    }
    if (!delete_whole) {
      Transaction tx(conn);
      delete_by_source(conn, entry_id, *entry, source, cascade);
      tx.commit();
      return;
    }
  }
  delete_whole(app, source);
}

}  // namespace varqesh
