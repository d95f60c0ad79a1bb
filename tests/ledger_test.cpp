// The account ledger: posting with the sign rule, reversal by source, the default-account rule and
// the shared vocabularies. Every test ends with the balance invariant checked.
#include <gtest/gtest.h>

#include <climits>

#include "areas/accounts/ledger.h"
#include "support/ledger_invariant.h"
#include "util/money.h"
#include "util/text.h"

namespace varqesh {
namespace {

using testing::error_text_of;
using testing::LedgerBookTest;
using testing::without_zwnj;

// Drives the ledger functions against database tables and checks that the signed entry amounts and
// the balance kept on each account move together. The fixture tests add account rows, post through
// the helper here and read the results back. Posts within a test build on one another, so each
// expected figure depends on the order of the steps before it. Refusals are checked by their error
// text and then, in most cases, by reading the balance or entry count again. States that posting
// would refuse are written with raw SQL. The vocabulary tests at the end use no fixture and call
// the normalizers and the amount check directly.
class LedgerTest : public LedgerBookTest {
 protected:
  // Takes the entry with the highest id, so it must be called before another entry is posted. The
  // value is the signed one from the table, not the amount handed to post.
  int64_t stored_amount_of_last_entry() {
    return conn().query_row("SELECT amount FROM account_ledger_entries ORDER BY id DESC LIMIT 1", {},
                            [](const Row& r) { return r.integer(0); });
  }
  // With the defaults, every post in a test belongs to the same source, expense 1. Tests that
  // reverse by source or need an entry without a source id pass their own values.
  void post(int64_t account, int64_t amount, const std::string& direction, const std::string& source = "expense",
            std::optional<int64_t> source_id = 1) {
    post_ledger_entry(conn(), account, "2024-01-05", amount, direction, source, source_id, std::nullopt, std::nullopt);
  }
};

// Only the exact text "out" turns the amount negative; a different case, a leading space or an
// unknown word is stored as positive. The balance runs 1000, 600, 605, 610, 617 over the cases.
TEST_F(LedgerTest, SignRuleNegatesOnlyTheExactDirectionOut) {
  struct Case {
    const char* direction;
    int64_t amount, stored;
  } cases[] = {{"in", 1000, 1000}, {"out", 400, -400}, {"OUT", 5, 5}, {" out", 5, 5}, {"credit", 7, 7}};
  const int64_t a = add_account_row("A");
  int64_t expected_balance = 0;
  for (const Case& c : cases) {
    post(a, c.amount, c.direction);
    expected_balance += c.stored;
    EXPECT_EQ(stored_amount_of_last_entry(), c.stored) << c.direction;
    EXPECT_EQ(balance_of(a), expected_balance) << c.direction;
  }
  // Both "OUT" and " out" stored an amount of 5; ordering by id picks the "OUT" entry, which was
  // posted first.
  const std::string direction =
      conn().query_row("SELECT direction FROM account_ledger_entries WHERE amount = 5 ORDER BY id LIMIT 1", {},
                       [](const Row& r) { return r.text(0); });
  EXPECT_EQ(direction, "OUT");  // stored as given
}

TEST_F(LedgerTest, ZeroNegativeAndMissingAccountWriteNothing) {
  const int64_t a = add_account_row("A");
  // INT64_MIN is included because it has no positive counterpart in int64_t, so it has to be
  // refused before any negation.
  for (int64_t amount : {int64_t{0}, int64_t{-5}, INT64_MIN})
    EXPECT_EQ(error_text_of([&] { post(a, amount, "in"); }), without_zwnj(kLedgerAmountNotPositiveText)) << amount;
  // The amount is valid here, so the refusal comes from the database's foreign key, and the count
  // below shows that no entry stays behind.
  EXPECT_EQ(error_text_of([&] { post(9999, 10, "in"); }), "FOREIGN KEY constraint failed");
  EXPECT_EQ(entry_count(), 0);
  EXPECT_EQ(balance_of(a), 0);
}

TEST_F(LedgerTest, InactiveAccountStillTakesAPosting) {
  // The two flags are is_default and is_active, so this account is neither. Posting does not look
  // at the active flag; only the choice of a default account does.
  const int64_t a = add_account_row("Closed", false, false);
  post(a, 250, "in");
  EXPECT_EQ(balance_of(a), 250);
}

TEST_F(LedgerTest, BalancePastTheMoneyCeilingIsRefusedAndNothingIsWritten) {
  const int64_t a = add_account_row("Full");
  post(a, kMaxMoneyAmount - 10, "in", "opening", std::nullopt);
  // The balance is 10 below the ceiling, so 11 would pass it by one, while the post of 10 further
  // down lands exactly on it and is accepted.
  EXPECT_EQ(error_text_of([&] { post(a, 11, "in"); }), without_zwnj(kBalanceOverflowText));
  EXPECT_EQ(entry_count(), 1);
  EXPECT_EQ(balance_of(a), kMaxMoneyAmount - 10);
  post(a, 10, "in");
  EXPECT_EQ(balance_of(a), kMaxMoneyAmount);

  const int64_t b = add_account_row("Empty");
  // The ceiling holds for the magnitude: a balance may fall to exactly -kMaxMoneyAmount, and one
  // unit more is refused.
  post(b, kMaxMoneyAmount, "out");
  EXPECT_EQ(balance_of(b), -kMaxMoneyAmount);
  EXPECT_EQ(error_text_of([&] { post(b, 1, "out"); }), without_zwnj(kBalanceOverflowText));
  EXPECT_EQ(balance_of(b), -kMaxMoneyAmount);
}

TEST_F(LedgerTest, BalanceAlreadyPastTheCeilingMayOnlyMoveTowardZero) {
  // A book written before the ceiling: the entry and the balance agree, both far past it.
  const int64_t a = add_account_row("Old");
  // Written with raw SQL because post_ledger_entry would refuse such a balance. The account's
  // balance is then set to the same figure, since entries and balance have to agree when the test
  // ends.
  conn().execute(
      "INSERT INTO account_ledger_entries (account_id, entry_date, amount, direction, source_type) "
      "VALUES (?1, '2020-01-01', ?2, 'in', 'opening')",
      {a, INT64_MAX - 5});
  conn().execute("UPDATE financial_accounts SET balance = ?1 WHERE id = ?2", {INT64_MAX - 5, a});
  // Adding 1 would still fit in int64_t but moves away from zero, and adding 6 would overflow it;
  // both are refused. Taking off 100 is accepted although INT64_MAX - 105 is still past the
  // ceiling, and the next 1 "in" is refused again.
  struct Case {
    int64_t amount;
    const char* direction;
    bool refused;
  } cases[] = {{1, "in", true}, {6, "in", true}, {100, "out", false}, {1, "in", true}, {200, "out", false}};
  int64_t expected = INT64_MAX - 5;
  for (const Case& c : cases) {
    const std::string error = error_text_of([&] { post(a, c.amount, c.direction); });
    // An empty text stands for a post that went through without an error.
    EXPECT_EQ(error, c.refused ? without_zwnj(kBalanceOverflowText) : "") << c.amount << " " << c.direction;
    if (!c.refused) expected += std::string(c.direction) == "out" ? -c.amount : c.amount;
    EXPECT_EQ(balance_of(a), expected);
  }
}

// The new amount is given signed, as stored, and the direction text is left alone. Going from -300
// to -200 moves the balance by +100, from -300 to -200.
TEST_F(LedgerTest, RewritingAnEntrysAmountMovesItsBalanceByTheDifferenceOrRefusesAnOverflow) {
  const int64_t a = add_account_row("A");
  post(a, 300, "out", "document_payment", 7);
  // Read before the opening entry is posted below, because that insert would replace the last
  // rowid.
  const int64_t entry = conn().last_insert_rowid();
  set_ledger_entry_amount(conn(), entry, -200);
  EXPECT_EQ(stored_amount_of_last_entry(), -200);
  EXPECT_EQ(balance_of(a), -200);
  EXPECT_EQ(conn().query_row("SELECT direction FROM account_ledger_entries WHERE id = ?1", {entry},
                             [](const Row& r) { return r.text(0); }),
            "out");

  post(a, kMaxMoneyAmount, "in", "opening", std::nullopt);  // balance kMaxMoneyAmount - 200
  // From -200, an amount of 1000 would put the balance 1000 past the ceiling. For INT64_MAX the
  // difference itself overflows int64_t, and INT64_MIN would drive the balance far below the
  // negative ceiling.
  for (const int64_t amount : {int64_t{1000}, INT64_MAX, INT64_MIN}) {
    EXPECT_EQ(error_text_of([&] { set_ledger_entry_amount(conn(), entry, amount); }),
              without_zwnj(kBalanceOverflowText));
    EXPECT_EQ(balance_of(a), kMaxMoneyAmount - 200);
  }
  // Zero is allowed here, unlike in a post. The difference of +200 fills the gap left below the
  // ceiling.
  set_ledger_entry_amount(conn(), entry, 0);  // up to the ceiling exactly
  EXPECT_EQ(balance_of(a), kMaxMoneyAmount);
  EXPECT_EQ(error_text_of([&] { set_ledger_entry_amount(conn(), 9999, 5); }), "Query returned no rows");
}

TEST_F(LedgerTest, ReversalRestoresEveryBalanceOfTheSourceOnly) {
  const int64_t a = add_account_row("A");
  const int64_t b = add_account_row("B");
  post(a, 1000, "in", "opening", std::nullopt);
  post(a, 400, "out", "expense", 7);
  EXPECT_EQ(balance_of(a), 600);
  reverse_ledger_entries(conn(), "expense", 7);
  EXPECT_EQ(balance_of(a), 1000);

  // A transfer's two entries on two accounts, beside an entry of another source with the same id.
  post(a, 300, "out", "transfer", 3);
  post(b, 300, "in", "transfer", 3);
  post(b, 50, "in", "income", 3);
  // Source type and id must both match. Before this call A holds 700 and B 350; undoing -300 and
  // +300 gives 1000 and 50, and income 3 stays.
  reverse_ledger_entries(conn(), "transfer", 3);
  EXPECT_EQ(balance_of(a), 1000);
  EXPECT_EQ(balance_of(b), 50);
  EXPECT_EQ(entry_count(), 2);  // the opening entry and the income

  reverse_ledger_entries(conn(), "transfer", 3);  // nothing left: no failure
  reverse_ledger_entries(conn(), "opening", 0);   // entries without a source id are never found
  EXPECT_EQ(entry_count(), 2);
}

TEST_F(LedgerTest, ReversalWithAnUnreadableEntryChangesNothing) {
  const int64_t a = add_account_row("A");
  post(a, 400, "out", "expense", 9);
  // 12.5 cannot become an integer without loss, so SQLite keeps it as a real and reading it as an
  // integer fails. The valid entry of the same source must then survive too, with its -400 still
  // in the balance.
  conn().execute(
      "INSERT INTO account_ledger_entries (account_id, entry_date, amount, direction, source_type, source_id) "
      "VALUES (?1, '2024-01-05', 12.5, 'in', 'expense', 9)",
      {a});
  EXPECT_EQ(error_text_of([&] { reverse_ledger_entries(conn(), "expense", 9); }),
            "Invalid column type Real at index: 2, name: amount");
  EXPECT_EQ(entry_count(), 2);
  EXPECT_EQ(balance_of(a), -400);
  // This row never reached the account's balance, so it is removed before the closing check
  // compares the two.
  conn().execute("DELETE FROM account_ledger_entries WHERE typeof(amount) = 'real'");
}

TEST_F(LedgerTest, DefaultAccountResolution) {
  struct Case {
    const char* label;
    std::vector<std::pair<bool, bool>> accounts;  // {is_default, is_active}, ids 2, 3, ... after the cash box
    std::optional<int> given;                     // index into accounts
    std::optional<int> expected;                  // index into accounts
    const char* error;
  } cases[] = {
      {"flagged active default wins", {{false, true}, {true, true}}, std::nullopt, 1, nullptr},
      {"flag on an inactive account falls back to lowest active",
       {{true, false}, {false, true}, {false, true}},
       std::nullopt,
       1,
       nullptr},
      {"no flag falls back to lowest active", {{false, false}, {false, true}}, std::nullopt, 1, nullptr},
      {"given active account is taken", {{true, true}, {false, true}}, 1, 1, nullptr},
      {"given inactive account fails even with a default",
       {{true, true}, {false, false}},
       1,
       std::nullopt,
       kAccountNotFoundText},
      {"no active account at all", {{true, false}, {false, false}}, std::nullopt, std::nullopt, kNoActiveAccountText},
  };
  for (const Case& c : cases) {
    // Clears the accounts of the previous case and any that were there at the start, so that the
    // lowest active account is one of this case's own.
    conn().execute("DELETE FROM financial_accounts");
    std::vector<int64_t> ids;
    for (auto [is_default, is_active] : c.accounts) ids.push_back(add_account_row("x", is_default, is_active));
    std::optional<int64_t> given;
    if (c.given) given = ids[*c.given];
    // Cases with an error have no expected index, so c.expected may be dereferenced only in the
    // other branch.
    if (c.error) {
      EXPECT_EQ(error_text_of([&] { resolve_default_account(conn(), given); }), without_zwnj(c.error)) << c.label;
    } else {
      EXPECT_EQ(resolve_default_account(conn(), given), ids[*c.expected]) << c.label;
    }
  }
  // The accounts left from the last case are all inactive, yet the error is about the given
  // account: a given id is judged by itself and never falls back to another one.
  EXPECT_EQ(error_text_of([&] { resolve_default_account(conn(), 424242); }), without_zwnj(kAccountNotFoundText));
}

TEST_F(LedgerTest, ClearDefaultFlagsKeepsOnlyTheNamedAccount) {
  conn().execute("UPDATE financial_accounts SET is_default = 1");
  // An inactive account carries the flag as well, which shows that clearing is not limited to
  // active accounts.
  const int64_t inactive = add_account_row("off", true, false);
  const int64_t kept = add_account_row("keep", true, true);
  clear_default_flags(conn(), kept);
  auto flagged = conn().query_rows("SELECT id FROM financial_accounts WHERE is_default != 0", {},
                                   [](const Row& r) { return r.integer(0); });
  EXPECT_EQ(flagged, std::vector<int64_t>{kept});
  // Without an account to keep, the flag is cleared everywhere, including on the one kept above.
  clear_default_flags(conn(), std::nullopt);
  EXPECT_EQ(conn().query_row("SELECT COUNT(*) FROM financial_accounts WHERE is_default != 0", {},
                             [](const Row& r) { return r.integer(0); }),
            0);
  (void)inactive;
}

// Surrounding blanks are trimmed, then the text must match a known word exactly. Case, a space in
// place of an underscore, an Arabic letter form or a zero-width non-joiner breaks the match, and
// whatever is unknown or blank becomes cash.
TEST(LedgerVocabulary, PaymentMethods) {
  struct Case {
    const char* text;
    const char* method;
  } cases[] = {
      {"card", "card"},
      {"card_to_card", "card"},
      {"کارت به کارت", "card"},
      {"cheque", "cheque"},
      {"  چک \t", "cheque"},
      {"other", "other"},
      {"سایر", "other"},
      {"credit", "credit"},
      {"اعتباری", "credit"},
      {"transfer", "transfer"},
      {"bank_transfer", "transfer"},
      {"واریز بانکی", "transfer"},
      {"cash", "cash"},
      {"", "cash"},
      {"   ", "cash"},
      {"Cheque", "cash"},
      {"bank transfer", "cash"},
      {"card to card", "cash"},
      {"كارت به كارت", "cash"},  // Arabic kaf
      {"واریز\u200cبانکی", "cash"},
  };
  for (const Case& c : cases) EXPECT_EQ(normalize_payment_method(c.text), c.method) << c.text;
  EXPECT_FALSE(is_non_cheque_method(" چک"));
  // "Cheque" with a capital is not recognised as a cheque, in line with its normalizing to cash
  // above.
  EXPECT_TRUE(is_non_cheque_method("Cheque"));
}

// Unknown, empty and absent account types become bank, whereas unknown payment methods become
// cash. For optional text, a value that is blank after trimming counts as absent.
TEST(LedgerVocabulary, AccountTypesAndTrimming) {
  EXPECT_EQ(normalize_account_type(std::string("  نقد ")), "cash");
  EXPECT_EQ(normalize_account_type(std::string("صندوق")), "cash");
  EXPECT_EQ(normalize_account_type(std::string("cash")), "cash");
  EXPECT_EQ(normalize_account_type(std::string("Cash")), "bank");
  EXPECT_EQ(normalize_account_type(std::string("")), "bank");
  EXPECT_EQ(normalize_account_type(std::nullopt), "bank");
  EXPECT_EQ(normalize_optional_text(std::string("  word ")), std::optional<std::string>("word"));
  EXPECT_EQ(normalize_optional_text(std::string(" \t ")), std::nullopt);
  EXPECT_EQ(normalize_optional_text(std::nullopt), std::nullopt);
}

TEST(LedgerVocabulary, MoneyCeilingBoundsTheMagnitude) {
  for (int64_t amount : {int64_t{0}, int64_t{9007199254740991}, int64_t{-9007199254740991}})
    EXPECT_NO_THROW(check_money_ceiling(amount)) << amount;
  // One past the limit is refused in either sign. INT64_MIN is tested because its magnitude does
  // not fit in int64_t.
  for (int64_t amount : {int64_t{9007199254740992}, int64_t{-9007199254740992}, INT64_MAX, INT64_MIN})
    EXPECT_EQ(error_text_of([&] { check_money_ceiling(amount); }), without_zwnj(kAmountTooLargeText)) << amount;
  // An absent amount passes, while a present one is held to the same limit.
  EXPECT_NO_THROW(check_money_ceiling(std::optional<int64_t>{}));
  EXPECT_EQ(error_text_of([] { check_money_ceiling(std::optional<int64_t>{INT64_MIN}); }),
            without_zwnj(kAmountTooLargeText));
}

}  // namespace
}  // namespace varqesh
