// Paying a contact, recording manual debts, cancelling manual payments and the contact summaries,
// over small fixture books: how a payment is spread over the three pools with every unit of it
// accounted for, that a failure or a refusal leaves nothing behind, that a cancellation (or the
// full delete of the payment's ledger entry) gives back every figure, and that the contact list's
// net balances are the ledger's.
#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "app/book.h"
#include "areas/accounts/account_ledger.h"
#include "areas/contact_ledger/contact_ledger.h"
#include "areas/contacts/contacts.h"
#include "dispatch/dispatcher.h"
#include "support/ledger_invariant.h"

namespace varqesh {
namespace {

using testing::error_text_of;
using testing::without_zwnj;

constexpr int64_t kContact = 1;

ManualPaymentInput payment(int64_t amount, std::string method = "cash", std::optional<std::string> description = {}) {
  ManualPaymentInput p;
  p.payment_date = "2024-03-10";
  p.payment_amount = amount;
  p.payment_method = std::move(method);
  p.description = std::move(description);
  return p;
}

class ContactPaymentsTest : public testing::LedgerBookTest {
 public:
  void SetUp() override {
    LedgerBookTest::SetUp();
    conn().execute_batch(
        "INSERT INTO contacts (id, name) VALUES (1, 'تأمین‌کننده'), (2, 'دیگری');"
        "INSERT INTO financial_accounts (id, name, account_type, is_default, is_active) "
        "VALUES (5, 'بانک', 'bank', 0, 1), (6, 'بسته', 'bank', 0, 0);");
  }

  std::string joined(const std::string& sql, const SqlParams& params = {}) {
    std::string out;
    for (const std::string& s : conn().query_rows(sql, params, [](const Row& r) { return r.text(0); }))
      out += (out.empty() ? "" : " ") + s;
    return out;
  }
  int64_t number(const std::string& sql, const SqlParams& params = {}) {
    return conn().query_row(sql, params, [](const Row& r) { return r.integer(0); });
  }

  // Every row a payment or a cancellation may touch, times left out.
  std::string snapshot() {
    std::string out;
    for (const char* sql :
         {"SELECT id || ':' || contact_id || ':' || payment_type || ':' || amount || ':' || remaining_amount || ':' || "
          "payment_date || ':' || IFNULL(payment_method, '-') || ':' || IFNULL(description, '-') || ':' || status || "
          "':' || is_auto_credit || ':' || IFNULL(batch_source_id, '-') || ':' || IFNULL(account_id, '-') "
          "FROM contact_manual_payments",
          "SELECT id || ':' || remaining_amount || ':' || status FROM manual_debts",
          "SELECT id || ':' || document_id || ':' || payment_amount || ':' || IFNULL(manual_payment_id, '-') || ':' || "
          "IFNULL(account_id, '-') FROM document_payments",
          "SELECT id || ':' || paid_amount || ':' || remaining_amount || ':' || payment_status || ':' || payment_type "
          "FROM documents",
          "SELECT id || ':' || account_id || ':' || amount || ':' || source_type || ':' || IFNULL(source_id, '-') "
          "FROM account_ledger_entries",
          "SELECT id || ':' || balance FROM financial_accounts",
          "SELECT payment_id || ':' || consumed_kind || ':' || consumed_id || ':' || amount "
          "FROM contact_payment_consumptions"})
      out += joined(std::string(sql) + " ORDER BY 1") + ";";
    return out;
  }

  // The ledger's net balance and the contact list's agree on every contact that has a summary.
  void expect_ledger_and_summaries_agree() {
    const Reply summaries = run_command_blocking(app_, "get_contact_summaries", Json::object());
    ASSERT_TRUE(summaries.ok) << summaries.error;
    for (auto it = summaries.value.begin(); it != summaries.value.end(); ++it)
      EXPECT_EQ(it.value()["net_balance"].get<int64_t>(),
                build_contact_ledger(conn(), std::stoll(it.key())).net_balance)
          << "contact " << it.key();
  }

  // The account-ledger entry of a manual payment.
  int64_t entry_of(int64_t payment_id) {
    return number("SELECT id FROM account_ledger_entries WHERE source_type = 'manual_payment' AND source_id = ?1",
                  {payment_id});
  }

  // What the payment was spread over, as the rows that record it say, with the credit it left.
  int64_t accounted_for(int64_t payment_id) {
    return number(
               "SELECT COALESCE(SUM(amount), 0) FROM contact_payment_consumptions WHERE payment_id = ?1 "
               "AND consumed_kind IN ('manual_payment', 'manual_debt')",
               {payment_id}) +
           number("SELECT COALESCE(SUM(payment_amount), 0) FROM document_payments WHERE manual_payment_id = ?1",
                  {payment_id}) +
           number("SELECT COALESCE(SUM(amount), 0) FROM contact_manual_payments WHERE batch_source_id = ?1",
                  {payment_id});
  }
};

// Pools for the spreading cases. Receipts 11 and 12 share a date (11 goes first); what none of the
// pools may touch is there too.
constexpr const char* kPools = R"SQL(
INSERT INTO contact_manual_payments (id, contact_id, payment_type, amount, remaining_amount, payment_date, status) VALUES
  (11, 1, 'receive_from_customer', 300, 300, '2024-01-05', 'active'),
  (12, 1, 'receive_from_customer', 100, 100, '2024-01-05', 'active'),
  (13, 1, 'receive_from_customer', 900, 900, '2024-01-01', 'cancelled'),
  (14, 1, 'pay_to_customer', 900, 900, '2024-01-01', 'active'),
  (15, 2, 'receive_from_customer', 900, 900, '2024-01-01', 'active');
INSERT INTO manual_debts (id, contact_id, contact_name, debt_type, amount, remaining_amount, issue_date, status) VALUES
  (21, 1, 'x', 'payable', 500, 500, '2024-02-01', 'active'),
  (22, 1, 'x', 'receivable', 900, 900, '2024-01-01', 'active'),
  (23, 1, 'x', 'payable', 900, 0, '2024-01-01', 'paid');
INSERT INTO documents (id, contact_id, date, invoice_number, type, document_type, invoice_kind, payable_amount,
                       paid_amount, remaining_amount, payment_status, payment_type) VALUES
  (31, 1, '2024-02-10', '17', 'purchase', 'purchase', 'invoice', 400, 0, 400, 'unpaid', 'credit'),
  (32, 1, '2024-02-11', NULL, 'purchase', 'purchase', NULL, 250, 0, 250, 'unpaid', 'credit'),
  (33, 1, '2024-01-01', 'PF', 'purchase', 'purchase', 'proforma', 900, 0, 900, 'unpaid', 'credit'),
  (34, 1, '2024-01-01', 'IS', 'purchase', 'purchase', 'invoice', 900, 0, 900, 'unpaid', 'credit'),
  (35, 1, '2024-01-01', 'E', 'purchase', 'purchase', '', 900, 0, 900, 'unpaid', 'credit'),
  (36, 1, '2024-01-01', 'S', 'sale', 'sale', 'invoice', 900, 0, 900, 'unpaid', 'credit'),
  (37, 1, '2024-01-01', 'RS', 'return_sale', 'return_sale', 'invoice', 900, 0, 900, 'unpaid', 'credit');
INSERT INTO installment_sales (id, document_id, total_with_profit, remaining_amount, number_of_installments,
                               start_date, remaining_installments) VALUES (9, 34, 900, 900, 3, '2024-01-01', 3);
)SQL";

// "receipts | debts | invoice payments | credit" after a payment.
std::string pools_after(ContactPaymentsTest& t, int64_t payment_id) {
  return t.joined(
             "SELECT id || '=' || remaining_amount || ':' || status FROM contact_manual_payments "
             "WHERE id IN (11, 12, 13, 14, 15) ORDER BY id") +
         " | " + t.joined("SELECT id || '=' || remaining_amount || ':' || status FROM manual_debts ORDER BY id") +
         " | " +
         t.joined(
             "SELECT document_id || '=' || payment_amount FROM document_payments WHERE manual_payment_id = ?1 "
             "ORDER BY id",
             {payment_id}) +
         " | " +
         t.joined("SELECT amount || ':' || status FROM contact_manual_payments WHERE batch_source_id = ?1",
                  {payment_id});
}

TEST_F(ContactPaymentsTest, APaymentIsSpreadOldestFirstAndEveryUnitIsAccountedFor) {
  struct Case {
    int64_t amount;
    const char* after;
    bool credit_is_result;
  };
  const char* untouched = "13=900:cancelled 14=900:active 15=900:active";
  const std::vector<Case> cases = {
      {50, "11=250:active 12=100:active %s | 21=500:active 22=900:active 23=0:paid |  | ", false},
      {300, "11=0:settled 12=100:active %s | 21=500:active 22=900:active 23=0:paid |  | ", false},
      {600, "11=0:settled 12=0:settled %s | 21=300:active 22=900:active 23=0:paid |  | ", false},
      {1000, "11=0:settled 12=0:settled %s | 21=0:paid 22=900:active 23=0:paid | 31=100 | ", false},
      {1550, "11=0:settled 12=0:settled %s | 21=0:paid 22=900:active 23=0:paid | 31=400 32=250 | ", false},
      {2000, "11=0:settled 12=0:settled %s | 21=0:paid 22=900:active 23=0:paid | 31=400 32=250 | 450:active", true},
  };
  for (const Case& c : cases) {
    conn().execute_batch(
        "DELETE FROM contact_payment_consumptions; DELETE FROM account_ledger_entries; DELETE FROM document_payments;"
        "DELETE FROM contact_manual_payments; DELETE FROM manual_debts; DELETE FROM installment_sales;"
        "DELETE FROM documents; UPDATE financial_accounts SET balance = 0;");
    conn().execute_batch(kPools);
    const int64_t result = apply_contact_payment_out(conn(), kContact, payment(c.amount));
    const int64_t paid = number("SELECT MAX(id) FROM contact_manual_payments WHERE payment_type = 'pay_to_customer'");
    std::string expected = c.after;
    expected.replace(expected.find("%s"), 2, untouched);
    EXPECT_EQ(pools_after(*this, paid), expected) << c.amount;
    EXPECT_EQ(result, c.credit_is_result
                          ? number("SELECT id FROM contact_manual_payments WHERE batch_source_id = ?1", {paid})
                          : paid)
        << c.amount;
    EXPECT_EQ(accounted_for(paid), c.amount) << c.amount;
    // Each consumption is exactly what its receipt or debt lost.
    EXPECT_EQ(number("SELECT COALESCE(SUM(amount), 0) FROM contact_payment_consumptions WHERE payment_id = ?1", {paid}),
              number("SELECT 400 - SUM(remaining_amount) FROM contact_manual_payments WHERE id IN (11, 12)") +
                  number("SELECT 500 - remaining_amount FROM manual_debts WHERE id = 21"))
        << c.amount;
    EXPECT_EQ(joined("SELECT amount || ':' || remaining_amount || ':' || status FROM contact_manual_payments "
                     "WHERE id = ?1",
                     {paid}),
              std::to_string(c.amount) + ":0:settled");
    // One entry of the whole amount leaves the default cash box.
    EXPECT_EQ(joined("SELECT amount || ':' || source_type || ':' || source_id FROM account_ledger_entries"),
              std::to_string(-c.amount) + ":manual_payment:" + std::to_string(paid));
    EXPECT_TRUE(testing::ledger_balanced(conn()));
  }
  // The invoices paid are reconciled; their payments carry the payment's text and account.
  EXPECT_EQ(joined("SELECT id || ':' || paid_amount || '/' || remaining_amount || '/' || payment_status "
                   "FROM documents WHERE id IN (31, 32) ORDER BY id"),
            "31:400/0/paid 32:250/0/paid");
  EXPECT_EQ(without_zwnj(joined("SELECT description || '@' || account_id FROM document_payments ORDER BY id")),
            "پرداخت دستی — فاکتور 17@" + std::to_string(cash_box_id()) + " پرداخت دستی — فاکتور 32@" +
                std::to_string(cash_box_id()));
  expect_ledger_and_summaries_agree();
}

TEST_F(ContactPaymentsTest, MethodsAccountsDatesAndDescriptions) {
  conn().execute_batch(kPools);
  conn().execute_batch(
      "UPDATE contact_manual_payments SET status = 'settled' WHERE id IN (11, 12);"
      "UPDATE manual_debts SET status = 'paid' WHERE id = 21;");
  // A cheque needs no account at all, posts nothing and its invoice payments carry no account.
  conn().execute("UPDATE financial_accounts SET is_active = 0");
  ManualPaymentInput cheque = payment(100, " چک ", "");
  cheque.payment_date = "  2024-04-01 ";
  const int64_t credit_or_payment = apply_contact_payment_out(conn(), kContact, cheque);
  EXPECT_EQ(number("SELECT COUNT(*) FROM account_ledger_entries"), 0);
  EXPECT_EQ(joined("SELECT payment_date || ':' || payment_method || ':' || description || ':' || "
                   "IFNULL(account_id, '-') FROM document_payments"),
            without_zwnj("2024-04-01:cheque:پرداخت دستی — فاکتور 17 — :-"));
  EXPECT_EQ(credit_or_payment, number("SELECT MAX(id) FROM contact_manual_payments WHERE payment_type = "
                                      "'pay_to_customer'"));

  // A named account that is inactive refuses a cash payment, and nothing of it stays.
  conn().execute("UPDATE financial_accounts SET is_active = 1 WHERE id != 6");
  const std::string before = snapshot();
  ManualPaymentInput closed = payment(50, "cash");
  closed.account_id = 6;
  EXPECT_EQ(error_text_of([&] { apply_contact_payment_out(conn(), kContact, closed); }), "حساب یافت نشد");
  EXPECT_EQ(snapshot(), before);

  // "other" and an unknown method post like cash; the credit takes the payment's description, or
  // the payment's name when it has none, and the named account.
  ManualPaymentInput other = payment(1000, "other", "پیش");
  other.account_id = 5;
  const int64_t credit = apply_contact_payment_out(conn(), kContact, other);
  EXPECT_EQ(joined("SELECT amount || ':' || payment_method || ':' || description || ':' || account_id || ':' || "
                   "is_auto_credit FROM contact_manual_payments WHERE id = ?1",
                   {credit}),
            "450:other:پیش:5:1");
  EXPECT_EQ(balance_of(5), -1000);
  const int64_t second = apply_contact_payment_out(conn(), 2, payment(1000, "Cash"));
  EXPECT_EQ(without_zwnj(joined("SELECT payment_method || ':' || description FROM contact_manual_payments "
                                "WHERE id = ?1",
                                {second})),
            without_zwnj("cash:پرداخت به مشتری"));
  EXPECT_EQ(joined("SELECT remaining_amount || ':' || status FROM contact_manual_payments WHERE id = 15"), "0:settled");
  expect_ledger_and_summaries_agree();
}

TEST_F(ContactPaymentsTest, RefusalsAndFailuresLeaveNothingBehind) {
  conn().execute_batch(kPools);
  const std::string before = snapshot();
  struct Case {
    const char* what;
    int64_t contact;
    ManualPaymentInput input;
    const char* error;
  };
  ManualPaymentInput blank_date = payment(10);
  blank_date.payment_date = " \t ";
  const std::vector<Case> cases = {
      {"zero", kContact, payment(0), "مبلغ باید بیشتر از صفر باشد"},
      {"negative, with a blank date too", kContact,
       [] {
         ManualPaymentInput p = payment(-5);
         p.payment_date = "";
         return p;
       }(),
       "مبلغ باید بیشتر از صفر باشد"},
      {"beyond the money ceiling", kContact, payment(9007199254740992), "مبلغ بیش از حد مجاز است"},
      {"blank date", kContact, blank_date, "تاریخ پرداخت الزامی است"},
      {"unknown contact", 99, payment(10), "شخص یافت نشد"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(error_text_of([&] { apply_contact_payment_out(conn(), c.contact, c.input); }), c.error) << c.what;
  EXPECT_EQ(snapshot(), before);

  // A failure at any write undoes the whole payment, also inside a caller's transaction.
  for (const char* table : {"contact_payment_consumptions", "document_payments", "account_ledger_entries"}) {
    conn().execute_batch(std::string("CREATE TRIGGER fail BEFORE INSERT ON ") + table +
                         " BEGIN SELECT RAISE(ABORT, 'injected'); END;");
    EXPECT_EQ(error_text_of([&] { apply_contact_payment_out(conn(), kContact, payment(2000)); }), "injected") << table;
    EXPECT_EQ(snapshot(), before) << table;
    conn().execute_batch("BEGIN; INSERT INTO tags (name) VALUES ('outer');");
    EXPECT_EQ(error_text_of([&] { apply_contact_payment_out(conn(), kContact, payment(2000)); }), "injected") << table;
    conn().execute_batch("COMMIT;");
    EXPECT_EQ(snapshot(), before) << table;
    EXPECT_EQ(number("SELECT COUNT(*) FROM tags WHERE name = 'outer'"), 1) << table;
    conn().execute_batch("DROP TRIGGER fail; DELETE FROM tags WHERE name = 'outer';");
  }
}

TEST_F(ContactPaymentsTest, CancellingGivesBackEveryFigure) {
  conn().execute_batch(kPools);
  const std::string before = snapshot();
  const int64_t net_before = build_contact_ledger(conn(), kContact).net_balance.value();
  const int64_t cash_before = balance_of(cash_box_id());

  // A payment goes by cancelling it (a second cancellation deletes it), by deleting it at once, or
  // by deleting its entry in full from the account's ledger.
  for (const std::string way : {"cancel", "delete", "ledger entry"}) {
    const int64_t credit = apply_contact_payment_out(conn(), kContact, payment(2000));
    const int64_t paid = number("SELECT batch_source_id FROM contact_manual_payments WHERE id = ?1", {credit});
    EXPECT_EQ(build_contact_ledger(conn(), kContact).net_balance, net_before + 2000);
    expect_ledger_and_summaries_agree();

    if (way == "ledger entry")
      delete_account_ledger_entry(app_, entry_of(paid), true);
    else
      cancel_manual_payment(conn(), paid, way == "delete");
    if (way == "cancel") {
      // The payment stays as a cancelled row that counts nowhere; everything it did is undone.
      EXPECT_EQ(joined("SELECT status || ':' || remaining_amount FROM contact_manual_payments WHERE id = ?1", {paid}),
                "cancelled:0");
      EXPECT_EQ(build_contact_ledger(conn(), kContact).net_balance, net_before);
      EXPECT_EQ(balance_of(cash_box_id()), cash_before);
      // The second cancellation deletes it.
      cancel_manual_payment(conn(), paid, false);
    }
    EXPECT_EQ(snapshot(), before) << way;
    EXPECT_EQ(build_contact_ledger(conn(), kContact).net_balance, net_before) << way;
    expect_ledger_and_summaries_agree();
    EXPECT_TRUE(testing::ledger_balanced(conn())) << way;
  }
  EXPECT_EQ(error_text_of([&] { cancel_manual_payment(conn(), 999, false); }), "پرداخت دستی یافت نشد");
}

TEST_F(ContactPaymentsTest, ACreditAnotherPaymentUsedHoldsBackItsCancellation) {
  const int64_t credit = apply_contact_payment_out(conn(), kContact, payment(1000));
  const int64_t first = number("SELECT batch_source_id FROM contact_manual_payments WHERE id = ?1", {credit});
  // A later payment with nothing owed leaves the credit as it is: the first payment can still go.
  const int64_t unused = apply_contact_payment_out(conn(), kContact, payment(100));
  EXPECT_EQ(joined("SELECT remaining_amount || ':' || status FROM contact_manual_payments WHERE id = ?1", {credit}),
            "1000:active");
  cancel_manual_payment(conn(), first, false);
  cancel_manual_payment(conn(), first, false);
  cancel_manual_payment(conn(), number("SELECT batch_source_id FROM contact_manual_payments WHERE id = ?1", {unused}),
                        true);
  EXPECT_EQ(number("SELECT COUNT(*) FROM contact_manual_payments"), 0);

  // Once a later payment has set the credit against a debt, the credit is used.
  apply_contact_payment_out(conn(), kContact, payment(1000));
  const int64_t used_credit = number("SELECT MAX(id) FROM contact_manual_payments WHERE is_auto_credit != 0");
  const int64_t payer = number("SELECT batch_source_id FROM contact_manual_payments WHERE id = ?1", {used_credit});
  create_manual_debt(conn(), ManualDebtInput{kContact, 300, "2024-03-11", {}, {}, {}});
  apply_contact_payment_out(conn(), kContact, payment(100));
  const int64_t second = number("SELECT MAX(id) FROM contact_manual_payments WHERE payment_type = 'pay_to_customer'");
  EXPECT_EQ(
      joined("SELECT remaining_amount || ':' || status FROM contact_manual_payments WHERE id = ?1", {used_credit}),
      "700:active");
  EXPECT_EQ(joined("SELECT remaining_amount || ':' || status FROM manual_debts"), "0:paid");

  const std::string used = snapshot();
  for (const bool from_the_ledger : {false, true}) {
    EXPECT_EQ(without_zwnj(error_text_of([&] {
                if (from_the_ledger)
                  delete_account_ledger_entry(app_, entry_of(payer), true);
                else
                  cancel_manual_payment(conn(), payer, true);
              })),
              without_zwnj(kCreditAlreadyUsedText))
        << from_the_ledger;
    EXPECT_EQ(snapshot(), used) << from_the_ledger;
  }

  // Once the later payment is cancelled, the credit and the debt are as they were and the first
  // payment can go too.
  cancel_manual_payment(conn(), second, true);
  EXPECT_EQ(
      joined("SELECT remaining_amount || ':' || status FROM contact_manual_payments WHERE id = ?1", {used_credit}),
      "1000:active");
  EXPECT_EQ(joined("SELECT remaining_amount || ':' || status FROM manual_debts"), "300:active");
  cancel_manual_payment(conn(), payer, false);
  EXPECT_EQ(number("SELECT COUNT(*) FROM contact_manual_payments WHERE status != 'cancelled'"), 0);
  EXPECT_EQ(number("SELECT COUNT(*) FROM account_ledger_entries"), 0);
  EXPECT_EQ(build_contact_ledger(conn(), kContact).net_balance, -300);
}

// A purchase invoice of the sibling module straight into its table; gives its id.
int64_t add_purchase_invoice(Connection& conn, int64_t contact_id, int64_t payable, const std::string& number) {
  conn.execute(
      "INSERT INTO documents (contact_id, date, invoice_number, type, document_type, invoice_kind, payable_amount, "
      "paid_amount, remaining_amount, payment_status, payment_type) "
      "VALUES (?1, '2024-03-01', ?2, 'purchase', 'purchase', 'invoice', ?3, 0, ?3, 'unpaid', 'credit')",
      {contact_id, number, payable});
  return conn.last_insert_rowid();
}

// A credit the contact holds is money of ours: a later payment to the contact adds to it, and it is
// set against what the business owes the contact (invoices, payable debts) with the payment.
TEST_F(ContactPaymentsTest, PayingWhileACreditIsOpenMovesTheNetByTheAmountPaid) {
  struct Step {
    const char* what;  // "pay N", "invoice N", "debt N"
    int64_t amount;
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
    int64_t net;              // after the steps
    const char* invoices;     // "paid/remaining:status" of each invoice, lowest id first
    const char* allocations;  // "payer=amount" of every invoice payment, payer "credit" or "payment"
    const char* open;         // "remaining:status" of the open credits, "|", and of every debt
  };
  const std::vector<Case> cases = {
      {"two payments with nothing owed", {{"pay", 100}, {"pay", 100}}, 200, "", "", "100:active 100:active|"},
      {"a credit, then an invoice, then the rest of it paid",
       {{"pay", 300}, {"invoice", 500}, {"pay", 200}},
       0,
       "500/0:paid",
       "credit=300 payment=200",
       "|"},
      {"a credit beyond the invoice, then a small payment",
       {{"pay", 800}, {"invoice", 500}, {"pay", 50}},
       350,
       "500/0:paid",
       "credit=500",
       "300:active 50:active|"},
      {"a credit and a debt, then a small payment",
       {{"pay", 300}, {"debt", 200}, {"pay", 50}},
       150,
       "",
       "",
       "100:active 50:active|0:paid"},
      {"a credit smaller than the debt and the invoice",
       {{"pay", 100}, {"debt", 300}, {"invoice", 400}, {"pay", 450}},
       -150,
       "250/150:partial",
       "payment=250",
       "|0:paid"},
  };
  for (const Case& c : cases) {
    conn().execute_batch(
        "DELETE FROM contact_payment_consumptions; DELETE FROM account_ledger_entries; DELETE FROM document_payments;"
        "DELETE FROM contact_manual_payments; DELETE FROM manual_debts; DELETE FROM documents;"
        "UPDATE financial_accounts SET balance = 0;");
    int64_t paid = 0;
    for (const Step& s : c.steps) {
      const int64_t before = build_contact_ledger(conn(), kContact).net_balance.value();
      const std::string what = s.what;
      if (what == "pay") {
        apply_contact_payment_out(conn(), kContact, payment(s.amount));
        paid += s.amount;
        EXPECT_EQ(build_contact_ledger(conn(), kContact).net_balance - before, s.amount) << c.what << ": pay";
      } else if (what == "invoice") {
        add_purchase_invoice(conn(), kContact, s.amount, "F");
      } else {
        create_manual_debt(conn(), ManualDebtInput{kContact, s.amount, "2024-03-01", {}, {}, {}});
      }
    }
    EXPECT_EQ(balance_of(cash_box_id()), -paid) << c.what;
    EXPECT_EQ(build_contact_ledger(conn(), kContact).net_balance, c.net) << c.what;
    EXPECT_EQ(
        joined("SELECT paid_amount || '/' || remaining_amount || ':' || payment_status FROM documents ORDER BY id"),
        c.invoices)
        << c.what;
    EXPECT_EQ(joined("SELECT CASE WHEN m.is_auto_credit != 0 THEN 'credit' ELSE 'payment' END || '=' || "
                     "dp.payment_amount FROM document_payments dp JOIN contact_manual_payments m "
                     "ON m.id = dp.manual_payment_id ORDER BY dp.id"),
              c.allocations)
        << c.what;
    EXPECT_EQ(joined("SELECT remaining_amount || ':' || status FROM contact_manual_payments WHERE is_auto_credit != 0 "
                     "AND remaining_amount > 0 ORDER BY id") +
                  "|" + joined("SELECT remaining_amount || ':' || status FROM manual_debts ORDER BY id"),
              c.open)
        << c.what;
    expect_ledger_and_summaries_agree();

    // Cancelling the payments, newest first, gives back exactly what each of them moved.
    const std::vector<int64_t> payments = conn().query_rows(
        "SELECT id FROM contact_manual_payments WHERE payment_type = 'pay_to_customer' ORDER BY id DESC", {},
        [](const Row& r) { return r.integer(0); });
    for (const int64_t id : payments) {
      const int64_t before = build_contact_ledger(conn(), kContact).net_balance.value();
      const int64_t amount = number("SELECT amount FROM contact_manual_payments WHERE id = ?1", {id});
      cancel_manual_payment(conn(), id, true);
      EXPECT_EQ(before - build_contact_ledger(conn(), kContact).net_balance, amount) << c.what << ": cancel " << id;
    }
    EXPECT_EQ(number("SELECT COUNT(*) FROM contact_manual_payments"), 0) << c.what;
    EXPECT_EQ(number("SELECT COUNT(*) FROM document_payments"), 0) << c.what;
    EXPECT_EQ(number("SELECT COUNT(*) FROM contact_payment_consumptions"), 0) << c.what;
    EXPECT_EQ(joined("SELECT remaining_amount || ':' || status FROM manual_debts WHERE remaining_amount != amount"), "")
        << c.what;
    EXPECT_EQ(joined("SELECT id FROM documents WHERE remaining_amount != payable_amount"), "") << c.what;
    EXPECT_EQ(balance_of(cash_box_id()), 0) << c.what;
  }
}

// Random sequences of payments, cancellations, debts, purchase invoices and receipts over three
// contacts: every payment moves its contact's net balance by exactly its amount and its account by
// minus that (a cheque moves no account), every cancellation gives back exactly what its payment
// moved or is refused with the credit's text and changes nothing, every debt, invoice or receipt
// moves the net by minus its amount, each statement adds up to its ledger, and the contact list and
// the ledgers agree throughout.
TEST_F(ContactPaymentsTest, RandomPaymentsAndCancellationsMoveTheNetByExactlyWhatWasPaid) {
  conn().execute("INSERT INTO contacts (id, name) VALUES (3, 'سوم')");
  const uint32_t seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  auto pick = [&](int64_t low, int64_t high) { return std::uniform_int_distribution<int64_t>(low, high)(rng); };
  int payments = 0, with_credit = 0, refusals = 0;
  for (int step = 0; step < 300; ++step) {
    const int64_t contact = pick(1, 3);
    const int64_t net = build_contact_ledger(conn(), contact).net_balance.value();
    const int64_t cash = balance_of(cash_box_id());
    const int64_t amount = pick(1, 20) * 50;
    const int64_t op = pick(0, 8);
    if (op <= 4) {
      const bool credit_open = number(
                                   "SELECT COUNT(*) FROM contact_manual_payments WHERE contact_id = ?1 AND "
                                   "is_auto_credit != 0 AND status = 'active' AND remaining_amount > 0",
                                   {contact}) > 0;
      const bool cheque = pick(0, 4) == 0;
      apply_contact_payment_out(conn(), contact, payment(amount, cheque ? "cheque" : "cash"));
      ++payments;
      with_credit += credit_open ? 1 : 0;
      EXPECT_EQ(build_contact_ledger(conn(), contact).net_balance, net + amount) << "step " << step << ": pay";
      EXPECT_EQ(balance_of(cash_box_id()), cheque ? cash : cash - amount) << "step " << step << ": pay";
    } else if (op == 5) {
      const std::vector<int64_t> live = conn().query_rows(
          "SELECT id FROM contact_manual_payments WHERE contact_id = ?1 AND payment_type = 'pay_to_customer' AND "
          "status != 'cancelled' ORDER BY id",
          {contact}, [](const Row& r) { return r.integer(0); });
      if (live.empty()) continue;
      const int64_t id = live[static_cast<size_t>(pick(0, static_cast<int64_t>(live.size()) - 1))];
      const int64_t paid = number("SELECT amount FROM contact_manual_payments WHERE id = ?1", {id});
      const bool cheque = number("SELECT payment_method = 'cheque' FROM contact_manual_payments WHERE id = ?1", {id});
      const std::string before = snapshot();
      const std::string refusal = error_text_of([&] { cancel_manual_payment(conn(), id, pick(0, 1) == 1); });
      if (!refusal.empty()) {
        EXPECT_EQ(refusal, without_zwnj(kCreditAlreadyUsedText)) << "step " << step;
        EXPECT_EQ(snapshot(), before) << "step " << step << ": a refused cancellation changed the book";
        ++refusals;
        continue;
      }
      EXPECT_EQ(build_contact_ledger(conn(), contact).net_balance, net - paid) << "step " << step << ": cancel";
      EXPECT_EQ(balance_of(cash_box_id()), cheque ? cash : cash + paid) << "step " << step << ": cancel";
    } else if (op == 6) {
      create_manual_debt(conn(), ManualDebtInput{contact, amount, "2024-03-01", {}, {}, {}});
      EXPECT_EQ(build_contact_ledger(conn(), contact).net_balance, net - amount) << "step " << step << ": debt";
    } else if (op == 7) {
      add_purchase_invoice(conn(), contact, amount, "R" + std::to_string(step));
      EXPECT_EQ(build_contact_ledger(conn(), contact).net_balance, net - amount) << "step " << step << ": invoice";
    } else if (op == 8) {
      conn().execute(
          "INSERT INTO contact_manual_payments (contact_id, payment_type, amount, remaining_amount, payment_date, "
          "status) VALUES (?1, 'receive_from_customer', ?2, ?2, '2024-03-01', 'active')",
          {contact, amount});
      EXPECT_EQ(build_contact_ledger(conn(), contact).net_balance, net - amount) << "step " << step << ": receipt";
    }
    ASSERT_TRUE(testing::ledger_balanced(conn())) << "step " << step;
    ASSERT_TRUE(testing::statement_adds_up(app_, contact)) << "step " << step;
    if (step % 25 == 0) {
      ASSERT_TRUE(testing::contact_summaries_follow_ledgers(app_)) << "step " << step;
    }
  }
  EXPECT_TRUE(testing::contact_summaries_follow_ledgers(app_));
  // The sequences reach the cases that matter: payments while a credit is open, and refusals.
  EXPECT_GT(payments, 50);
  EXPECT_GT(with_credit, 10);
  std::cout << "[ContactPayments] " << payments << " payments, " << with_credit << " with a credit open, " << refusals
            << " cancellations refused" << std::endl;
}

// A contact with a line of every source, and payments that paid a receipt, debts and invoices, left
// a credit and set it against a later invoice: its statement as the screen reads it adds up to the
// ledger's net balance, the payments card to the ledger's total paid, and the contact list agrees.
TEST_F(ContactPaymentsTest, TheStatementAddsUpToItsNetBalanceAndItsCards) {
  conn().execute_batch(R"SQL(
INSERT INTO documents (id, contact_id, date, invoice_number, type, document_type, invoice_kind, payable_amount,
                       paid_amount, remaining_amount, payment_status, payment_type) VALUES
  (81, 1, '2024-01-01', 'S', 'sale', 'sale', 'invoice', 2000000, 300000, 1700000, 'partial', 'credit'),
  (82, 1, '2024-01-02', 'P1', 'purchase', 'purchase', 'invoice', 500000, 0, 500000, 'unpaid', 'credit'),
  (83, 1, '2024-01-03', 'RS', 'return_sale', 'return_sale', 'invoice', 100000, 0, 100000, 'unpaid', 'credit'),
  (84, 1, '2024-01-04', 'RP', 'return_purchase', 'return_purchase', 'invoice', 50000, 0, 50000, 'unpaid', 'credit'),
  (85, 1, '2024-01-05', 'PF', 'sale', 'sale', 'proforma', 900000, 0, 900000, 'unpaid', 'credit');
INSERT INTO document_payments (id, document_id, payment_date, payment_amount, payment_method, status) VALUES
  (86, 81, '2024-01-06', 300000, 'cash', 'completed');
INSERT INTO installment_sales (id, document_id, total_with_profit, paid_amount, remaining_amount,
                               number_of_installments, start_date, remaining_installments, status)
  VALUES (87, 81, 2000000, 300000, 1700000, 2, '2024-02-01', 2, 'active');
INSERT INTO installments (id, installment_sale_id, document_id, installment_number, due_date, amount,
                          remaining_amount, status) VALUES
  (88, 87, 81, 1, '2024-02-01', 850000, 850000, 'unpaid'), (89, 87, 81, 2, '2024-03-01', 850000, 0, 'paid');
INSERT INTO contact_manual_payments (id, contact_id, payment_type, amount, remaining_amount, payment_date, status)
  VALUES (90, 1, 'receive_from_customer', 200000, 200000, '2024-01-07', 'active'),
         (91, 1, 'receive_from_customer', 70000, 70000, '2024-01-07', 'cancelled');
INSERT INTO manual_debts (id, contact_id, contact_name, debt_type, amount, remaining_amount, issue_date, status)
  VALUES (92, 1, 'x', 'receivable', 80000, 80000, '2024-01-08', 'active');
INSERT INTO cheques_received (id, cheque_number, bank_name, amount, issue_date, due_date, contact_id, contact_name,
                              status) VALUES (93, 'R', 'B', 70000, '2024-01-01', '2024-04-01', 1, 'x', 'pending');
INSERT INTO cheques_issued (id, cheque_number, bank_name, amount, issue_date, due_date, contact_id, payee_name,
                            document_id, document_number, status) VALUES
  (94, 'I', 'B', 40000, '2024-01-01', '2024-04-02', 1, 'x', NULL, NULL, 'cashed'),
  (95, 'J', 'B', 60000, '2024-01-01', '2024-04-03', 1, 'x', 82, 'P1', 'issued');
)SQL");
  const int64_t debt = create_manual_debt(conn(), ManualDebtInput{kContact, 600000, "2024-01-09", {}, {}, {}});
  // 600,000: the receipt, then 400,000 of the debt. 1,000,000: the rest of the debt, the invoice,
  // and a credit of 300,000. A later invoice of 400,000 is paid with that credit and 100,000.
  const int64_t first = apply_contact_payment_out(conn(), kContact, payment(600000));
  apply_contact_payment_out(conn(), kContact, payment(1000000));
  const int64_t credit = number("SELECT MAX(id) FROM contact_manual_payments WHERE is_auto_credit != 0");
  add_purchase_invoice(conn(), kContact, 400000, "P2");
  apply_contact_payment_out(conn(), kContact, payment(100000));

  const ContactLedgerSummary s = build_contact_ledger(conn(), kContact);
  // Debits: the sale 2,000,000, the returned purchase 50,000, the payments 1,700,000, the
  // receivable debt 80,000 and the cheque paid out 40,000. Credits: the purchases 500,000 +
  // 400,000, the returned sale 100,000, the invoice payment 300,000, the receipt 200,000 and the
  // debt 600,000.
  EXPECT_EQ(s.net_balance, 3870000 - 2100000);
  EXPECT_EQ(s.total_paid, 1700000 + 40000);
  EXPECT_EQ(s.total_received, 200000 + 300000);
  EXPECT_TRUE(testing::statement_adds_up(app_, kContact));
  EXPECT_TRUE(testing::contact_summaries_follow_ledgers(app_));

  // Each payment's line shows what was paid and moves the balance by it; the credit's line says what
  // it is and counts nowhere; the debt the payments paid is a line of all they paid of it.
  std::map<std::string, std::string> lines;
  for (const ContactTransaction& t : build_contact_transactions(conn(), kContact))
    lines[t.row_key] = std::to_string(t.amount.value()) + "|" + t.flow + "|" + without_zwnj(t.title) + "|" +
                       (t.paid_amount ? std::to_string(t.paid_amount->value()) : "-") + "|" +
                       (t.credit_portion ? std::to_string(t.credit_portion->value()) : "-");
  const auto key = [](const char* prefix, int64_t id) { return prefix + std::to_string(id); };
  EXPECT_EQ(lines[key("manual-", first)], without_zwnj("600000|debit|پرداخت به مشتری|600000|-"));
  EXPECT_EQ(lines[key("manual-", first + 1)], without_zwnj("1000000|debit|پرداخت به مشتری|500000|-"));
  EXPECT_EQ(lines[key("manual-", credit)], without_zwnj("300000|neutral|" + std::string(kAutoCreditText) + "|-|-"));
  EXPECT_EQ(lines[key("mdebt-", debt)],
            without_zwnj("600000|credit|سند بدهی (قرض گرفته‌شده)|600000|-"));
  EXPECT_EQ(lines["manual-90"], without_zwnj("200000|credit|دریافت از مشتری|200000|-"));
  EXPECT_EQ(lines["inst-88"].substr(0, 14), "850000|neutral");
  EXPECT_EQ(lines.count("doc-85"), 0u);
}

TEST_F(ContactPaymentsTest, AFailedCancellationChangesNothing) {
  conn().execute_batch(kPools);
  const int64_t credit = apply_contact_payment_out(conn(), kContact, payment(2000));
  const int64_t paid = number("SELECT batch_source_id FROM contact_manual_payments WHERE id = ?1", {credit});
  const std::string paid_state = snapshot();
  for (const char* trigger :
       {"BEFORE DELETE ON document_payments", "BEFORE UPDATE ON manual_debts",
        "BEFORE DELETE ON contact_manual_payments", "BEFORE UPDATE OF status ON contact_manual_payments"}) {
    conn().execute_batch(std::string("CREATE TRIGGER fail ") + trigger +
                         " BEGIN SELECT RAISE(ABORT, 'injected'); END;");
    EXPECT_EQ(error_text_of([&] { cancel_manual_payment(conn(), paid, false); }), "injected") << trigger;
    EXPECT_EQ(snapshot(), paid_state) << trigger;
    conn().execute_batch("DROP TRIGGER fail;");
  }
}

TEST_F(ContactPaymentsTest, CancellingAReceiptLeavesWhatItWasUsedFor) {
  conn().execute_batch(
      "INSERT INTO contact_manual_payments (id, contact_id, payment_type, amount, remaining_amount, payment_date, "
      "status) VALUES (11, 1, 'receive_from_customer', 300, 300, '2024-01-05', 'active');");
  const int64_t paid = apply_contact_payment_out(conn(), kContact, payment(100));
  cancel_manual_payment(conn(), 11, false);
  EXPECT_EQ(joined("SELECT remaining_amount || ':' || status FROM contact_manual_payments WHERE id = 11"),
            "200:cancelled");
  // Undoing the payment gives its share back but leaves the receipt cancelled.
  cancel_manual_payment(conn(), paid, true);
  EXPECT_EQ(joined("SELECT remaining_amount || ':' || status FROM contact_manual_payments WHERE id = 11"),
            "300:cancelled");
}

TEST_F(ContactPaymentsTest, ManualDebtsAsTheExpenseFormRecordsThem) {
  struct Case {
    const char* what;
    Json debt;
    const char* error;
  };
  const std::vector<Case> cases = {
      {"zero, whatever the date",
       {{"contact_id", 1}, {"amount", 0}, {"issue_date", " "}},
       "مبلغ باید بیشتر از صفر باشد"},
      {"beyond the ceiling",
       {{"contact_id", 1}, {"amount", 9007199254740992}, {"issue_date", "2024-01-01"}},
       "مبلغ بیش از حد مجاز است"},
      {"blank date", {{"contact_id", 1}, {"amount", 1}, {"issue_date", " \n"}}, "تاریخ الزامی است"},
      {"unknown contact", {{"contact_id", 99}, {"amount", 1}, {"issue_date", "2024-01-01"}}, "شخص یافت نشد"},
      {"missing amount",
       {{"contact_id", 1}, {"issue_date", "2024-01-01"}},
       "invalid args `debt` for command `create_manual_debt_command`: missing field `amount`"},
  };
  for (const Case& c : cases) {
    const Reply r = run_command_blocking(app_, "create_manual_debt_command", Json{{"debt", c.debt}});
    EXPECT_FALSE(r.ok) << c.what;
    EXPECT_EQ(without_zwnj(r.error), c.error) << c.what;
  }
  EXPECT_EQ(number("SELECT COUNT(*) FROM manual_debts"), 0);

  const Reply r = run_command_blocking(app_, "create_manual_debt_command",
                                       Json{{"debt",
                                             {{"contact_id", 1},
                                              {"amount", 1200},
                                              {"issue_date", " 2024-03-01 "},
                                              {"due_date", nullptr},
                                              {"description", "   "}}}});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(
      without_zwnj(joined("SELECT contact_id || ':' || contact_name || ':' || debt_type || ':' || amount || ':' || "
                          "remaining_amount || ':' || issue_date || ':' || IFNULL(due_date, '-') || ':' || "
                          "IFNULL(description, '-') || ':' || status FROM manual_debts WHERE id = ?1",
                          {r.value.get<int64_t>()})),
      without_zwnj("1:تأمین‌کننده:payable:1200:1200:2024-03-01:-:-:active"));
  EXPECT_EQ(number("SELECT COUNT(*) FROM account_ledger_entries"), 0);
  // The debt is what the business owes: a credit of the contact's ledger, paid first by a payment.
  EXPECT_EQ(build_contact_ledger(conn(), kContact).net_balance, -1200);
  apply_contact_payment_out(conn(), kContact, payment(1200));
  EXPECT_EQ(build_contact_ledger(conn(), kContact).net_balance, 0);
}

TEST_F(ContactPaymentsTest, APaymentSpentWhollyOnDebtsIsALineOfItsOwn) {
  // Two debts the business owes the contact, paid together with nothing left over.
  conn().execute_batch(
      "INSERT INTO manual_debts (id, contact_id, contact_name, debt_type, amount, remaining_amount, issue_date, "
      "status) VALUES (21, 1, 'x', 'payable', 500, 500, '2024-02-01', 'active'), "
      "(22, 1, 'x', 'payable', 400, 400, '2024-02-02', 'active');");
  const int64_t paid = apply_contact_payment_out(conn(), kContact, payment(900));

  std::vector<ContactTransaction> rows = build_contact_transactions(conn(), kContact);
  // The debts it paid stay lines with what it paid of them, so that the payment's line and theirs
  // add up.
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(without_zwnj(rows[1].row_key + "|" + std::to_string(rows[1].amount.value()) + "|" + rows[1].flow + "|" +
                         rows[1].status.value_or("")),
            "mdebt-22|400|credit|paid (مانده: 0)");
  EXPECT_EQ(rows[2].row_key + "|" + std::to_string(rows[2].amount.value()), "mdebt-21|500");
  const Json line = rows[0].to_json();
  EXPECT_EQ(line["row_key"], "manual-" + std::to_string(paid));
  EXPECT_EQ(without_zwnj(line["title"].get<std::string>()), without_zwnj("پرداخت به مشتری"));
  EXPECT_EQ(without_zwnj(line["status"].get<std::string>()), "settled (مانده: 0)");
  for (const auto& [member, value] :
       std::vector<std::pair<const char*, Json>>{{"amount", 900},
                                                 {"flow", "debit"},
                                                 {"remaining_amount", 0},
                                                 {"paid_amount", 900},
                                                 {"manual_payment_id", paid},
                                                 {"manual_payment_type", "pay_to_customer"},
                                                 {"allocations", nullptr},
                                                 {"credit_portion", nullptr}})
    EXPECT_EQ(line[member], value) << member;
  ContactLedgerSummary s = build_contact_ledger(conn(), kContact);
  EXPECT_EQ(s.net_balance, 0);
  EXPECT_EQ(s.total_paid, 900);
  expect_ledger_and_summaries_agree();

  // The id the line carries cancels it: both debts are owed again and the line is gone.
  const Reply r = run_command_blocking(app_, "cancel_contact_manual_payment",
                                       Json{{"paymentId", line["manual_payment_id"]}, {"hardDelete", false}});
  ASSERT_TRUE(r.ok) << r.error;
  rows = build_contact_transactions(conn(), kContact);
  std::string keys;
  for (const ContactTransaction& t : rows) keys += t.row_key + "=" + std::to_string(t.amount.value()) + " ";
  EXPECT_EQ(keys, "mdebt-22=400 mdebt-21=500 ");
  s = build_contact_ledger(conn(), kContact);
  EXPECT_EQ(s.net_balance, -900);
  EXPECT_EQ(s.total_paid, 0);
  expect_ledger_and_summaries_agree();
}

TEST_F(ContactPaymentsTest, TheCommandsTakeThePagesKeys) {
  Reply r = run_command_blocking(
      app_, "apply_contact_payment_out_command",
      Json{{"contactId", kContact},
           {"payment", {{"payment_date", "2024-03-10"}, {"payment_amount", 500}, {"payment_method", "cash"}}}});
  ASSERT_TRUE(r.ok) << r.error;
  const int64_t credit = r.value.get<int64_t>();
  const int64_t paid = number("SELECT batch_source_id FROM contact_manual_payments WHERE id = ?1", {credit});
  r = run_command_blocking(app_, "cancel_contact_manual_payment", Json{{"paymentId", paid}});
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.error.find("missing required key hardDelete"), std::string::npos) << r.error;
  r = run_command_blocking(app_, "cancel_contact_manual_payment", Json{{"paymentId", paid}, {"hardDelete", true}});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_TRUE(r.value.is_null());
  EXPECT_EQ(number("SELECT COUNT(*) FROM contact_manual_payments"), 0);
}

// ---- Contact summaries ----

constexpr const char* kSummaryBook = R"SQL(
INSERT INTO contacts (id, name) VALUES (3, 'c3'), (4, 'c4'), (5, 'c5'), (6, 'c6'), (7, 'c7');
INSERT INTO documents (id, contact_id, date, invoice_number, type, document_type, invoice_kind, payable_amount,
                       paid_amount, remaining_amount, payment_status, payment_type) VALUES
  (40, 1, '2024-01-01', 'A', 'sale', 'sale', 'invoice', 1000, 1000, 0, 'paid', 'cash'),
  (41, 1, '2024-01-02', 'B', 'sale', 'sale', 'invoice', 500, 200, 300, 'partial', 'credit'),
  (42, 1, '2024-01-03', 'C', 'sale', 'sale', 'invoice', 100, 100, 0, 'partial', 'cash'),
  (43, 1, '2024-01-04', 'D', 'purchase', NULL, 'invoice', 700, 0, 700, 'unpaid', 'credit'),
  (44, 1, '2024-01-05', 'E', 'sale', 'sale', 'proforma', 900, 0, 900, 'unpaid', 'credit'),
  (45, 5, '2024-01-06', 'F', 'sale', 'sale', 'proforma', 900, 0, 900, 'unpaid', 'credit'),
  (46, 6, '2024-01-07', 'G', 'sale', 'sale', 'invoice', 80, 0, 80, ' ', 'credit'),
  (47, 1, '2024-01-08', 'H', 'sale', 'sale', 'invoice', 250, 0, 250, 'unpaid', 'credit'),
  (48, NULL, '2024-01-08', 'N', 'sale', 'sale', 'invoice', 250, 0, 250, 'unpaid', 'credit');
INSERT INTO document_payments (id, document_id, payment_date, payment_amount, payment_method, status) VALUES
  (50, 41, '2024-01-02', 200, 'cash', 'completed'),
  (51, 41, '2024-01-02', 100, 'cash', 'pending'),
  (52, 42, '2024-01-03', 150, 'cheque', 'completed');
INSERT INTO installment_sales (id, document_id, total_with_profit, paid_amount, remaining_amount,
                               number_of_installments, start_date, remaining_installments, status) VALUES
  (1, 47, 250, 0, 250, 2, '2024-01-08', 2, 'active'),
  (2, 45, 900, 0, 900, 2, '2024-01-06', 2, 'overdue'),
  (3, 46, 80, 0, 80, 2, '2024-01-07', 2, NULL);
INSERT INTO contact_manual_payments (id, contact_id, payment_type, amount, remaining_amount, payment_date,
                                     payment_method, status, is_auto_credit) VALUES
  (60, 1, 'receive_from_customer', 70, 70, '2024-02-01', 'cash', 'active', 0),
  (61, 1, 'receive_from_customer', 20, 20, '2024-02-01', 'cash', 'cancelled', 0),
  (62, 1, 'receive_from_customer', 30, 30, '2024-02-01', 'cash', 'active', 1),
  (63, 1, 'pay_to_customer', 40, 0, '2024-02-01', 'cash', 'settled', 0),
  (64, 3, 'adjustment', 15, 15, '2024-02-01', 'cash', 'active', 0),
  (65, 4, 'receive_from_customer', 15, 15, '2024-02-01', 'cheque', 'active', 1);
INSERT INTO manual_debts (id, contact_id, contact_name, debt_type, amount, remaining_amount, issue_date, status)
  VALUES (70, 7, 'c7', 'payable', 500, 500, '2024-01-01', 'active');
INSERT INTO cheques_received (id, cheque_number, bank_name, amount, issue_date, due_date, contact_id, contact_name,
                              status) VALUES (80, 'C', 'B', 10, '2024-01-01', '2024-02-01', 7, 'c7', 'pending');
)SQL";

TEST_F(ContactPaymentsTest, ContactSummariesOfEveryContactWithBusiness) {
  Reply r = run_command_blocking(app_, "get_contact_summaries", Json::object());
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.value.dump(), "{}");

  conn().execute_batch(kSummaryBook);
  r = run_command_blocking(app_, "get_contact_summaries", Json::object());
  ASSERT_TRUE(r.ok) << r.error;
  struct Expected {
    const char* id;
    const char* figures;  // documents purchases debt receipts payments instalments net cheque
  };
  auto figures_of = [](const Json& s) {
    std::string out;
    for (const char* key : {"document_count", "purchase_total", "debt_total", "manual_receipt_total",
                            "manual_payment_total", "installment_debt_total", "net_balance"})
      out += std::to_string(s[key].get<int64_t>()) + " ";
    return out + (s["has_cheque"].get<bool>() ? "cheque" : "-");
  };
  // Contact 1: five documents (the proforma left out), sales 1000 + 500 + 100 + 250; open on sales
  // 300 (the pending payment does not count, the overpaid one gives 0, the paid one nothing) + 250.
  // Contact 2 (nothing) has none; 4 (only a cheque credit) and 7 (a debt and a register cheque) have
  // one with zero figures, so that their net balance is there.
  const std::vector<Expected> expected = {
      {"1", "5 1850 550 70 40 250 0 cheque"},
      {"3", "0 0 0 0 0 0 0 -"},
      {"4", "0 0 0 0 0 0 0 cheque"},
      {"5", "0 0 0 0 0 900 0 -"},
      {"6", "1 80 80 0 0 0 0 -"},
      {"7", "0 0 0 0 0 0 0 -"},
  };
  EXPECT_EQ(r.value.size(), expected.size()) << r.value.dump();
  for (const Expected& e : expected) {
    ASSERT_TRUE(r.value.contains(e.id)) << e.id;
    Json s = r.value[e.id];
    s["net_balance"] = 0;
    EXPECT_EQ(figures_of(s), e.figures) << e.id;
  }
  expect_ledger_and_summaries_agree();
  EXPECT_NE(r.value["1"]["net_balance"].get<int64_t>(), 0);
  EXPECT_NE(r.value["4"]["net_balance"].get<int64_t>(), 0);
  EXPECT_NE(r.value["7"]["net_balance"].get<int64_t>(), 0);

  // With payments and debts of every kind on top, the two still agree.
  conn().execute_batch(kPools);
  apply_contact_payment_out(conn(), kContact, payment(1550));
  apply_contact_payment_out(conn(), 3, payment(40));
  expect_ledger_and_summaries_agree();
}

// A payment to the contact is a line of its statement even when nothing of it is open; the net
// balances and the contact summaries are the same as when such a payment's invoice payments were
// lines of their own instead.
TEST_F(ContactPaymentsTest, ListingSpentPaymentsMovesNoBalance) {
  struct Case {
    const char* what;
    std::function<void()> book;
    const char* nets;  // each contact's net balance in the contact summaries
  };
  const std::vector<Case> cases = {
      {"the summary book", [&] { conn().execute_batch(kSummaryBook); }, "1=660 3=-15 4=15 5=0 6=80 7=-500"},
      {"a payment over receipts, a debt and an invoice",
       [&] {
         conn().execute_batch(kPools);
         apply_contact_payment_out(conn(), kContact, payment(1000));
       },
       "1=-550 2=-900"},
      {"both books, payments spent wholly and with a credit",
       [&] {
         conn().execute_batch(kSummaryBook);
         conn().execute_batch(kPools);
         apply_contact_payment_out(conn(), kContact, payment(1550));
         apply_contact_payment_out(conn(), 3, payment(40));
         apply_contact_payment_out(conn(), 7, payment(500));
       },
       // Contact 1's open credit of 30 pays part of its debt with the payment of 1550, which moves the
       // net from -890 by exactly 1550.
       "1=660 2=-900 3=25 4=15 5=0 6=80 7=0"},
  };
  for (const Case& c : cases) {
    conn().execute_batch(
        "DELETE FROM contact_payment_consumptions; DELETE FROM account_ledger_entries; DELETE FROM document_payments;"
        "DELETE FROM contact_manual_payments; DELETE FROM manual_debts; DELETE FROM installment_sales;"
        "DELETE FROM cheques_received; DELETE FROM documents; DELETE FROM contacts WHERE id > 2;"
        "UPDATE financial_accounts SET balance = 0;");
    c.book();
    const Reply r = run_command_blocking(app_, "get_contact_summaries", Json::object());
    ASSERT_TRUE(r.ok) << r.error;
    std::string nets;
    for (auto it = r.value.begin(); it != r.value.end(); ++it)
      nets += (nets.empty() ? "" : " ") + it.key() + "=" + std::to_string(it.value()["net_balance"].get<int64_t>());
    EXPECT_EQ(nets, c.nets) << c.what;
    expect_ledger_and_summaries_agree();
  }
}

// Rows beyond the summary book that the fold of many statements must take as each contact's own
// statement takes them: a credit naming another contact's payment (it stands for itself), a
// cancelled payment to the contact with an invoice payment it made, an issued cheque outside any
// invoice, a receivable debt, a receipt whose amount does not read (left out of both), and a
// contact whose only business is a debt a payment paid (it has no summary, but a balance).
constexpr const char* kOddRows = R"SQL(
INSERT INTO contacts (id, name) VALUES (8, 'c8');
INSERT INTO manual_debts (id, contact_id, contact_name, debt_type, amount, remaining_amount, issue_date, status)
  VALUES (96, 8, 'c8', 'receivable', 20, 0, '2024-04-01', 'paid');
INSERT INTO contact_payment_consumptions (payment_id, consumed_kind, consumed_id, amount)
  VALUES (63, 'manual_debt', 96, 20);
INSERT INTO contact_manual_payments (id, contact_id, payment_type, amount, remaining_amount, payment_date,
                                     payment_method, status, is_auto_credit, batch_source_id) VALUES
  (90, 3, 'receive_from_customer', 25, 25, '2024-04-01', 'cash', 'active', 1, 63),
  (91, 6, 'receive_from_customer', 'x', 5, '2024-04-01', 'cash', 'active', 0, NULL),
  (92, 6, 'pay_to_customer', 60, 10, '2024-04-02', 'cash', 'cancelled', 0, NULL);
INSERT INTO document_payments (id, document_id, payment_date, payment_amount, payment_method, status,
                               manual_payment_id) VALUES (93, 46, '2024-04-02', 50, 'cash', 'completed', 92);
INSERT INTO cheques_issued (id, cheque_number, bank_name, amount, issue_date, due_date, contact_id, payee_name, status)
  VALUES (94, 'I', 'B', 35, '2024-04-01', '2024-05-01', 6, 'c6', 'issued');
INSERT INTO manual_debts (id, contact_id, contact_name, debt_type, amount, remaining_amount, issue_date, status)
  VALUES (95, 5, 'c5', 'receivable', 45, 45, '2024-04-01', 'active');
)SQL";

// The book with every source: the summary book, the pools, payments spread over all three pools
// (with and without a credit left) and the odd rows.
void fill_every_source(Connection& conn) {
  conn.execute_batch(kSummaryBook);
  conn.execute_batch(kPools);
  apply_contact_payment_out(conn, kContact, payment(1550));
  apply_contact_payment_out(conn, 3, payment(40));
  apply_contact_payment_out(conn, 7, payment(500));
  conn.execute_batch(kOddRows);
}

// The fold of many statements at once gives each contact what the fold of its own statement gives,
// reading every contact's rows or only those of a list.
TEST_F(ContactPaymentsTest, FoldOfManyStatementsIsEachContactsOwnFold) {
  fill_every_source(conn());
  const std::vector<int64_t> some = {1, 3, 6, 8};
  std::unordered_map<int64_t, ContactTransactionTotals> every, listed;
  for (int64_t id = 1; id <= 8; ++id) every[id];
  for (const int64_t id : some) listed[id];
  fold_every_contact_statement(conn(), every);
  fold_every_contact_statement(conn(), listed, &some);
  for (const auto* folded : {&every, &listed}) {
    for (const auto& [id, totals] : *folded) {
      const ContactTransactionTotals own = summarize_contact_transactions(build_contact_transactions(conn(), id));
      EXPECT_EQ(totals.debit_total, own.debit_total) << "contact " << id;
      EXPECT_EQ(totals.credit_total, own.credit_total) << "contact " << id;
    }
  }
  EXPECT_NE(every.at(6).debit_total, 0);
  EXPECT_NE(every.at(3).credit_total, 0);
}

// What the payments to the contacts recorded is summed once for the fold of many statements and
// found by the id it names; records that name no row, that add up to less than nothing, or to more
// than 64 bits hold, count (or are refused) as each contact's own statement counts them.
TEST_F(ContactPaymentsTest, FoldOfManyStatementsTakesThePaymentsRecordsAsEachContactsOwn) {
  // Every contact's debit and credit totals, or the text the fold was refused with.
  const auto outcome = [&](const std::function<ContactTransactionTotals(int64_t)>& fold_of) {
    std::string out;
    try {
      for (int64_t id = 1; id <= 8; ++id) {
        const ContactTransactionTotals t = fold_of(id);
        out += std::to_string(id) + ":" + std::to_string(t.debit_total.value()) + "/" +
               std::to_string(t.credit_total.value()) + " ";
      }
    } catch (const AppError& e) {
      out = e.what();
    }
    return out;
  };
  const struct {
    const char* what;
    const char* sql;
    bool refused;
  } cases[] = {
      {"records naming no row",
       "INSERT INTO contact_payment_consumptions (payment_id, consumed_kind, consumed_id, amount) VALUES "
       "(63, 'manual_payment', 'x', 70), (63, 'manual_debt', 96.5, 80), (63, 'credit_debt', '', 90)",
       false},
      {"a paid debt whose records add up to less than nothing",
       "INSERT INTO manual_debts (id, contact_id, contact_name, debt_type, amount, remaining_amount, issue_date, "
       "status) VALUES (97, 5, 'c5', 'payable', 30, 0, '2024-04-01', 'paid');"
       "INSERT INTO contact_payment_consumptions (payment_id, consumed_kind, consumed_id, amount) VALUES "
       "(63, 'credit_debt', 97, -30), (63, 'manual_debt', 97, 10)",
       false},
      {"a receipt taken beyond 64 bits",
       "INSERT INTO contact_payment_consumptions (payment_id, consumed_kind, consumed_id, amount) VALUES "
       "(63, 'manual_payment', 11, 9223372036854775807), (63, 'credit', 11, 9223372036854775807)",
       true},
      {"a paid debt whose records add up below 64 bits",
       "INSERT INTO contact_payment_consumptions (payment_id, consumed_kind, consumed_id, amount) VALUES "
       "(63, 'manual_debt', 23, -9223372036854775808), (63, 'credit_debt', 23, -9223372036854775808)",
       true},
  };
  fill_every_source(conn());
  for (const auto& c : cases) {
    Transaction undone(conn());  // rolled back after each case
    conn().execute_batch(c.sql);
    const std::string own =
        outcome([&](int64_t id) { return summarize_contact_transactions(build_contact_transactions(conn(), id)); });
    for (const bool listed : {false, true}) {
      const std::vector<int64_t> contacts = {1, 2, 3, 4, 5, 6, 7, 8};
      std::unordered_map<int64_t, ContactTransactionTotals> totals;
      const std::string many = outcome([&](int64_t id) {
        if (totals.empty()) {
          for (const int64_t contact : contacts) totals[contact];
          fold_every_contact_statement(conn(), totals, listed ? &contacts : nullptr);
        }
        return totals.at(id);
      });
      EXPECT_EQ(many, own) << c.what << (listed ? " (listed contacts)" : "");
    }
    EXPECT_EQ(own == kAmountTooLargeText, c.refused) << c.what << ": " << own;
  }
}

// The contact list's pages show the summaries' figures, whether the instalment-sale invoices still
// need reconciling (the figures then are those from before it, beside the net balance after) or
// not: each row's summary, the totals over every match, and the order by a figure, for every order,
// a search and parts of the list.
TEST_F(ContactPaymentsTest, ContactPagesShowTheSummariesFigures) {
  fill_every_source(conn());
  const auto page = [&](const std::string& query) {
    return get_contacts_page(app_, read_value<ContactQuery>(Json::parse(query)));
  };
  const std::vector<std::string> queries = {R"({})",
                                            R"({"limit":2})",
                                            R"({"limit":2,"offset":3})",
                                            R"({"search":"c"})",
                                            R"({"search":"c","limit":1})",
                                            R"({"sort":"debt"})",
                                            R"({"sort":"debt","descending":true,"limit":3})",
                                            R"({"sort":"credit","limit":2})",
                                            R"({"sort":"credit","descending":true})",
                                            R"({"sort":"payment","descending":true,"limit":2})",
                                            R"({"sort":"payment","search":"c"})"};
  // An instalment sale and its invoice with figures that reconciling rewrites (invoice 46 has a
  // payment of 50 the figures leave out).
  const char* stale_sql =
      "UPDATE installment_sales SET status = NULL, paid_amount = 7, remaining_amount = 73 WHERE id = 3;"
      "UPDATE documents SET paid_amount = 0, remaining_amount = 80, payment_status = ' ', payment_type = 'credit' "
      "WHERE id = 46";
  ASSERT_TRUE(run_command_blocking(app_, "get_contact_summaries", Json::object()).ok);
  for (const bool stale : {true, false}) {
    for (const std::string& query : queries) {
      if (stale) conn().execute_batch(stale_sql);
      const Json summaries = run_command_blocking(app_, "get_contact_summaries", Json::object()).value;
      if (stale) conn().execute_batch(stale_sql);
      const Json answer = page(query);
      // The matches in name order, then as the query sorts them.
      Json everything = Json::parse(query);
      everything.erase("limit");
      everything.erase("offset");
      everything.erase("descending");
      everything["sort"] = "name";
      everything["limit"] = 1000;
      std::vector<int64_t> ids;
      const Json matches = page(everything.dump());
      for (const Json& row : matches["rows"]) ids.push_back(row["id"].get<int64_t>());
      const auto figure = [&](int64_t id, const char* which) -> int64_t {
        const std::string key = std::to_string(id);
        if (!summaries.contains(key)) return 0;
        const int64_t net = summaries[key]["net_balance"].get<int64_t>();
        if (std::string(which) == "debt") return std::max<int64_t>(0, net);
        if (std::string(which) == "credit") return std::max<int64_t>(0, -net);
        return summaries[key]["manual_payment_total"].get<int64_t>();
      };
      Json totals = {{"debt", 0}, {"credit", 0}, {"payment", 0}};
      for (const int64_t id : ids)
        for (const char* which : {"debt", "credit", "payment"})
          totals[which] = totals[which].get<int64_t>() + figure(id, which);
      EXPECT_EQ(answer["totals"], totals) << query << (stale ? " (to reconcile)" : "");
      EXPECT_EQ(answer["total"].get<size_t>(), ids.size()) << query;
      const Json q = Json::parse(query);
      if (q.contains("sort")) {
        const std::string by = q["sort"].get<std::string>();
        const bool descending = q.value("descending", false);
        std::stable_sort(ids.begin(), ids.end(), [&](int64_t a, int64_t b) {
          return descending ? figure(a, by.c_str()) > figure(b, by.c_str())
                            : figure(a, by.c_str()) < figure(b, by.c_str());
        });
        std::vector<int64_t> shown;
        for (const Json& row : answer["rows"]) shown.push_back(row["id"].get<int64_t>());
        const size_t from = std::min(ids.size(), static_cast<size_t>(q.value("offset", 0)));
        const size_t to = std::min(ids.size(), from + static_cast<size_t>(q.value("limit", 1000)));
        EXPECT_EQ(shown, std::vector<int64_t>(ids.begin() + from, ids.begin() + to)) << query;
      }
      for (const Json& row : answer["rows"]) {
        const std::string id = std::to_string(row["id"].get<int64_t>());
        EXPECT_EQ(row["summary"], summaries.contains(id) ? summaries[id] : Json(nullptr)) << query << ", " << id;
      }
    }
  }
}

// The figures a read of the whole list keeps for the next one are never those of a book that has
// changed since: each change is read at once by the first page, a search and an order by a figure,
// whether this program made it, another connection to the book did, or the book was opened anew.
TEST_F(ContactPaymentsTest, ContactPagesNeverShowTheFiguresOfABookThatChanged) {
  fill_every_source(conn());
  const std::string path = (home_.app_dir() / "varqesh.db").string();
  const auto page = [&](const std::string& query) {
    return get_contacts_page(app_, read_value<ContactQuery>(Json::parse(query)));
  };
  // The totals of the summaries over the contacts whose names hold `part`, and the contact that
  // owes the most of them.
  const auto expected = [&](const std::string& part) {
    const Json summaries = run_command_blocking(app_, "get_contact_summaries", Json::object()).value;
    Json totals = {{"debt", 0}, {"credit", 0}, {"payment", 0}};
    int64_t most = -1, most_debt = -1;
    for (const auto& [id, name] :
         conn().query_rows("SELECT id, name FROM contacts ORDER BY name, id", {},
                           [](const Row& r) { return std::pair<int64_t, std::string>(r.integer(0), r.text(1)); })) {
      if (name.find(part) == std::string::npos) continue;
      const std::string key = std::to_string(id);
      const int64_t net = summaries.contains(key) ? summaries[key]["net_balance"].get<int64_t>() : 0;
      const int64_t paid = summaries.contains(key) ? summaries[key]["manual_payment_total"].get<int64_t>() : 0;
      totals["debt"] = totals["debt"].get<int64_t>() + std::max<int64_t>(0, net);
      totals["credit"] = totals["credit"].get<int64_t>() + std::max<int64_t>(0, -net);
      totals["payment"] = totals["payment"].get<int64_t>() + paid;
      if (std::max<int64_t>(0, net) > most_debt) most = id, most_debt = std::max<int64_t>(0, net);
    }
    return std::pair<Json, int64_t>(totals, most);
  };
  const auto debt_of = [](int64_t contact, int64_t amount) {
    return "INSERT INTO manual_debts (contact_id, contact_name, debt_type, amount, remaining_amount, issue_date, "
           "status) VALUES (" +
           std::to_string(contact) + ", 'c', 'receivable', " + std::to_string(amount) + ", " + std::to_string(amount) +
           ", '2024-06-01', 'active')";
  };
  const struct {
    const char* what;
    std::function<void()> change;
  } changes[] = {
      {"nothing", [] {}},
      {"a debt of this program", [&] { conn().execute(debt_of(5, 7000)); }},
      {"a contact added, owing",
       [&] {
         conn().execute("INSERT INTO contacts (id, name) VALUES (9, 'c9')");
         conn().execute(debt_of(9, 500));
       }},
      {"a contact deleted",
       [&] {
         conn().execute_batch("DELETE FROM manual_debts WHERE contact_id = 9; DELETE FROM contacts WHERE id = 9");
       }},
      {"a debt of another connection", [&] { Connection(path, SQLITE_OPEN_READWRITE).execute(debt_of(3, 9000)); }},
      {"a change rolled back",
       [&] {
         Transaction tx(conn());
         conn().execute("DELETE FROM manual_debts");
       }},
      {"a payment cancelled by another connection",
       [&] {
         Connection(path, SQLITE_OPEN_READWRITE).execute("UPDATE contact_manual_payments SET status = 'cancelled'");
       }},
      {"the book opened anew after another connection's change",
       [&] {
         Connection(path, SQLITE_OPEN_READWRITE).execute(debt_of(8, 11000));
         install_database_state(app_);
       }},
  };
  for (const auto& c : changes) {
    c.change();
    const auto [totals, most] = expected("");
    const Json first = page(R"({"limit":2})");
    EXPECT_EQ(first["totals"], totals) << c.what;
    EXPECT_EQ(first["total"].get<int64_t>(), number("SELECT COUNT(*) FROM contacts")) << c.what;
    EXPECT_EQ(page(R"({"sort":"debt","descending":true,"limit":1})")["rows"][0]["id"].get<int64_t>(), most) << c.what;
    EXPECT_EQ(page(R"({"search":"c"})")["totals"], expected("c").first) << c.what;
  }
}

}  // namespace
}  // namespace varqesh
