// The account ledger's writing rules: posting, reversal by source, the default account and the small
// vocabularies (account types, payment methods) that every money-moving command shares.
#include "areas/accounts/ledger.h"

#include <vector>

#include "areas/accounts/account_rows.h"
#include "db/record_fields.h"
#include "util/money.h"
#include "util/text.h"

namespace varqesh {

// Keeps ledger entries and account balances in step. Posting, reversing and rewriting an entry
// share one order: check the move against the stored balance, change the entry, then shift the
// balance by the same signed amount. The check reads the balance afresh, so it has to come before
// the update it guards. The entry and the balance are written by separate statements, and only a
// transaction of the caller makes them one change. The remaining functions choose the default
// account and clear its flag.
void check_balance_move(Connection& conn, int64_t account_id, MoneyTotal delta) {
  const auto balance =
      conn.query_optional_integer("SELECT balance FROM financial_accounts WHERE id = ?1", {account_id});
  if (!balance) return;
  const MoneyTotal old_balance(*balance);
  const MoneyTotal moved = old_balance + delta;
  if (moved.within_ceiling()) return;
  // Reached only when the result is past the ceiling. With a ceiling C, a balance of C + 50 may go
  // to C + 30 but not to C + 60. A result that does not fit 64 bits is refused in either case.
  if (moved.magnitude() > old_balance.magnitude() || !moved.fits()) throw AppError(kBalanceOverflowText);
}

void post_ledger_entry(Connection& conn, int64_t account_id, const std::string& entry_date, int64_t amount,
                       const std::string& direction, const std::string& source_type, std::optional<int64_t> source_id,
                       std::optional<int64_t> counterparty_account_id, const std::optional<std::string>& description) {
  if (amount <= 0) throw AppError(kLedgerAmountNotPositiveText);
  // The amount is above 0 here, so negating it cannot overflow. 500 with "out" is stored as -500,
  // and the balance update can then simply add the stored value.
  const int64_t stored = direction == kLedgerOut ? -amount : amount;
  check_balance_move(conn, account_id, MoneyTotal(stored));
  conn.execute(
      "INSERT INTO account_ledger_entries (account_id, entry_date, amount, direction, source_type, source_id, "
      "counterparty_account_id, description) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
      {account_id, entry_date, stored, direction, source_type, source_id, counterparty_account_id, description});
  conn.execute("UPDATE financial_accounts SET balance = balance + ?1 WHERE id = ?2", {stored, account_id});
}

void reverse_ledger_entries(Connection& conn, const std::string& source_type, int64_t source_id) {
  struct Entry {
    int64_t id, account_id, amount;
  };
  // The entries are collected first and the statement is closed before the loop below deletes, so
  // no row is removed from the table while it is still being read.
  std::vector<Entry> entries;
  {
    static constexpr SelectColumns C({"id", "account_id", "amount"});
    static const std::string sql =
        "SELECT " + C.list() + " FROM account_ledger_entries WHERE source_type = ?1 AND source_id = ?2";
    Statement stmt(conn, sql);
    stmt.bind({source_type, source_id});
    // An entry that cannot be read as integers fails the whole reversal before anything changes:
    // passing over it would leave its money on the account while its source is edited or deleted.
    while (stmt.step()) {
      const Row r = stmt.row();
      entries.push_back({r.integer(C["id"]), r.integer(C["account_id"]), r.integer(C["amount"])});
    }
  }
  for (const Entry& e : entries) {
    // Checked inside the loop because two entries may belong to one account, and each check must
    // see the balance the previous one left. Taking back an entry of -500 moves a balance of 200
    // to 700. The negation is done in MoneyTotal, so even the lowest 64-bit amount can be negated.
    check_balance_move(conn, e.account_id, -MoneyTotal(e.amount));
    conn.execute("DELETE FROM account_ledger_entries WHERE id = ?1", {e.id});
    conn.execute("UPDATE financial_accounts SET balance = balance - ?1 WHERE id = ?2", {e.amount, e.account_id});
  }
}

void set_ledger_entry_amount(Connection& conn, int64_t entry_id, int64_t stored_amount) {
  struct Entry {
    int64_t account_id, amount;
  };
  static constexpr SelectColumns C({"account_id", "amount"});
  static const std::string sql = "SELECT " + C.list() + " FROM account_ledger_entries WHERE id = ?1";
  const Entry e = conn.query_row(sql, {entry_id}, [](const Row& r) {
    return Entry{r.integer(C["account_id"]), r.integer(C["amount"])};
  });
  // Works on signed amounts: rewriting -500 as -300 gives +200, so the balance rises by 200.
  const MoneyTotal difference = MoneyTotal(stored_amount) - MoneyTotal(e.amount);
  if (difference == MoneyTotal()) return;
  check_balance_move(conn, e.account_id, difference);
  // Two 64-bit amounts can differ by more than 64 bits hold. Without this test saturated() would
  // shorten the difference, and the balance would no longer match the entries.
  if (!difference.fits()) throw AppError(kBalanceOverflowText);
  conn.execute("UPDATE account_ledger_entries SET amount = ?1 WHERE id = ?2", {stored_amount, entry_id});
  conn.execute("UPDATE financial_accounts SET balance = balance + ?1 WHERE id = ?2",
               {difference.saturated().value(), e.account_id});
}

void ensure_active_account(Connection& conn, int64_t account_id) {
  if (count_active_account_by_id(conn, account_id) == 0) throw AppError(kAccountNotFoundText);
}

int64_t resolve_default_account(Connection& conn, std::optional<int64_t> account_id) {
  if (account_id) {
    ensure_active_account(conn, *account_id);
    return *account_id;
  }
  // A failed lookup counts as no result, so an error in the search for the flagged account still
  // lets the search by lowest id run.
  auto first_id = [&](const char* sql) -> std::optional<int64_t> {
    try {
      return conn.query_optional_integer(sql);
    } catch (const AppError&) {
      return std::nullopt;
    }
  };
  if (auto id =
          first_id("SELECT id FROM financial_accounts WHERE is_default = 1 AND is_active = 1 ORDER BY id LIMIT 1"))
    return *id;
  if (auto id = first_id("SELECT id FROM financial_accounts WHERE is_active = 1 ORDER BY id LIMIT 1")) return *id;
  throw AppError(kNoActiveAccountText);
}

// Only clears: the kept account's flag stays as it was and is not set here, so the caller writes
// the new flag itself.
void clear_default_flags(Connection& conn, std::optional<int64_t> keep_id) {
  if (keep_id)
    conn.execute("UPDATE financial_accounts SET is_default = 0 WHERE id != ?1", {*keep_id});
  else
    conn.execute("UPDATE financial_accounts SET is_default = 0");
}

}  // namespace varqesh
