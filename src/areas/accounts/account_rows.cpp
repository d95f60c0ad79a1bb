// Readers of the accounts' and the ledger's tables.
#include "areas/accounts/account_rows.h"

namespace varqesh {

int64_t count_active_account_by_id(Connection& conn, int64_t account_id) {
  return conn.query_integer("SELECT COUNT(*) FROM financial_accounts WHERE id = ?1 AND is_active = 1", {account_id});
}

int64_t query_default_active_account_id(Connection& conn) {
  return conn.query_integer("SELECT id FROM financial_accounts WHERE is_default = 1 AND is_active = 1 LIMIT 1");
}

int64_t query_first_active_account_id(Connection& conn) {
  return conn.query_integer("SELECT id FROM financial_accounts WHERE is_active = 1 ORDER BY id LIMIT 1");
}

int64_t query_ledger_entry_account_id(Connection& conn, int64_t ledger_entry_id) {
  return conn.query_integer("SELECT account_id FROM account_ledger_entries WHERE id = ?1", {ledger_entry_id});
}

LedgerEntryOfSource map_ledger_entry_of_source_row(const Row& r) {
  LedgerEntryOfSource e;
  e.id = r.integer(0);
  e.account_id = r.integer(1);
  e.amount = r.integer(2);
  return e;
}

std::vector<LedgerEntryOfSource> collect_ledger_entries_of_source(Connection& conn, const std::string& source_type,
                                                                  int64_t source_id) {
  return conn.collect_rows(
      "SELECT id, account_id, amount FROM account_ledger_entries WHERE source_type = ?1 AND source_id = ?2",
      {source_type, source_id}, map_ledger_entry_of_source_row);
}

}  // namespace varqesh
