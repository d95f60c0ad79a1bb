// Financial accounts: the lists and summary, the default-flag rules of add, edit and delete, and the
// opening and adjustment entries that carry an account's opening balance into the ledger.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "app/book.h"
#include "areas/accounts/accounts.h"
#include "areas/accounts/ledger.h"
#include "dispatch/dispatcher.h"
#include "support/ledger_invariant.h"
#include "util/clock.h"
#include "util/money.h"

namespace varqesh {
namespace {

using testing::error_text_of;
using testing::without_zwnj;

// Each test drives the account operations or the command dispatcher on a book holding the seeded
// cash box, then reads the SQLite rows back to compare stored names, flags, balances and ledger
// entries. The helpers build a minimal input and fetch flags, entries or one account directly by
// SQL, so a test can see inactive accounts and ledger rows that the public list does not return.
// Setup that the operations would refuse, or that must skip their rules, is written by raw SQL on
// the same connection. Within a test the steps build on one another, so their order matters.
class AccountsTest : public testing::LedgerBookTest {
 protected:
  // Only the name is filled in. The optional fields stay absent, which the operations treat
  // differently from an explicit zero or false.
  static FinancialAccountInput input(const std::string& name) {
    FinancialAccountInput in;
    in.name = name;
    return in;
  }
  // Inactive accounts are included on purpose, so a flag left behind on one of them is noticed.
  std::vector<int64_t> flagged() {
    return conn().query_rows("SELECT id FROM financial_accounts WHERE is_default != 0 ORDER BY id", {},
                             [](const Row& r) { return r.integer(0); });
  }
  struct Entry {
    std::string entry_date, direction, source_type;
    int64_t amount;
    std::optional<int64_t> source_id;
    std::optional<std::string> description;
  };
  // Ordering by id gives the order of posting, so back() is the newest entry even when several
  // share a date.
  std::vector<Entry> entries_of(int64_t account) {
    return conn().query_rows(
        "SELECT entry_date, direction, source_type, amount, source_id, description FROM account_ledger_entries "
        "WHERE account_id = ?1 ORDER BY id",
        {account}, [](const Row& r) {
          // Entry is filled by position, so the SELECT list, the column indexes and the member
          // order must change together. The opt_ readers keep NULL apart from 0 and empty text.
          return Entry{r.text(0), r.text(1), r.text(2), r.integer(3), r.opt_integer(4), r.opt_text(5)};
        });
  }
  // The lookup does not filter on is_active, so it also finds accounts that get_financial_accounts
  // leaves out.
  FinancialAccount account(int64_t id) {
    return conn().query_row(std::string(kFinancialAccountSelect) + " WHERE id = ?1", {id},
                            financial_account_fields().reader());
  }
};

TEST_F(AccountsTest, FreshBookHasTheCashBoxAsDefault) {
  const auto list = get_financial_accounts(app_);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].name, "صندوق");
  EXPECT_EQ(list[0].account_type, "cash");
  EXPECT_EQ(list[0].balance, 0);
  EXPECT_TRUE(list[0].is_default);
  EXPECT_TRUE(list[0].is_active);
  // The summary pair is the total balance of the active accounts, then their number.
  EXPECT_EQ(get_accounts_summary(app_), std::make_pair(int64_t{0}, int64_t{1}));
  EXPECT_EQ(get_default_financial_account_id(app_), list[0].id);
}

TEST_F(AccountsTest, ListHoldsActiveAccountsDefaultFirstThenByCodePoint) {
  const int64_t cash = cash_box_id();
  // B is added before A so that id order and name order differ. The cash box name sorts after both
  // letters by code point, so only its flag can put it first.
  const int64_t b = add_account_row("B");
  const int64_t a = add_account_row("A");
  const int64_t off = add_account_row("0 inactive", false, false);
  // Each amount fills its own digits, so a wrong total shows which account was counted: 100 + 20 +
  // 3 = 123, while including the inactive account would give 5123.
  for (auto [id, amount] : {std::pair{cash, 100}, {a, 20}, {b, 3}, {off, 5000}})
    post_ledger_entry(conn(), id, "2024-01-01", amount, "in", "opening", std::nullopt, std::nullopt, std::nullopt);
  conn().execute("UPDATE financial_accounts SET is_default = 2 WHERE id = ?1", {cash});

  std::vector<int64_t> order;
  for (const auto& acc : get_financial_accounts(app_)) order.push_back(acc.id);
  EXPECT_EQ(order, (std::vector<int64_t>{cash, a, b}));
  EXPECT_TRUE(get_financial_accounts(app_)[0].is_default);  // any non-zero flag is true
  EXPECT_EQ(get_accounts_summary(app_), std::make_pair(int64_t{123}, int64_t{3}));

  // The cash box still carries its flag here, yet it is no longer returned as the default, because
  // an inactive account cannot be one. The sum over no accounts is 0.
  conn().execute("UPDATE financial_accounts SET is_active = 0");
  EXPECT_TRUE(get_financial_accounts(app_).empty());
  EXPECT_EQ(get_accounts_summary(app_), std::make_pair(int64_t{0}, int64_t{0}));
  EXPECT_EQ(get_default_financial_account_id(app_), std::nullopt);
}

TEST_F(AccountsTest, AddFollowsTheDefaultRule) {
  // A request always wins. Without one, an active flagged account keeps the flag. In the third
  // case the cash box is active but unflagged, so the stale flag on 'off' is cleared and nobody
  // gets it. In the fourth no account is active, so the new one takes the flag from the cash box.
  struct Case {
    const char* label;
    const char* setup;  // SQL run on the fresh book (cash box flagged and active)
    bool asked;
    std::vector<std::string> flagged_names;  // afterwards
  } cases[] = {
      {"asked: the new account alone", "", true, {"new"}},
      {"not asked, active default exists", "", false, {"صندوق"}},
      {"not asked, flag only on an inactive account: every flag cleared",
       "INSERT INTO financial_accounts (name, is_default, is_active) VALUES ('off', 1, 0);"
       "UPDATE financial_accounts SET is_default = 0 WHERE name = 'صندوق';",
       false,
       {}},
      {"not asked, no active account: the new one", "UPDATE financial_accounts SET is_active = 0;", false, {"new"}},
  };
  for (const Case& c : cases) {
    // The table is rebuilt for each case so flags from the previous one cannot leak in. Ids may
    // differ between rounds, which is why the cases compare names.
    conn().execute_batch(
        "DELETE FROM financial_accounts; INSERT INTO financial_accounts "
        "(name, account_type, is_default, is_active) VALUES ('صندوق', 'cash', 1, 1);");
    conn().execute_batch(c.setup);
    FinancialAccountInput in = input("new");
    // When not asked, the field stays absent rather than being set to false.
    if (c.asked) in.is_default = true;
    add_financial_account(app_, in);
    const auto names = conn().query_rows("SELECT name FROM financial_accounts WHERE is_default != 0 ORDER BY id", {},
                                         [](const Row& r) { return r.text(0); });
    EXPECT_EQ(names, c.flagged_names) << c.label;
  }
}

TEST_F(AccountsTest, AddPostsTheOpeningBalanceAsOneEntry) {
  FinancialAccountInput in = input("  بانک  ");
  // The opening amount is stored on the account and also posted as a ledger entry. It has no
  // source_id because no other record caused it.
  in.initial_balance = 5000000;
  const int64_t id = add_financial_account(app_, in);
  const FinancialAccount acc = account(id);
  EXPECT_EQ(acc.name, "بانک");
  EXPECT_EQ(acc.initial_balance, 5000000);
  EXPECT_EQ(acc.balance, 5000000);
  const auto e = entries_of(id);
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0].source_type, "opening");
  EXPECT_EQ(e[0].direction, "in");
  EXPECT_EQ(e[0].amount, 5000000);
  EXPECT_EQ(e[0].source_id, std::nullopt);
  EXPECT_EQ(e[0].entry_date, local_today());
  EXPECT_EQ(e[0].description, std::optional<std::string>("موجودی اولیه"));

  // Zero, absent and small negative amounts all store 0 and post nothing. The -100 is neither
  // refused nor turned into an "out" entry.
  for (std::optional<int64_t> none :
       {std::optional<int64_t>{0}, std::optional<int64_t>{}, std::optional<int64_t>{-100}}) {
    FinancialAccountInput zero = input("z");
    zero.initial_balance = none;
    const int64_t zid = add_financial_account(app_, zero);
    EXPECT_EQ(account(zid).initial_balance, 0);
    EXPECT_EQ(account(zid).balance, 0);
    EXPECT_TRUE(entries_of(zid).empty());
  }
}

TEST_F(AccountsTest, CashAccountDropsBankFieldsAndAbsentTypeIsBank) {
  FinancialAccountInput in = input("box");
  // The Persian word is accepted as a type once trimmed, and is stored as "cash".
  in.account_type = " صندوق ";
  in.bank_name = "Melli";
  in.iban = "IR01";
  in.card_number = "6037";
  in.color = " #1677ff ";
  // Text holding only spaces is stored as NULL, not as an empty string.
  in.notes = "  ";
  const FinancialAccount cash = account(add_financial_account(app_, in));
  EXPECT_EQ(cash.account_type, "cash");
  EXPECT_EQ(cash.bank_name, std::nullopt);
  EXPECT_EQ(cash.iban, std::nullopt);
  EXPECT_EQ(cash.card_number, std::nullopt);
  EXPECT_EQ(cash.color, std::optional<std::string>("#1677ff"));
  EXPECT_EQ(cash.notes, std::nullopt);

  // The bank fields are still filled in, so the type alone decides whether they are kept. The
  // second add also shows that two accounts may share a name.
  in.account_type.reset();
  const FinancialAccount bank = account(add_financial_account(app_, in));
  EXPECT_EQ(bank.account_type, "bank");
  EXPECT_EQ(bank.bank_name, std::optional<std::string>("Melli"));
}

TEST_F(AccountsTest, BlankNameAndAmountAboveTheCeilingAreRefusedWithNothingChanged) {
  const int64_t cash = cash_box_id();
  EXPECT_EQ(error_text_of([&] { add_financial_account(app_, input(" \t ")); }), "نام حساب الزامی است");
  EXPECT_EQ(error_text_of([&] { update_financial_account(app_, cash, input("  ")); }), "نام حساب الزامی است");
  // The values lie one past the ceiling on each side, plus INT64_MIN, whose negation does not fit
  // 64 bits. A negative amount within the ceiling counts as zero, but one beyond it is refused.
  for (int64_t amount : {kMaxMoneyAmount + 1, -kMaxMoneyAmount - 1, INT64_MIN}) {
    FinancialAccountInput huge = input("huge");
    huge.initial_balance = amount;
    EXPECT_EQ(error_text_of([&] { add_financial_account(app_, huge); }), without_zwnj(kAmountTooLargeText)) << amount;
    EXPECT_EQ(error_text_of([&] { update_financial_account(app_, cash, huge); }), without_zwnj(kAmountTooLargeText))
        << amount;
    // The name is checked before the amount.
    huge.name = " ";
    EXPECT_EQ(error_text_of([&] { add_financial_account(app_, huge); }), "نام حساب الزامی است") << amount;
    EXPECT_EQ(error_text_of([&] { update_financial_account(app_, cash, huge); }), "نام حساب الزامی است") << amount;
  }
  // The cash box is still the only account, under its old name, and no refused call left a ledger
  // entry.
  EXPECT_EQ(get_accounts_summary(app_).second, 1);
  EXPECT_EQ(account(cash).name, "صندوق");
  EXPECT_EQ(entry_count(), 0);
}

TEST_F(AccountsTest, SummaryOfBalancesPast64BitsIsSaturatedNotRefused) {
  // Balances written before the ceiling, each with its entry: their sum does not fit 64 bits.
  const auto old_account = [&](const char* name, int64_t balance) {
    const int64_t id = add_account_row(name);
    // Raw SQL is needed because the add operation refuses amounts this large. The amount keeps its
    // own sign even under direction 'in', so entry and balance agree for negative values too.
    conn().execute(
        "INSERT INTO account_ledger_entries (account_id, entry_date, amount, direction, source_type) "
        "VALUES (?1, '2020-01-01', ?2, 'in', 'opening')",
        {id, balance});
    conn().execute("UPDATE financial_accounts SET balance = ?1 WHERE id = ?2", {balance, id});
    return id;
  };
  // Only the final total may be clamped, not the running sum. In the third case two INT64_MAX and
  // two INT64_MIN add up to -2, and the extra 7 gives 5. Clamping after the second row would end
  // at INT64_MIN + 6 instead.
  struct Case {
    const char* what;
    std::vector<int64_t> balances;
    int64_t sum;
  } cases[] = {
      {"above", {INT64_MAX, INT64_MAX, 10}, INT64_MAX},
      {"below", {INT64_MIN, INT64_MIN + 1, -3}, INT64_MIN},
      {"back inside after passing the limit", {INT64_MAX, INT64_MAX, INT64_MIN, INT64_MIN + 7}, 5},
  };
  for (const Case& c : cases) {
    // Entries go first so that none is left pointing at a removed account.
    conn().execute("DELETE FROM account_ledger_entries");
    conn().execute("DELETE FROM financial_accounts");
    for (size_t i = 0; i < c.balances.size(); ++i) old_account(("a" + std::to_string(i)).c_str(), c.balances[i]);
    EXPECT_EQ(get_accounts_summary(app_), std::make_pair(c.sum, static_cast<int64_t>(c.balances.size()))) << c.what;
    // The same totals must also pass through the command path and come back as a successful reply.
    const Reply r = run_command_blocking(app_, "get_accounts_summary", Json::object());
    EXPECT_TRUE(r.ok) << c.what << ": " << r.error;
    EXPECT_EQ(get_financial_accounts(app_).size(), c.balances.size()) << c.what;
  }
}

TEST_F(AccountsTest, UpdatePostsTheChangeOfTheOpeningBalance) {
  FinancialAccountInput in = input("A");
  in.initial_balance = 1000;
  const int64_t id = add_financial_account(app_, in);
  // Each step starts from the balance the previous one left, and the entry holds new minus old:
  // 1000 to 400 posts -600, and back to 1000 posts 600. An equal or absent amount posts nothing.
  // The last step treats -50 as 0, so 300 to 0 posts -300. "out" amounts are stored negative.
  struct Step {
    std::optional<int64_t> given;
    int64_t stored_initial;
    std::optional<std::pair<const char*, int64_t>> entry;  // direction, stored amount
  } steps[] = {
      {400, 400, {{"out", -600}}},        {1000, 1000, {{"in", 600}}}, {1000, 1000, std::nullopt},
      {std::nullopt, 1000, std::nullopt}, {300, 300, {{"out", -700}}}, {-50, 0, {{"out", -300}}},
  };
  for (const Step& s : steps) {
    const size_t before = entries_of(id).size();
    FinancialAccountInput edit = input("A");
    edit.initial_balance = s.given;
    update_financial_account(app_, id, edit);
    const auto e = entries_of(id);
    EXPECT_EQ(account(id).initial_balance, s.stored_initial);
    // Nothing but opening and adjustment entries touches this account, so its balance must equal
    // the opening balance after each step.
    EXPECT_EQ(account(id).balance, s.stored_initial);
    if (s.entry) {
      ASSERT_EQ(e.size(), before + 1);
      EXPECT_EQ(e.back().source_type, "opening_adjustment");
      EXPECT_EQ(e.back().direction, s.entry->first);
      EXPECT_EQ(e.back().amount, s.entry->second);
      EXPECT_EQ(e.back().description, std::optional<std::string>("تعدیل موجودی اولیه"));
    } else {
      EXPECT_EQ(e.size(), before);
    }
  }
}

TEST_F(AccountsTest, UpdateReplacesFieldsAndKeepsOrClearsTheDefaultFlag) {
  const int64_t cash = cash_box_id();
  FinancialAccountInput in = input("bank");
  in.color = "#fff";
  in.notes = "n";
  const int64_t id = add_financial_account(app_, in);

  update_financial_account(app_, id, input("bank"));  // absent colour and notes become NULL
  EXPECT_EQ(account(id).color, std::nullopt);
  EXPECT_EQ(account(id).notes, std::nullopt);

  // The flag has three states on edit: true moves it here and clears the cash box, absent leaves
  // it as it is, and false clears it without giving it to another account.
  FinancialAccountInput make_default = input("bank");
  make_default.is_default = true;
  update_financial_account(app_, id, make_default);
  EXPECT_EQ(flagged(), std::vector<int64_t>{id});
  update_financial_account(app_, id, input("bank"));  // flag absent: kept
  EXPECT_EQ(flagged(), std::vector<int64_t>{id});
  FinancialAccountInput drop = input("bank");
  drop.is_default = false;
  update_financial_account(app_, id, drop);
  EXPECT_TRUE(flagged().empty());
  EXPECT_EQ(get_default_financial_account_id(app_), cash);  // lowest active id

  EXPECT_EQ(error_text_of([&] { update_financial_account(app_, 9999, input("x")); }), "حساب یافت نشد");
}

TEST_F(AccountsTest, DeleteRefusesAccountsWithEntriesAndPassesTheDefaultOn) {
  const int64_t cash = cash_box_id();
  FinancialAccountInput funded = input("funded");
  funded.initial_balance = 10;
  // The opening entry alone counts as activity and is enough to block deletion.
  const int64_t with_opening = add_financial_account(app_, funded);
  EXPECT_EQ(error_text_of([&] { delete_financial_account(app_, with_opening); }),
            "این حساب دارای گردش مالی است و قابل حذف نیست");
  EXPECT_EQ(error_text_of([&] { delete_financial_account(app_, 9999); }), "حساب یافت نشد");

  const int64_t second = add_account_row("second");
  // The flag passes to a remaining account, so the book keeps a default. The receiver may be one
  // that cannot itself be deleted.
  delete_financial_account(app_, cash);  // the flagged default
  EXPECT_EQ(flagged(), std::vector<int64_t>{with_opening});
  // Removing an unflagged account must leave the flag where it is.
  delete_financial_account(app_, second);
  EXPECT_EQ(flagged(), std::vector<int64_t>{with_opening});

  // The entries have to go before this account can be deleted. The balance is zeroed with them so
  // that stored balances still match the ledger.
  conn().execute("DELETE FROM account_ledger_entries");
  conn().execute("UPDATE financial_accounts SET balance = 0");
  delete_financial_account(app_, with_opening);  // the last account
  EXPECT_EQ(get_accounts_summary(app_).second, 0);
}

TEST_F(AccountsTest, AFailedPostingUndoesTheWholeAddOrEdit) {
  const int64_t cash = cash_box_id();
  FinancialAccountInput in = input("bank");
  const int64_t id = add_financial_account(app_, in);
  // The trigger makes each later posting fail with a known text. The earlier add has no opening
  // amount, so it posts nothing in any case.
  conn().execute_batch(
      "CREATE TEMP TRIGGER refuse BEFORE INSERT ON account_ledger_entries BEGIN SELECT RAISE(ABORT, 'refused'); END;");

  // Both calls also ask for the default flag, so row, flag and posting must succeed or fail
  // together. A partial commit would show up below as a third account, a moved flag or the name
  // "renamed".
  FinancialAccountInput funded = input("funded");
  funded.initial_balance = 700;
  funded.is_default = true;
  EXPECT_EQ(error_text_of([&] { add_financial_account(app_, funded); }), "refused");
  FinancialAccountInput edit = input("renamed");
  edit.initial_balance = 300;
  edit.is_default = true;
  EXPECT_EQ(error_text_of([&] { update_financial_account(app_, id, edit); }), "refused");

  EXPECT_EQ(get_accounts_summary(app_), std::make_pair(int64_t{0}, int64_t{2}));
  EXPECT_EQ(flagged(), std::vector<int64_t>{cash});
  EXPECT_EQ(account(id).name, "bank");
  EXPECT_EQ(account(id).initial_balance, 0);
}

TEST_F(AccountsTest, DeleteOfAnAccountThatARecordNamesChangesNothing) {
  const int64_t cash = cash_box_id();
  // A second account is present so that the flag would have somewhere to go if the delete passed
  // it on before failing.
  const int64_t other = add_account_row("other");
  conn().execute("INSERT INTO expense_categories (name) VALUES ('c')");
  // The category was the last insert, so last_insert_rowid() supplies its id. The expense names
  // the cash box without any ledger entry, so the refusal comes from the foreign key and not from
  // the check for account activity.
  conn().execute(
      "INSERT INTO expenses (expense_number, expense_date, category_id, amount, total_amount, payment_status, "
      "account_id) VALUES ('EXP-000001', '2024-01-01', ?1, 5, 5, 'pending', ?2)",
      {conn().last_insert_rowid(), cash});
  EXPECT_EQ(error_text_of([&] { delete_financial_account(app_, cash); }), "FOREIGN KEY constraint failed");
  EXPECT_EQ(flagged(), std::vector<int64_t>{cash});
  EXPECT_EQ(get_accounts_summary(app_).second, 2);
  (void)other;
}

TEST_F(AccountsTest, CashBoxIsSeededAgainWhenTheTableIsEmptyAtAnOpen) {
  delete_financial_account(app_, cash_box_id());
  EXPECT_TRUE(get_financial_accounts(app_).empty());
  // Deleting the last account does not bring the cash box back. The seeding happens in this call,
  // when it finds the table empty.
  install_database_state(app_);  // the next opening of the book
  const auto list = get_financial_accounts(app_);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].name, "صندوق");
  EXPECT_TRUE(list[0].is_default);
}

TEST_F(AccountsTest, CommandsThroughTheDispatcher) {
  Reply added =
      run_command_blocking(app_, "add_financial_account",
                           Json::parse(R"({"account":{"name":"Saman","initial_balance":250,"is_default":true}})"));
  ASSERT_TRUE(added.ok) << added.error;
  Reply list = run_command_blocking(app_, "get_financial_accounts", Json::object());
  ASSERT_TRUE(list.ok) << list.error;
  ASSERT_EQ(list.value.size(), 2u);
  // The new account asked for the default flag, so it is listed ahead of the cash box. The reply
  // to the add is the bare id.
  EXPECT_EQ(list.value[0]["id"], added.value);
  // Keys are collected in iteration order, so the test fixes the order of the fields as well as
  // their names.
  std::vector<std::string> keys;
  for (auto it = list.value[0].begin(); it != list.value[0].end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "name", "account_type", "initial_balance", "balance", "bank_name",
                                            "account_number", "card_number", "iban", "branch_name", "color",
                                            "is_default", "is_active", "notes", "created_at"}));
  // An absent value is sent as an explicit null and its key is not dropped.
  EXPECT_TRUE(list.value[0]["notes"].is_null());
  Reply summary = run_command_blocking(app_, "get_accounts_summary", Json::object());
  // The pair becomes a two-element array: 250 + 0 over two accounts.
  EXPECT_EQ(summary.value.dump(), "[250,2]");
  // The id is supplied, so the error can only be about the absent account argument.
  Reply missing = run_command_blocking(app_, "update_financial_account", Json::parse(R"({"id":1})"));
  EXPECT_EQ(missing.error,
            "invalid args `account` for command `update_financial_account`: command update_financial_account missing "
            "required key account");
}

}  // namespace
}  // namespace varqesh
