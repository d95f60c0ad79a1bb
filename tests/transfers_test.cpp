// Transfers between accounts: both balances move and a cancel gives them back, the refusals come in
// their fixed order with nothing written, texts are stored trimmed, and a destination that would
// leave the 64-bit range is refused whole.
#include <gtest/gtest.h>

#include <climits>

#include "areas/accounts/ledger.h"
#include "areas/accounts/transfers.h"
#include "support/ledger_invariant.h"
#include "util/money.h"

namespace varqesh {
namespace {

using testing::error_text_of;
using testing::ledger_balanced;
using testing::without_zwnj;

// Checks transfers on a book that starts with 1000 in the cash box and an empty bank account. Each
// test moves money through transfer_between_accounts, and some take it back with
// cancel_account_transfer. The results are then read from three places that must agree: the
// account balances, the account_transfers row and the ledger entries of source type 'transfer'.
// The expected sums in the tests rest on the 1000 put in by SetUp.
class TransfersTest : public testing::LedgerBookTest {
 protected:
  void SetUp() override {
    LedgerBookTest::SetUp();
    cash_ = cash_box_id();
    bank_ = add_account_row("بانک");
    fund(cash_, 1000);
  }
  void fund(int64_t account, int64_t amount) {
    // The amount is passed positive and the direction gives the sign. Posting through the ledger,
    // rather than updating the balance directly, keeps balance and entries in step.
    post_ledger_entry(conn(), account, "2024-01-01", amount, "in", kSourceOpening, std::nullopt, std::nullopt,
                      std::nullopt);
  }
  AccountTransferInput input(int64_t from, int64_t to, int64_t amount, std::string date = "2024-05-01",
                             std::optional<std::string> description = std::nullopt) {
    AccountTransferInput in;
    in.source_account_id = from;
    in.destination_account_id = to;
    in.amount = amount;
    in.transfer_date = std::move(date);
    in.description = std::move(description);
    return in;
  }
  int64_t count(const std::string& sql, const SqlParams& params = {}) {
    return conn().query_row(sql, params, [](const Row& r) { return r.integer(0); });
  }
  struct Entry {
    int64_t account_id, amount;
    std::string entry_date, direction, source_type;
    int64_t source_id;
    std::optional<int64_t> counterparty;
    std::optional<std::string> description;
  };
  std::vector<Entry> transfer_entries() {
    // The source type filter leaves out the funding entries, and ordering by id gives the order of
    // writing: the source's entry first, then the destination's.
    return conn().query_rows(
        "SELECT account_id, amount, entry_date, direction, source_type, source_id, counterparty_account_id, "
        "description FROM account_ledger_entries WHERE source_type = 'transfer' ORDER BY id",
        {}, [](const Row& r) {
          return Entry{r.integer(0), r.integer(1), r.text(2),        r.text(3),
                       r.text(4),    r.integer(5), r.opt_integer(6), r.opt_text(7)};
        });
  }
  int64_t cash_ = 0, bank_ = 0;
};

TEST_F(TransfersTest, MovesBothBalancesWithAPairOfEntriesAndCancelGivesThemBack) {
  // The spaces around the date and the description are deliberate: the row and both entries must
  // hold the trimmed texts.
  transfer_between_accounts(app_, input(cash_, bank_, 400, "  2024-05-01 ", std::string("  اجاره  ")));
  EXPECT_EQ(balance_of(cash_), 600);
  EXPECT_EQ(balance_of(bank_), 400);

  // Works as a lookup without a condition because this is the only transfer in the book.
  const int64_t id = count("SELECT id FROM account_transfers");
  const auto row = conn().query_row(
      "SELECT source_account_id, destination_account_id, amount, transfer_date, description FROM account_transfers", {},
      [](const Row& r) { return std::make_tuple(r.integer(0), r.integer(1), r.integer(2), r.text(3), r.opt_text(4)); });
  EXPECT_EQ(
      row, std::make_tuple(cash_, bank_, int64_t{400}, std::string("2024-05-01"), std::optional<std::string>("اجاره")));

  const auto entries = transfer_entries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].account_id, cash_);
  // Entries store signed amounts, so the pair, -400 and 400, adds up to zero.
  EXPECT_EQ(entries[0].amount, -400);
  EXPECT_EQ(entries[0].direction, "out");
  EXPECT_EQ(entries[0].counterparty, bank_);
  EXPECT_EQ(entries[1].account_id, bank_);
  EXPECT_EQ(entries[1].amount, 400);
  EXPECT_EQ(entries[1].direction, "in");
  EXPECT_EQ(entries[1].counterparty, cash_);
  for (const Entry& e : entries) {
    // Both entries carry the id of the transfer row as their source, which ties the pair to it.
    EXPECT_EQ(e.source_id, id);
    EXPECT_EQ(e.entry_date, "2024-05-01");
    EXPECT_EQ(e.description, "اجاره");
  }

  // Cancelling removes the row and its two entries instead of adding reversing ones: cash goes
  // from 600 back to 1000 and the bank from 400 to 0. With the row gone, a second cancel is
  // refused as not found.
  cancel_account_transfer(app_, id);
  EXPECT_EQ(balance_of(cash_), 1000);
  EXPECT_EQ(balance_of(bank_), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM account_transfers"), 0);
  EXPECT_TRUE(transfer_entries().empty());
  EXPECT_EQ(error_text_of([&] { cancel_account_transfer(app_, id); }), without_zwnj(kTransferNotFoundText));
}

TEST_F(TransfersTest, BlankDescriptionIsNullOnTheRowAndTheFixedTextOnBothEntries) {
  // Three forms of blank: no value, an empty text, and whitespace that includes a no-break space.
  for (const std::optional<std::string>& description :
       {std::optional<std::string>(), std::optional<std::string>(""), std::optional<std::string>(" \t\u00a0")}) {
    transfer_between_accounts(app_, input(cash_, bank_, 10, "2024-05-01", description));
    EXPECT_EQ(conn().query_row("SELECT description FROM account_transfers ORDER BY id DESC LIMIT 1", {},
                               [](const Row& r) { return r.opt_text(0); }),
              std::nullopt);
    const auto entries = transfer_entries();
    // Stops the test before the unsigned subtraction below could wrap around on a shorter list.
    ASSERT_GE(entries.size(), 2u);
    // Every pass adds one pair, so the last two entries belong to the current transfer; on the
    // third pass these are indexes 4 and 5 of six.
    for (size_t i = entries.size() - 2; i < entries.size(); ++i)
      EXPECT_EQ(without_zwnj(entries[i].description.value_or("")), without_zwnj(kTransferDefaultDescription));
  }
}

TEST_F(TransfersTest, WholeBalancePassesAndOneMoreIsRefused) {
  EXPECT_EQ(error_text_of([&] { transfer_between_accounts(app_, input(cash_, bank_, 1001)); }),
            without_zwnj(kTransferInsufficientText));
  // Passes only if the refused 1001 took nothing: the full 1000 must still be there, and it leaves
  // exactly 0.
  transfer_between_accounts(app_, input(cash_, bank_, 1000));
  EXPECT_EQ(balance_of(cash_), 0);
  EXPECT_EQ(balance_of(bank_), 1000);
}

TEST_F(TransfersTest, RefusalsComeInOrderAndWriteNothing) {
  const int64_t closed = add_account_row("بسته", false, false);
  // With 5000 in the inactive account, its refusal as a source cannot be put down to a short
  // balance.
  fund(closed, 5000);
  const int64_t missing = 999;
  struct Case {
    const char* what;
    AccountTransferInput in;
    std::string text;
  };
  // Several cases break more than one rule at once, and the expected text shows which check comes
  // first. The first has equal accounts, a missing account, a zero amount and a blank date, yet
  // must be refused for the equal accounts. The amount above the ceiling also exceeds the 1000 in
  // cash, but the ceiling is reported.
  const std::vector<Case> cases = {
      {"same account, even one that does not exist", input(missing, missing, 0, " "), kTransferSameAccountText},
      {"blank date before the amount", input(cash_, bank_, 0, " \t "), kTransferDateRequiredText},
      {"zero amount", input(cash_, bank_, 0), kTransferAmountNotPositiveText},
      {"negative amount", input(cash_, bank_, -5), kTransferAmountNotPositiveText},
      {"amount above the ceiling, before the balance", input(cash_, bank_, kMaxMoneyAmount + 1), kAmountTooLargeText},
      {"missing destination", input(cash_, missing, 10), kAccountNotFoundText},
      {"missing source", input(missing, bank_, 10), kAccountNotFoundText},
      {"inactive destination", input(cash_, closed, 10), kAccountNotFoundText},
      {"inactive source with money", input(closed, bank_, 10), kAccountNotFoundText},
      {"source balance short", input(bank_, cash_, 1), kTransferInsufficientText},
  };
  // Taken after all funding, so any difference later comes from a refused transfer.
  const int64_t entries_before = entry_count();
  for (const Case& c : cases) {
    EXPECT_EQ(error_text_of([&] { transfer_between_accounts(app_, c.in); }), without_zwnj(c.text)) << c.what;
    EXPECT_EQ(count("SELECT COUNT(*) FROM account_transfers"), 0) << c.what;
    EXPECT_EQ(entry_count(), entries_before) << c.what;
    EXPECT_TRUE(ledger_balanced(conn())) << c.what;
  }
  EXPECT_EQ(balance_of(cash_), 1000);
  EXPECT_EQ(balance_of(closed), 5000);
}

TEST_F(TransfersTest, ADestinationPastTheCeilingIsRefusedWhole) {
  // Leaves room for 5 below the ceiling, so a transfer of 6 would end at kMaxMoneyAmount + 1. The
  // cash box can afford the 6, which leaves the destination as the only ground for refusal.
  fund(bank_, kMaxMoneyAmount - 5);
  EXPECT_EQ(error_text_of([&] { transfer_between_accounts(app_, input(cash_, bank_, 6)); }),
            without_zwnj(kBalanceOverflowText));
  EXPECT_EQ(count("SELECT COUNT(*) FROM account_transfers"), 0);
  EXPECT_TRUE(transfer_entries().empty());
  // The source must be untouched too: a transfer refused because of its destination may not leave
  // the outgoing half behind.
  EXPECT_EQ(balance_of(cash_), 1000);
  EXPECT_EQ(balance_of(bank_), kMaxMoneyAmount - 5);
}

TEST_F(TransfersTest, CancelAfterTheMoneyWasSpentLeavesTheDestinationNegative) {
  transfer_between_accounts(app_, input(cash_, bank_, 700));
  const int64_t id = count("SELECT id FROM account_transfers");
  // The bank drops from 700 to 200 here, so the cancel below, which takes back the full 700, ends
  // at 200 - 700 = -500.
  post_ledger_entry(conn(), bank_, "2024-05-02", 500, "out", kSourceExpense, 1, std::nullopt, std::nullopt);
  // A new transfer refuses an inactive account, but a cancel must still go through when the
  // destination has been deactivated since.
  conn().execute("UPDATE financial_accounts SET is_active = 0 WHERE id = ?1", {bank_});
  cancel_account_transfer(app_, id);
  EXPECT_EQ(balance_of(cash_), 1000);
  EXPECT_EQ(balance_of(bank_), -500);
}

}  // namespace
}  // namespace varqesh
