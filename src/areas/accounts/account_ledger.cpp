// The account ledger view and the deletion of one ledger entry through the table of ledger sources.
#include "areas/accounts/account_ledger.h"

#include <optional>
#include <string>

#include "app/app.h"
#include "areas/accounts/ledger.h"
#include "areas/accounts/ledger_sources.h"
#include "db/record_fields.h"
#include "db/sql_text.h"
#include "db/sqlite.h"

namespace varqesh {

namespace {

// `e.source_type = '<type>'`.
std::string source_is(const char* type) { return "e.source_type = " + sql_quoted(type); }

// `e.direction = '<direction>'`.
std::string direction_is(const char* direction) { return "e.direction = " + sql_quoted(direction); }

// One ledger row; every column after the first two joins on a primary key and matches at most one
// row. The counterparty is the first party found: the other account of a transfer, the contact of a
// paid invoice, of a manual payment or of a manual debt, the supplier of an expense, the customer of
// an income, the drawer of a received cheque or the payee of an issued one (the entry's direction
// tells the two cheque tables apart, as their ids are independent).
const std::string kAccountLedgerSql =
    "SELECT e.id, e.account_id, e.entry_date, e.amount, e.direction, e.source_type, e.source_id, "
    "e.counterparty_account_id, "
    "COALESCE(a.name, c_doc.name, c_manual.name, md.contact_name, ex.supplier_name, inc.customer_name, "
    "cr.contact_name, ci.payee_name) AS counterparty_account_name, "
    "e.description, e.created_at, "
    "CASE WHEN " +
    source_is(kSourceManualPayment) +
    " AND cmp.id IS NOT NULL THEN ("
    "SELECT GROUP_CONCAT(DISTINCT d2.invoice_number) FROM document_payments dp2 "
    "JOIN documents d2 ON d2.id = dp2.document_id "
    "WHERE dp2.manual_payment_id = cmp.id AND d2.invoice_number IS NOT NULL) END AS linked_invoice_numbers "
    "FROM account_ledger_entries e "
    "LEFT JOIN financial_accounts a ON a.id = e.counterparty_account_id "
    "LEFT JOIN document_payments dp ON " +
    source_is(kSourceDocumentPayment) +
    " AND dp.id = e.source_id "
    "LEFT JOIN documents d ON d.id = dp.document_id "
    "LEFT JOIN contacts c_doc ON c_doc.id = d.contact_id "
    "LEFT JOIN contact_manual_payments cmp ON " +
    source_is(kSourceManualPayment) +
    " AND cmp.id = e.source_id "
    "LEFT JOIN contacts c_manual ON c_manual.id = cmp.contact_id "
    "LEFT JOIN manual_debts md ON e.source_type IN (" +
    sql_quoted(kSourceManualDebtPayment) + ", " + sql_quoted(kSourceManualDebtOpening) +
    ") AND md.id = e.source_id "
    "LEFT JOIN expenses ex ON " +
    source_is(kSourceExpense) +
    " AND ex.id = e.source_id "
    "LEFT JOIN incomes inc ON " +
    source_is(kSourceIncome) +
    " AND inc.id = e.source_id "
    "LEFT JOIN cheques_received cr ON " +
    source_is(kSourceChequeCashed) + " AND " + direction_is(kLedgerIn) +
    " AND cr.id = e.source_id "
    "LEFT JOIN cheques_issued ci ON " +
    source_is(kSourceChequeCashed) + " AND " + direction_is(kLedgerOut) +
    " AND ci.id = e.source_id "
    "WHERE e.account_id = ?1 "
    "ORDER BY e.entry_date DESC, e.id DESC";

}  // namespace

std::string unsupported_source_type_text(const std::string& source_type) {
  return "حذف برای نوع «" + source_type + "» پشتیبانی نمی‌شود";
}

std::vector<AccountLedgerEntry> get_account_ledger(AppHandle& app, int64_t account_id) {
  auto db = app.lock_db();
  Connection& conn = db.conn();
  ensure_active_account(conn, account_id);
  return conn.query_rows(kAccountLedgerSql, {account_id}, account_ledger_entry_fields().reader());
}

JsonText account_ledger_text(AppHandle& app, int64_t account_id) {
  auto db = app.lock_db();
  Connection& conn = db.conn();
  ensure_active_account(conn, account_id);
  return query_json_rows(conn, kAccountLedgerSql, {account_id}, account_ledger_entry_fields());
}

void delete_account_ledger_entry(AppHandle& app, int64_t entry_id, bool cascade) {
  void (*delete_record)(AppHandle&, int64_t) = nullptr;
  int64_t source = 0;
  {
    auto db = app.lock_db();
    Connection& conn = db.conn();
    struct Read {
      std::string source_type;
      std::optional<int64_t> source_id;
      int64_t account_id, amount;
      std::string direction;
    };
    static constexpr SelectColumns C({"source_type", "source_id", "account_id", "amount", "direction"});
    static const std::string sql = "SELECT " + C.list() + " FROM account_ledger_entries WHERE id = ?1";
    const auto entry = conn.query_optional(sql, {entry_id}, [](const Row& r) {
      return Read{r.text(C["source_type"]), r.opt_integer(C["source_id"]), r.integer(C["account_id"]),
                  r.integer(C["amount"]), r.text(C["direction"])};
    });
    if (!entry) throw AppError(kLedgerEntryNotFoundText);
    if (entry->source_type == kSourceOpening || entry->source_type == kSourceOpeningAdjustment)
      throw AppError(kOpeningEntryNotDeletableText);

    if (!entry->source_id) {
      Transaction tx(conn);
      remove_ledger_entry(conn, entry_id, entry->account_id, entry->amount);
      tx.commit();
      return;
    }
    source = *entry->source_id;
    const LedgerSource* owner = LedgerSourceTable::global().find(entry->source_type);
    if (owner == nullptr) throw AppError(unsupported_source_type_text(entry->source_type));

    // A full delete of a record that still exists and whose own delete also removes its files goes
    // through that delete, outside this lock (it takes the lock itself).
    if (cascade && owner->record_exists != nullptr && owner->record_exists(conn, source)) {
      delete_record = owner->delete_record;
    } else {
      const LedgerEntryToDelete e{entry_id,          entry->source_type, source,
                                  entry->account_id, entry->amount,      entry->direction};
      Transaction tx(conn);
      (cascade ? owner->delete_whole : owner->detach)(conn, e);
      tx.commit();
      return;
    }
  }
  delete_record(app, source);
}

}  // namespace varqesh
