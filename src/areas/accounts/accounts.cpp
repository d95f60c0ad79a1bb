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

// The stored form of an account input: trimmed texts, the bank fields only for a bank account.
struct AccountValues {
  std::string name;
  std::string account_type;
  std::optional<std::string> bank_name, account_number, card_number, iban, branch_name, color, notes;
};

AccountValues account_values(const FinancialAccountInput& in) {
  AccountValues v;
  v.name = trim_unicode_whitespace(in.name);
  if (v.name.empty()) throw AppError(kAccountNameRequiredText);
  v.account_type = normalize_account_type(in.account_type);
  if (v.account_type == "bank") {
    v.bank_name = normalize_optional_text(in.bank_name);
    v.account_number = normalize_optional_text(in.account_number);
    v.card_number = normalize_optional_text(in.card_number);
    v.iban = normalize_optional_text(in.iban);
    v.branch_name = normalize_optional_text(in.branch_name);
  }
  v.color = normalize_optional_text(in.color);
  v.notes = normalize_optional_text(in.notes);
  return v;
}

}  // namespace

std::vector<FinancialAccount> get_financial_accounts(AppHandle& app) {
  auto db = app.lock_db();
  return db.conn().query_rows(std::string(kFinancialAccountSelect) +
                                  " WHERE is_active = 1 ORDER BY is_default DESC, name ASC",
                              {}, financial_account_fields().reader());
}

std::pair<int64_t, int64_t> get_accounts_summary(AppHandle& app) {
  auto db = app.lock_db();
  const int64_t sum = saturate_to_int64(db.conn().query_row(
      "SELECT wide_sum(balance) FROM financial_accounts WHERE is_active = 1", {},
      [](const Row& r) { return r.wide_integer(0); }));
  const int64_t count = db.conn().query_integer("SELECT COUNT(*) FROM financial_accounts WHERE is_active = 1");
  return {sum, count};
}

std::optional<int64_t> get_default_financial_account_id(AppHandle& app) {
  auto db = app.lock_db();
  try {
    return resolve_default_account(db.conn(), std::nullopt);
  } catch (const AppError&) {
    return std::nullopt;
  }
}

int64_t add_financial_account(AppHandle& app, const FinancialAccountInput& account) {
  const AccountValues v = account_values(account);
  check_money_ceiling(account.initial_balance);
  const int64_t initial = account.initial_balance && *account.initial_balance > 0 ? *account.initial_balance : 0;
  const bool default_asked = account.is_default.value_or(false);

  auto db = app.lock_db();
  Connection& conn = db.conn();
  Transaction tx(conn);
  if (default_asked ||
      conn.query_integer("SELECT COUNT(*) FROM financial_accounts WHERE is_default = 1 AND is_active = 1") == 0)
    clear_default_flags(conn, std::nullopt);
  const bool flag = default_asked || conn.query_integer("SELECT COUNT(*) FROM financial_accounts WHERE is_active = 1") == 0;
  conn.execute(
      "INSERT INTO financial_accounts (name, account_type, initial_balance, balance, bank_name, account_number, "
      "card_number, iban, branch_name, color, is_default, is_active, notes) "
      "VALUES (?1, ?2, ?3, 0, ?4, ?5, ?6, ?7, ?8, ?9, ?10, 1, ?11)",
      {v.name, v.account_type, initial, v.bank_name, v.account_number, v.card_number, v.iban, v.branch_name, v.color,
       flag ? 1 : 0, v.notes});
  const int64_t id = conn.last_insert_rowid();
  if (initial > 0)
    post_ledger_entry(conn, id, local_today(), initial, "in", kSourceOpening, std::nullopt, std::nullopt,
                      std::string(kOpeningEntryText));
  tx.commit();
  return id;
}

void update_financial_account(AppHandle& app, int64_t id, const FinancialAccountInput& account) {
  const AccountValues v = account_values(account);
  check_money_ceiling(account.initial_balance);

  auto db = app.lock_db();
  Connection& conn = db.conn();
  FinancialAccount stored;
  try {
    stored = conn.query_row(std::string(kFinancialAccountSelect) + " WHERE id = ?1", {id},
                            financial_account_fields().reader());
  } catch (const AppError&) {
    throw AppError(kAccountNotFoundText);
  }
  int64_t initial = account.initial_balance.value_or(stored.initial_balance);
  if (initial < 0) initial = 0;
  const bool flag = account.is_default.value_or(stored.is_default);

  Transaction tx(conn);
  if (flag) clear_default_flags(conn, id);
  conn.execute(
      "UPDATE financial_accounts SET name = ?1, account_type = ?2, initial_balance = ?3, bank_name = ?4, "
      "account_number = ?5, card_number = ?6, iban = ?7, branch_name = ?8, color = ?9, is_default = ?10, "
      "notes = ?11 WHERE id = ?12",
      {v.name, v.account_type, initial, v.bank_name, v.account_number, v.card_number, v.iban, v.branch_name, v.color,
       flag ? 1 : 0, v.notes, id});
  int64_t difference = 0;
  if (__builtin_sub_overflow(initial, stored.initial_balance, &difference) || difference == INT64_MIN)
    throw AppError(kBalanceOverflowText);
  if (difference != 0)
    post_ledger_entry(conn, id, local_today(), difference > 0 ? difference : -difference,
                      difference > 0 ? "in" : "out", kSourceOpeningAdjustment, std::nullopt, std::nullopt,
                      std::string(kOpeningAdjustmentText));
  tx.commit();
}

void delete_financial_account(AppHandle& app, int64_t id) {
  auto db = app.lock_db();
  Connection& conn = db.conn();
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
      auto next = conn.query_optional_integer("SELECT id FROM financial_accounts WHERE is_active = 1 ORDER BY id LIMIT 1");
      if (next) conn.execute("UPDATE financial_accounts SET is_default = 1 WHERE id = ?1", {*next});
    } catch (const AppError&) {
    }
  }
  tx.commit();
}

}  // namespace varqesh
