// Financial accounts: the bodies of the reads and of the maintenance commands, over the ledger functions of
// areas/accounts/ledger.h.
#include "areas/accounts/accounts.h"

#include "app/app.h"
#include "areas/accounts/ledger.h"
#include "util/clock.h"
#include "util/money.h"
#include "util/text.h"

namespace varqesh {

namespace {

// Lists and sums the active accounts, finds the default one, and adds, edits and deletes accounts.
// Each public function holds the database lock while it works; adding and editing check the name
// and the amounts before taking it. The writers make their changes inside a Transaction that takes
// effect only at commit, so a throw on the way leaves the book unchanged. Balances move only
// through post_ledger_entry, which is why the account statements here never write an opening
// balance into the balance column.
void check_account_name(const FinancialAccountInput& in) {
  if (trim_unicode_whitespace(in.name).empty()) throw AppError(kAccountNameRequiredText);
}

}  // namespace

std::vector<FinancialAccount> get_financial_accounts(AppHandle& app) {
  auto db = app.lock_db();
  return db.conn().query_rows(
      std::string(kFinancialAccountSelect) + " WHERE is_active = 1 ORDER BY is_default DESC, name ASC", {},
      financial_account_fields().reader());
}

std::pair<int64_t, int64_t> get_accounts_summary(AppHandle& app) {
  auto db = app.lock_db();
  // SQLite's own sum() fails when an integer total overflows 64 bits. Here the total is read wide
  // and narrowed only by saturated(): two balances of 9000000000000000000 give
  // 9223372036854775807.
  const int64_t sum =
      MoneyTotal(db.conn().query_row("SELECT wide_sum(balance) FROM financial_accounts WHERE is_active = 1", {},
                                     first_wide_integer))
          .saturated()
          .value();
  // Read under the same lock as the sum, so both describe the same set of accounts.
  const int64_t count = db.conn().query_integer("SELECT COUNT(*) FROM financial_accounts WHERE is_active = 1");
  return {sum, count};
}

std::optional<int64_t> get_default_financial_account_id(AppHandle& app) {
  auto db = app.lock_db();
  try {
    // With no id given, the usual failure is that no account is active; that becomes an empty
    // answer for the caller instead of an error.
    return resolve_default_account(db.conn(), std::nullopt);
  } catch (const AppError&) {
    return std::nullopt;
  }
}

int64_t add_financial_account(AppHandle& app, const FinancialAccountInput& account) {
  check_account_name(account);
  FinancialAccountInput::fields().check_money_ceilings(account);
  // A missing, zero or negative opening balance becomes 0, and then no opening entry is posted.
  const int64_t initial = account.initial_balance && *account.initial_balance > 0 ? *account.initial_balance : 0;
  const bool default_asked = account.is_default.value_or(false);

  auto db = app.lock_db();
  Connection& conn = db.conn();
  Transaction tx(conn);
  // The second condition looks at active accounts only, so a flag left on an inactive account is
  // cleared as well.
  if (default_asked ||
      conn.query_integer("SELECT COUNT(*) FROM financial_accounts WHERE is_default = 1 AND is_active = 1") == 0)
    clear_default_flags(conn, std::nullopt);
  // The very first account is flagged even when the input says false. If active accounts exist, an
  // account that did not ask for the flag does not get it, even when none of them is flagged.
  const bool flag =
      default_asked || conn.query_integer("SELECT COUNT(*) FROM financial_accounts WHERE is_active = 1") == 0;
  NamedParams params = FinancialAccountInput::fields().params(account);
  params.set("initial_balance", initial).set("is_default", flag ? 1 : 0);
  // The balance starts at 0 because post_ledger_entry adds the opening amount: 0 + 500 = 500.
  // Inserting 500 here as well would end at 1000.
  conn.execute(FinancialAccountInput::fields().insert_sql(
                   "financial_accounts", {{"initial_balance"}, {"balance", "0"}, {"is_default"}, {"is_active", "1"}}),
               params);
  // Has to be read before the opening entry is posted, since that insert changes the last row id.
  const int64_t id = conn.last_insert_rowid();
  // post_ledger_entry refuses an amount of 0, so an account without an opening balance must skip
  // it.
  if (initial > 0)
    post_ledger_entry(conn, id, local_today(), initial, kLedgerIn, kSourceOpening, std::nullopt, std::nullopt,
                      std::string(kOpeningEntryText));
  tx.commit();
  return id;
}

void update_financial_account(AppHandle& app, int64_t id, const FinancialAccountInput& account) {
  check_account_name(account);
  FinancialAccountInput::fields().check_money_ceilings(account);

  auto db = app.lock_db();
  Connection& conn = db.conn();
  FinancialAccount stored;
  try {
    // Any failure of this read, not only a missing row, is answered as an account that was not
    // found.
    stored = conn.query_row(std::string(kFinancialAccountSelect) + " WHERE id = ?1", {id},
                            financial_account_fields().reader());
  } catch (const AppError&) {
    throw AppError(kAccountNotFoundText);
  }
  // A missing opening balance keeps the stored one, so the difference below is 0 and nothing is
  // posted; when adding, a missing one means 0.
  int64_t initial = account.initial_balance.value_or(stored.initial_balance);
  if (initial < 0) initial = 0;
  const bool flag = account.is_default.value_or(stored.is_default);

  Transaction tx(conn);
  if (flag) clear_default_flags(conn, id);
  NamedParams params = FinancialAccountInput::fields().params(account);
  params.set("initial_balance", initial).set("is_default", flag ? 1 : 0).set("id", id);
  conn.execute(FinancialAccountInput::fields().update_sql("financial_accounts", {{"initial_balance"}, {"is_default"}},
                                                          "id = :id"),
               params);
  // The adjustment is posted as its magnitude, which must be a 64-bit amount.
  const MoneyTotal difference = MoneyTotal(initial) - MoneyTotal(stored.initial_balance);
  if (!difference.magnitude().fits()) throw AppError(kBalanceOverflowText);
  // The sign chooses the direction and the magnitude is posted. Changing 1000 to 700 gives -300,
  // posted as 300 "out", which lowers the balance by 300.
  if (difference != MoneyTotal())
    post_ledger_entry(conn, id, local_today(), difference.magnitude().saturated().value(),
                      difference > MoneyTotal() ? "in" : "out", kSourceOpeningAdjustment, std::nullopt, std::nullopt,
                      std::string(kOpeningAdjustmentText));
  tx.commit();
}

void delete_financial_account(AppHandle& app, int64_t id) {
  auto db = app.lock_db();
  Connection& conn = db.conn();
  // An opening balance above 0 is an entry too, so an account created with one is refused here
  // even if no other money ever moved.
  if (conn.query_integer("SELECT COUNT(*) FROM account_ledger_entries WHERE account_id = ?1", {id}) > 0)
    throw AppError(kAccountHasEntriesText);
  int64_t was_default = 0;
  try {
    was_default = conn.query_integer("SELECT is_default FROM financial_accounts WHERE id = ?1", {id});
  } catch (const AppError&) {
    throw AppError(kAccountNotFoundText);
  }
  // The delete and the passing on of the default flag land together; the passing on is best effort.
  Transaction tx(conn);
  if (conn.execute("DELETE FROM financial_accounts WHERE id = ?1", {id}) == 0) throw AppError(kAccountNotFoundText);
  if (was_default != 0) {
    try {
      // Runs after the delete, so the account just removed cannot be picked as its own successor.
      auto next =
          conn.query_optional_integer("SELECT id FROM financial_accounts WHERE is_active = 1 ORDER BY id LIMIT 1");
      if (next) conn.execute("UPDATE financial_accounts SET is_default = 1 WHERE id = ?1", {*next});
    } catch (const AppError&) {
    }
  }
  tx.commit();
}

}  // namespace varqesh
