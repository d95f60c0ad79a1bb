// Readers of the accounts' and the ledger's tables.
#include "areas/accounts/account_rows.h"

#include "db/record_fields.h"

namespace varqesh {

namespace {

// Runs small fixed queries on the account and ledger tables, without locking or opening a
// transaction. The column list here both writes the SELECT for a source's entries and gives the
// row mapper its indexes, so the two cannot drift apart.
constexpr SelectColumns kLedgerEntryOfSourceColumns({"id", "account_id", "amount"});

}  // namespace

int64_t count_active_account_by_id(Connection& conn, int64_t account_id) {
  return conn.query_integer("SELECT COUNT(*) FROM financial_accounts WHERE id = ?1 AND is_active = 1", {account_id});
}

// Has no fallback: when no active account is flagged it throws, whereas resolve_default_account
// goes on to the lowest active id.
int64_t query_default_active_account_id(Connection& conn) {
  return conn.query_integer("SELECT id FROM financial_accounts WHERE is_default = 1 AND is_active = 1 LIMIT 1");
}

int64_t query_first_active_account_id(Connection& conn) {
  return conn.query_integer("SELECT id FROM financial_accounts WHERE is_active = 1 ORDER BY id LIMIT 1");
}

int64_t query_ledger_entry_account_id(Connection& conn, int64_t ledger_entry_id) {
  return conn.query_integer("SELECT account_id FROM account_ledger_entries WHERE id = ?1", {ledger_entry_id});
}

// The indexes are positions in kLedgerEntryOfSourceColumns, so the row must come from a SELECT
// built with that list.
LedgerEntryOfSource map_ledger_entry_of_source_row(const Row& r) {
  LedgerEntryOfSource e;
  constexpr const auto& C = kLedgerEntryOfSourceColumns;
  e.id = r.integer(C["id"]);
  e.account_id = r.integer(C["account_id"]);
  e.amount = r.integer(C["amount"]);
  return e;
}

// Can return fewer entries than are stored, since unreadable rows are left out;
// reverse_ledger_entries does its own strict read for that reason.
std::vector<LedgerEntryOfSource> collect_ledger_entries_of_source(Connection& conn, const std::string& source_type,
                                                                  int64_t source_id) {
  static const std::string sql = "SELECT " + kLedgerEntryOfSourceColumns.list() +
                                 " FROM account_ledger_entries WHERE source_type = ?1 AND source_id = ?2";
  return conn.collect_rows(sql, {source_type, source_id}, map_ledger_entry_of_source_row);
}

}  // namespace varqesh
