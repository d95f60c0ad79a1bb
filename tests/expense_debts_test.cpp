// An unpaid expense owed to a supplier as a debt, paid whichever way the clerk goes: through a
// payment to the contact, by marking the expense paid, or both one after the other. Its money must
// leave the accounts once, and the expense, the debt, the pending total and the calendar must tell
// the same story after every step.
#include <gtest/gtest.h>

#include <string>

#include "areas/calendar/calendar.h"
#include "areas/cashflow/cashflow.h"
#include "areas/contact_ledger/contact_ledger.h"
#include "dispatch/dispatcher.h"
#include "support/ledger_invariant.h"

namespace varqesh {
namespace expense_debts_test {

using testing::error_text_of;
using testing::without_zwnj;

constexpr int64_t kSupplier = 1;
constexpr int64_t kBank = 5;
constexpr int64_t kAmount = 6300000;

class ExpenseDebtTest : public testing::LedgerBookTest {
 protected:
  void SetUp() override {
    LedgerBookTest::SetUp();
    conn().execute_batch(
        "INSERT INTO contacts (id, name) VALUES (1, 'تأمین‌کننده');"
        "INSERT INTO financial_accounts (id, name, account_type, is_default, is_active) "
        "VALUES (5, 'بانک', 'bank', 0, 1);"
        "INSERT INTO expense_categories (id, name, sort_order) VALUES (90, 'مصالح', 99);");
    cash_ = cash_box_id();
  }

  void TearDown() override {
    EXPECT_TRUE(testing::cashflow_postings_follow_records(conn()));
    LedgerBookTest::TearDown();
  }

  // The expense as the form sends it, with the cash box as its account.
  CashflowInput expense(const char* status) {
    CashflowInput in;
    in.number = "EXP-000001";
    in.date = "2026-12-01";
    in.category_id = 90;
    in.amount = kAmount;
    in.payment_status = status;
    in.account_id = cash_;
    return in;
  }

  // A new pending expense and the debt the form records from it, as the page calls them.
  int64_t add_pending_expense_with_debt() {
    const int64_t id = add_cashflow(app_, CashflowKind::Expense, expense("pending"), std::nullopt);
    const Reply r = run_command_blocking(app_, "create_manual_debt_command",
                                         Json{{"debt",
                                               {{"contact_id", kSupplier},
                                                {"amount", kAmount},
                                                {"issue_date", "2026-12-01"},
                                                {"description", "هزینه EXP-000001"},
                                                {"expense_id", id}}}});
    EXPECT_TRUE(r.ok) << r.error;
    return id;
  }

  int64_t pay_supplier(int64_t amount) {
    ManualPaymentInput p;
    p.payment_date = "2026-12-10";
    p.payment_amount = amount;
    p.payment_method = "card";
    p.account_id = kBank;
    apply_contact_payment_out(conn(), kSupplier, p);
    return conn().query_integer("SELECT MAX(id) FROM contact_manual_payments WHERE payment_type = 'pay_to_customer'");
  }

  void mark(int64_t id, const char* status) { update_cashflow(app_, CashflowKind::Expense, id, expense(status)); }

  std::string text(const std::string& sql) {
    return conn().query_row(sql, {}, [](const Row& r) { return r.opt_text(0).value_or("-"); });
  }

  // What the whole book says of the expense at one moment: its status; the debt's remaining and
  // status; the money that left the cash box and the bank; the pending total; the expense's status
  // on the calendar; what the contact's ledger still owes the contact.
  std::string state() {
    const PendingExpenseTotal pending = pending_expense_total(app_);
    std::string calendar = "-";
    for (const FinancialEvent& e : build_financial_events(conn(), "2026-12-01", "2026-12-31"))
      if (e.event_type == "expense") calendar = e.status.value_or("-");
    return text("SELECT payment_status FROM expenses") + " | debt " +
           text("SELECT remaining_amount || ':' || status FROM manual_debts") + " | cash " +
           std::to_string(balance_of(cash_)) + " bank " + std::to_string(balance_of(kBank)) + " | pending " +
           std::to_string(pending.count) + ":" + std::to_string(pending.total) + " | calendar " + calendar +
           " | owed " + std::to_string((-build_contact_ledger(conn(), kSupplier).net_balance).value());
  }

  // After every step: the ledgers balance, the expense's entries follow it, the contact's list and
  // statement follow its ledger.
  void expect_books_hold(const std::string& step) {
    EXPECT_TRUE(testing::ledger_balanced(conn())) << step;
    EXPECT_TRUE(testing::cashflow_postings_follow_records(conn())) << step;
    EXPECT_TRUE(testing::contact_summaries_follow_ledgers(app_)) << step;
    EXPECT_TRUE(testing::statement_adds_up(app_, kSupplier)) << step;
  }

  int64_t cash_ = 0;
};

TEST_F(ExpenseDebtTest, TheExpensesMoneyLeavesOnceWhicheverWayItIsPaid) {
  const int64_t id = add_pending_expense_with_debt();
  EXPECT_EQ(state(),
            "pending | debt 6300000:active | cash 0 bank 0 | pending 1:6300000 | calendar pending | owed 6300000");
  expect_books_hold("recorded");

  // Paid in full through the payment wizard from the bank: the expense is paid by that payment.
  const int64_t payment = pay_supplier(kAmount);
  EXPECT_EQ(state(), "paid | debt 0:paid | cash 0 bank -6300000 | pending 0:0 | calendar paid | owed 0");
  expect_books_hold("paid through the debt");

  // Marking it paid afterwards, as the form sends the whole record, posts nothing more.
  mark(id, "paid");
  EXPECT_EQ(state(), "paid | debt 0:paid | cash 0 bank -6300000 | pending 0:0 | calendar paid | owed 0");
  expect_books_hold("marked paid after the payment");

  // It cannot be made pending again while that payment stands; the refusal says how it was paid.
  const std::string refused = error_text_of([&] { mark(id, "pending"); });
  EXPECT_NE(refused.find("1405/09/19"), std::string::npos) << refused;
  EXPECT_NE(refused.find(without_zwnj("تأمین‌کننده")), std::string::npos) << refused;
  EXPECT_EQ(state(), "paid | debt 0:paid | cash 0 bank -6300000 | pending 0:0 | calendar paid | owed 0");

  // Cancelling the payment gives the expense back its pending state and the bank its money.
  cancel_manual_payment(conn(), payment, false);
  EXPECT_EQ(state(),
            "pending | debt 6300000:active | cash 0 bank 0 | pending 1:6300000 | calendar pending | owed 6300000");
  expect_books_hold("payment cancelled");

  // Marked paid while nothing of its debt is paid: it posts from the cash box and settles the debt.
  mark(id, "paid");
  EXPECT_EQ(state(), "paid | debt 0:paid | cash -6300000 bank 0 | pending 0:0 | calendar paid | owed 0");
  expect_books_hold("marked paid with the debt open");

  // Pending again: the posting is reversed and the debt is owed again whole.
  mark(id, "pending");
  EXPECT_EQ(state(),
            "pending | debt 6300000:active | cash 0 bank 0 | pending 1:6300000 | calendar pending | owed 6300000");
  expect_books_hold("pending again");

  // Part of it paid to the contact: the expense stays pending, and marking it paid is refused.
  pay_supplier(2000000);
  EXPECT_EQ(
      state(),
      "pending | debt 4300000:active | cash 0 bank -2000000 | pending 1:6300000 | calendar pending | owed 4300000");
  EXPECT_NE(error_text_of([&] { mark(id, "paid"); }), "");
  EXPECT_EQ(
      state(),
      "pending | debt 4300000:active | cash 0 bank -2000000 | pending 1:6300000 | calendar pending | owed 4300000");
  expect_books_hold("part paid");

  // The rest paid: now it reads paid, and the bank has paid the expense once.
  pay_supplier(4300000);
  EXPECT_EQ(state(), "paid | debt 0:paid | cash 0 bank -6300000 | pending 0:0 | calendar paid | owed 0");
  expect_books_hold("rest paid");
}

// A debt may name only an expense that is still unpaid: one paid already moved its money, and an
// unknown one names nothing. Nothing is recorded for either.
TEST_F(ExpenseDebtTest, ADebtNamesOnlyAPendingExpense) {
  const int64_t paid = add_cashflow(app_, CashflowKind::Expense, expense("paid"), std::nullopt);
  for (const int64_t expense_id : {paid, paid + 100}) {
    const Reply r = run_command_blocking(
        app_, "create_manual_debt_command",
        Json{{"debt",
              {{"contact_id", kSupplier}, {"amount", 10}, {"issue_date", "2026-12-01"}, {"expense_id", expense_id}}}});
    EXPECT_FALSE(r.ok) << expense_id;
    EXPECT_EQ(without_zwnj(r.error), without_zwnj(kDebtExpenseNotPendingText)) << expense_id;
  }
  EXPECT_EQ(conn().query_integer("SELECT COUNT(*) FROM manual_debts"), 0);
}

}  // namespace expense_debts_test
}  // namespace varqesh
