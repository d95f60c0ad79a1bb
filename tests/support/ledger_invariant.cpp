#include "support/ledger_invariant.h"

namespace varqesh::testing {

std::string without_zwnj(std::string text) {
  const std::string zwnj = "\u200c";
  for (size_t at = text.find(zwnj); at != std::string::npos; at = text.find(zwnj, at)) text.erase(at, zwnj.size());
  return text;
}

::testing::AssertionResult ledger_balanced(Connection& conn) {
  struct Mismatch {
    int64_t id, balance, sum;
  };
  const auto rows = conn.query_rows(
      "SELECT a.id, a.balance, COALESCE((SELECT SUM(e.amount) FROM account_ledger_entries e "
      "WHERE e.account_id = a.id), 0) FROM financial_accounts a ORDER BY a.id",
      {}, [](const Row& r) { return Mismatch{r.integer(0), r.integer(1), r.integer(2)}; });
  std::string report;
  for (const Mismatch& m : rows)
    if (m.balance != m.sum)
      report += " account " + std::to_string(m.id) + ": balance " + std::to_string(m.balance) + ", entries sum " +
                std::to_string(m.sum) + ";";
  const int64_t orphans = conn.query_row(
      "SELECT COUNT(*) FROM account_ledger_entries WHERE account_id NOT IN (SELECT id FROM financial_accounts)", {},
      [](const Row& r) { return r.integer(0); });
  if (orphans > 0) report += " " + std::to_string(orphans) + " entries name no account;";
  if (report.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "ledger out of balance:" << report;
}

int64_t LedgerBookTest::add_account_row(const std::string& name, bool is_default, bool is_active) {
  conn().execute("INSERT INTO financial_accounts (name, account_type, is_default, is_active) VALUES (?1, 'bank', ?2, ?3)",
                 {name, is_default ? 1 : 0, is_active ? 1 : 0});
  return conn().last_insert_rowid();
}

int64_t LedgerBookTest::balance_of(int64_t account_id) {
  return conn().query_row("SELECT balance FROM financial_accounts WHERE id = ?1", {account_id},
                          [](const Row& r) { return r.integer(0); });
}

int64_t LedgerBookTest::entry_count() {
  return conn().query_row("SELECT COUNT(*) FROM account_ledger_entries", {}, [](const Row& r) { return r.integer(0); });
}

int64_t LedgerBookTest::cash_box_id() {
  return conn().query_row("SELECT id FROM financial_accounts WHERE name = 'صندوق' ORDER BY id LIMIT 1", {},
                          [](const Row& r) { return r.integer(0); });
}

}  // namespace varqesh::testing
