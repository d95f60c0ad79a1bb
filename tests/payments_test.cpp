// Payment postings and document payment reconciliation on small SQL fixtures of invoices with their
// payments: the figures after one run, nothing written by a second run, the money given back to
// manual payments, each document reconciled as one unit, and the full delete of an invoice payment
// and of a manual payment from an account's ledger. Every case ends with every account's balance
// equal to the sum of its entries.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "areas/accounts/account_ledger.h"
#include "areas/accounts/ledger.h"
#include "areas/payments/payment_rows.h"
#include "areas/payments/payments.h"
#include "support/ledger_invariant.h"

namespace varqesh {
namespace {

using testing::error_text_of;
using testing::ledger_balanced;
using testing::without_zwnj;

// The bank account every fixture's entries sit on; the seeded cash box is the default account.
constexpr int64_t kBank = 5;

// Sets up a small book for each test, with two contacts and a bank beside the seeded cash box, and
// reads results back as short strings. A test loads rows through fixture(), calls the payment code
// on conn(), then compares joined text or change counts. fixture() derives the balances from the
// entries, so a later mismatch comes from the code under test. snapshot() compares contents, while
// total_changes() also catches a write that stores the same value again.
class PaymentsTest : public testing::LedgerBookTest {
 protected:
  // The base set-up has to run first, because the lines after it already use the connection and
  // the cash box. The bank is added with is_default 0, so an entry with no named account goes to
  // the cash box unless a test changes the default.
  void SetUp() override {
    LedgerBookTest::SetUp();
    cash_ = cash_box_id();
    conn().execute_batch(
        "INSERT INTO contacts (id, name) VALUES (1, 'علی'), (2, 'مریم');"
        "INSERT INTO financial_accounts (id, name, account_type, is_default, is_active) "
        "VALUES (5, 'بانک', 'bank', 0, 1);");
  }

  // Runs a fixture. {FULL}, {INITIAL} and {DOWN} stand for the three issue-time descriptions. The
  // fixture's ledger entries are written as rows; each account's balance is then set to their sum.
  void fixture(std::string sql) {
    // The closing brace is part of each token, so {DOWN} does not match inside {DOWN_NO_ZWNJ} and
    // the order of the pairs does not matter.
    const std::vector<std::pair<std::string, std::string>> words = {
        {"{FULL}", kFullPaymentAtIssueText},
        {"{INITIAL}", kInitialPaymentAtIssueText},
        {"{DOWN}", kInstallmentDownPaymentText},
        {"{DOWN_NO_ZWNJ}", without_zwnj(kInstallmentDownPaymentText)}};
    // After a replacement the search resumes at the start of the inserted text, not behind it. The
    // loop therefore ends only as long as a description does not contain its own token.
    for (const auto& [token, text] : words)
      for (size_t at = sql.find(token); at != std::string::npos; at = sql.find(token, at))
        sql.replace(at, token.size(), text);
    conn().execute_batch(sql);
    // This runs after the batch, because it sums the entries the batch has just written. SUM over
    // no rows gives NULL, so COALESCE sets an account without entries to 0. It also resets what an
    // earlier fixture in the same test left in the balances.
    conn().execute(
        "UPDATE financial_accounts SET balance = COALESCE((SELECT SUM(e.amount) FROM account_ledger_entries e "
        "WHERE e.account_id = financial_accounts.id), 0)");
  }

  // Reads column 0 alone, which is why the queries glue their columns together with ||. No rows
  // give an empty string, so an expected "" means that nothing was found.
  std::string joined(const std::string& sql, const SqlParams& params = {}) {
    std::string out;
    for (const std::string& s : conn().query_rows(sql, params, [](const Row& r) { return r.text(0); }))
      out += (out.empty() ? "" : " ") + s;
    return out;
  }
  // "id:amount" of every payment of the document, whatever its status.
  std::string payments_of(int64_t document) {
    return joined("SELECT id || ':' || payment_amount FROM document_payments WHERE document_id = ?1 ORDER BY id",
                  {document});
  }
  // "payment:amount" of every invoice payment's ledger entry.
  std::string payment_entries() {
    // Ordered by payment and then by entry id, so a payment that was posted twice shows up twice,
    // as in "1:300 1:300", and fails the comparison.
    return joined(
        "SELECT source_id || ':' || amount FROM account_ledger_entries WHERE source_type = 'document_payment' "
        "ORDER BY source_id, id");
  }
  // "paid/remaining/status/type" of the invoice.
  std::string invoice_of(int64_t document) {
    return joined(
        "SELECT paid_amount || '/' || remaining_amount || '/' || payment_status || '/' || payment_type "
        "FROM documents WHERE id = ?1",
        {document});
  }
  // "paid/remaining/status" of the document's instalment sale; empty without one.
  std::string sale_of(int64_t document) {
    // In SQL, || with a NULL operand gives NULL for the whole text, so a NULL status is spelled
    // out to keep the two amounts readable.
    return joined(
        "SELECT paid_amount || '/' || remaining_amount || '/' || IFNULL(status, 'NULL') FROM installment_sales "
        "WHERE document_id = ?1",
        {document});
  }
  // "id:remaining:status" of every manual payment.
  std::string manual_payments() {
    // Takes the payments of every contact, so a row that should have been deleted, or an automatic
    // credit left behind, shows here too.
    return joined("SELECT id || ':' || remaining_amount || ':' || status FROM contact_manual_payments ORDER BY id");
  }
  // Returns the first integer of the first row, so it also serves to fetch a single id or
  // account_id, not just a COUNT.
  int64_t count(const std::string& sql, const SqlParams& params = {}) {
    return conn().query_row(sql, params, [](const Row& r) { return r.integer(0); });
  }
  // Every row the reconciliation and the deletions may touch, as text.
  std::string snapshot() {
    // ORDER BY 1 sorts by the text, so 10 may come before 2. That is enough for comparing two
    // snapshots, which need a stable order and not a numeric one. The updated_at columns are
    // included so that a fresh time stamp on unchanged amounts counts as a difference.
    std::string out;
    for (const char* sql :
         {"SELECT id || ':' || account_id || ':' || amount || ':' || source_type || ':' || IFNULL(source_id, '-') "
          "FROM account_ledger_entries",
          "SELECT id || ':' || balance FROM financial_accounts",
          "SELECT id || ':' || payment_amount || ':' || IFNULL(account_id, '-') FROM document_payments",
          "SELECT id || ':' || paid_amount || ':' || remaining_amount || ':' || payment_status || ':' || payment_type "
          "FROM documents",
          "SELECT id || ':' || paid_amount || ':' || remaining_amount || ':' || IFNULL(status, '-') || ':' || "
          "updated_at FROM installment_sales",
          "SELECT id || ':' || remaining_amount || ':' || status || ':' || updated_at || ':' || "
          "IFNULL(account_id, '-') FROM contact_manual_payments"})
      out += joined(std::string(sql) + " ORDER BY 1") + ";";
    return out;
  }
  // SQLite counts the rows inserted, updated or deleted since the connection was opened, and an
  // UPDATE that stores the old value counts as well. Equal values before and after a call
  // therefore mean that no row was written, which is stricter than equal snapshots.
  int64_t total_changes() { return sqlite3_total_changes64(conn().handle()); }

  // Id of the seeded cash box, read in SetUp because the tests do not assume its number.
  int64_t cash_ = 0;
};

// ---- Postings ----

TEST_F(PaymentsTest, AManualPaymentPostsOnceInFullOnItsAccountUnlessItIsACheque) {
  // The comparison yields 1 for the bank and 0 for the others, so one statement moves the default
  // and leaves a single default account.
  conn().execute("UPDATE financial_accounts SET is_default = (id = ?1)", {kBank});
  fixture(
      "INSERT INTO contact_manual_payments (id, contact_id, payment_type, amount, payment_date) VALUES "
      "(1, 1, 'pay_to_customer', 500, '2024-01-01'), (2, 1, 'receive_from_customer', 80, '2024-01-02'),"
      "(3, 1, 'pay_to_customer', 70, '2024-01-03');");
  // Without a named account the money goes to the default, here the bank. The second call names
  // the cash box and must not touch the bank.
  post_manual_payment_to_ledger(conn(), 1, kPayToCustomer, "cash", std::nullopt, "2024-01-01", 500, "d");
  post_manual_payment_to_ledger(conn(), 2, kReceiveFromCustomer, "کارت به کارت", cash_, "2024-01-02", 80, std::nullopt);
  // The account that was used is also stored on the payment's row: 5 came from the default, the
  // cash box from the argument. Payment 3 has not been posted yet and still has none.
  EXPECT_EQ(joined("SELECT id || ':' || IFNULL(account_id, '-') FROM contact_manual_payments ORDER BY id"),
            "1:5 2:" + std::to_string(cash_) + " 3:-");
  // The sign is stored in the amount as well as in the direction: paying 500 gives -500 and out,
  // receiving 80 gives 80 and in.
  EXPECT_EQ(joined("SELECT source_id || ':' || account_id || ':' || amount || ':' || direction || ':' || "
                   "IFNULL(description, '-') FROM account_ledger_entries WHERE source_type = 'manual_payment' "
                   "ORDER BY source_id"),
            "1:5:-500:out:d 2:" + std::to_string(cash_) + ":80:in:-");
  EXPECT_EQ(balance_of(kBank), -500);

  // A cheque in any spelling, or nothing to post, writes nothing at all.
  const int64_t before = total_changes();
  // The second spelling has blanks around it, so the method is trimmed before it is compared. The
  // change count also rules out an account being stored on payment 3.
  for (const char* method : {"cheque", " چک "})
    post_manual_payment_to_ledger(conn(), 3, kPayToCustomer, method, std::nullopt, "d", 70, std::nullopt);
  post_manual_payment_to_ledger(conn(), 3, kPayToCustomer, "cash", std::nullopt, "d", 0, std::nullopt);
  EXPECT_EQ(total_changes(), before);

  // A named account must be active: no fallback to the default.
  conn().execute("UPDATE financial_accounts SET is_active = 0 WHERE id = ?1", {cash_});
  // The bank is still active and is the default here, so a fallback would have succeeded. The
  // refusal shows that a named account is taken or refused, but not replaced.
  EXPECT_EQ(error_text_of([&] {
              post_manual_payment_to_ledger(conn(), 3, kPayToCustomer, "cash", cash_, "d", 70, std::nullopt);
            }),
            without_zwnj(kAccountNotFoundText));
}

TEST_F(PaymentsTest, DirectionsAndKindsOfDocuments) {
  // Three steps of the lookup: a blank document_type falls back to type, two empty values give
  // sale, and a filled document_type is trimmed and wins over type, so document 3 is a purchase
  // although its type says sale.
  fixture(
      "INSERT INTO documents (id, date, type, document_type) VALUES (1, 'd', 'return_sale', '  '),"
      "(2, 'd', '', ''), (3, 'd', 'sale', ' purchase ');");
  EXPECT_EQ(document_kind_of(conn(), 1), "return_sale");
  EXPECT_EQ(document_kind_of(conn(), 2), "sale");
  EXPECT_EQ(document_kind_of(conn(), 3), "purchase");
  EXPECT_EQ(error_text_of([&] { document_kind_of(conn(), 99); }), kInvoiceNotFoundText);
  struct Case {
    const char* kind;
    const char* direction;
  };
  // Blanks and line breaks around the kind are ignored, but its case is not: "Purchase" matches
  // neither outgoing kind and reads as money in, as an empty kind does.
  for (const Case& c : std::vector<Case>{{"purchase", "out"},
                                         {"return_sale", "out"},
                                         {" purchase\n", "out"},
                                         {"sale", "in"},
                                         {"return_purchase", "in"},
                                         {"Purchase", "in"},
                                         {"", "in"}})
    EXPECT_STREQ(document_payment_direction(c.kind), c.direction) << c.kind;
  // Unlike the document kinds, the type of a manual payment is compared exactly. One leading blank
  // turns money out into money in, so callers have to pass the stored value unchanged.
  EXPECT_STREQ(manual_payment_direction("pay_to_customer"), "out");
  EXPECT_STREQ(manual_payment_direction(" pay_to_customer"), "in");
}

TEST_F(PaymentsTest, AnInvoicePaymentsEntryIsCreatedOnceThenFollowsItsAmount) {
  // Payment 1 starts without an entry and payment 2 with a matching one, and neither names an
  // account. The first call therefore has to create an entry, while the last one finds nothing to
  // do.
  fixture(
      "INSERT INTO documents (id, date, document_type) VALUES (10, 'd', 'purchase'), (11, 'd', 'sale');"
      "INSERT INTO document_payments (id, document_id, payment_date, payment_amount, description) VALUES "
      "(1, 10, '2024-02-01', 300, 'خرید'), (2, 11, '2024-02-02', 300, NULL);"
      "INSERT INTO account_ledger_entries (account_id, entry_date, amount, direction, source_type, source_id) "
      "VALUES (5, 'd', 300, 'in', 'document_payment', 2);");
  // Creating the entry picks the default account, stores it on the payment and copies the
  // payment's date and description. Document 10 is a purchase, so the positive 300 is written as
  // -300.
  sync_document_payment_ledger(conn(), 1, 300);
  EXPECT_EQ(count("SELECT account_id FROM document_payments WHERE id = 1"), cash_);
  EXPECT_EQ(joined("SELECT account_id || ':' || amount || ':' || direction || ':' || entry_date || ':' || description "
                   "FROM account_ledger_entries WHERE source_id = 1"),
            std::to_string(cash_) + ":-300:out:2024-02-01:خرید");
  // The existing entry is changed in place and the balance moves by the difference: from -300 to
  // -200 is +100. A second entry would show as another "1:" and leave the balance at -500.
  sync_document_payment_ledger(conn(), 1, 200);
  EXPECT_EQ(payment_entries(), "1:-200 2:300");
  EXPECT_EQ(balance_of(cash_), -200);
  // An amount of zero means there is nothing left to book, so the entry is removed and its effect
  // on the balance is taken back, from -200 to 0.
  sync_document_payment_ledger(conn(), 1, 0);
  EXPECT_EQ(payment_entries(), "2:300");
  EXPECT_EQ(balance_of(cash_), 0);

  // The same amount writes nothing.
  const int64_t before = total_changes();
  sync_document_payment_ledger(conn(), 2, 300);
  EXPECT_EQ(total_changes(), before);
}

TEST_F(PaymentsTest, ChequesAndPaymentsMadeByAManualPaymentGetNoEntryOfTheirOwn) {
  // Payment 1 is a cheque that already has an entry, and payment 2 was made by manual payment 20
  // and has none. Together they show that neither kind is given a new entry and that an old one is
  // not adjusted.
  fixture(
      "INSERT INTO documents (id, date) VALUES (10, 'd');"
      "INSERT INTO contact_manual_payments (id, contact_id, payment_type, amount, payment_date) VALUES "
      "(20, 1, 'pay_to_customer', 900, 'd');"
      "INSERT INTO document_payments (id, document_id, payment_date, payment_amount, payment_method, "
      "manual_payment_id) VALUES (1, 10, 'd', 300, 'چک', NULL), (2, 10, 'd', 300, 'cash', 20);"
      "INSERT INTO account_ledger_entries (account_id, entry_date, amount, direction, source_type, source_id) "
      "VALUES (5, 'd', 300, 'in', 'document_payment', 1);");
  // A cheque's entry stays through any positive amount; zero removes it all the same.
  sync_document_payment_ledger(conn(), 1, 100);
  EXPECT_EQ(payment_entries(), "1:300");
  // The money of payment 2 belongs to the entry of its manual payment, so an entry here would
  // count it twice. The call stops before an account is chosen, which is why account_id stays
  // NULL.
  sync_document_payment_ledger(conn(), 2, 250);
  EXPECT_EQ(payment_entries(), "1:300");
  EXPECT_EQ(count("SELECT COUNT(*) FROM document_payments WHERE id = 2 AND account_id IS NULL"), 1);
  sync_document_payment_ledger(conn(), 1, 0);
  EXPECT_EQ(payment_entries(), "");
}

TEST_F(PaymentsTest, SynchronisingRefusals) {
  fixture(
      "INSERT INTO documents (id, date) VALUES (10, 'd');"
      "INSERT INTO document_payments (id, document_id, payment_date, payment_amount, payment_method, account_id) "
      "VALUES (1, 10, 'd', 300, NULL, NULL), (2, 10, 'd', 300, 'cash', 5);"
      "PRAGMA foreign_keys = OFF;"
      "INSERT INTO document_payments (id, document_id, payment_date, payment_amount) VALUES (3, 99, 'd', 300);"
      "PRAGMA foreign_keys = ON;");
  // Done after the fixture, while payment 2 already names the bank. The cash box stays active, so
  // the last case also shows that an account stored on a payment is not replaced by the default.
  conn().execute("UPDATE financial_accounts SET is_active = 0 WHERE id = ?1", {kBank});
  struct Case {
    int64_t payment;
    std::string text;
  };
  // Taken once and compared after each case, so a refusal that had written something before
  // failing would be caught, even if the next case failed correctly.
  const std::string before = snapshot();
  for (const Case& c : std::vector<Case>{{77, kPaymentNotFoundText},
                                         {1, kPaymentNotFoundText},  // a NULL method cannot be read
                                         {3, kInvoiceNotFoundText},
                                         {2, without_zwnj(kAccountNotFoundText)}}) {
    EXPECT_EQ(error_text_of([&] { sync_document_payment_ledger(conn(), c.payment, 100); }), c.text) << c.payment;
    EXPECT_EQ(snapshot(), before);
  }
}

// ---- Reconciliation ----

struct ReconcileCase {
  const char* name;
  // SQL with the description tokens in braces, filled in by fixture() when the case runs.
  const char* fixture;
  std::string payments;  // of document 10
  std::string entries;   // of every invoice payment
  std::string invoice;
  // Of document 10. The empty default means that the document has no instalment sale, and it is
  // checked like any other value.
  std::string sale = "";
  // Of every manual payment in the book. Empty means that none exists after the run.
  std::string manual = "";
};

// An instalment sale is settled against its own total, not the invoice's payable amount. With 300
// and 200 paid, the invoice is left with 1000 - 500 = 500 and the sale with 1200 - 500 = 700. A
// payment that was not changed gets no entry either: in the initial payment case, payment 1 is cut
// from 600 to 300 and booked, while payment 2 keeps its 700 and stays without one.
TEST_F(PaymentsTest, ReconciliationFitsThePaymentsIntoThePayableAmountInOneRun) {
  // In the down payment case, removing 200 of 1300 leaves 1100 against 1000. The expected 570 and
  // 430 are not plain shares, which would be 545 and 455. They fit cuts that start at the newest
  // and use the excess still open: 500 * 100 / 1100 = 45, then 600 * 55 / 1100 = 30, and the last
  // 25 from the newest again. The cheque case fits too: 115 from 500, 114 from 800, then 71 from
  // the 500, giving 314 and 686.
  const std::vector<ReconcileCase> cases = {
      {"a proforma invoice is left alone",
       "INSERT INTO documents (id, date, invoice_kind, payable_amount, paid_amount, remaining_amount, "
       "payment_status, payment_type) VALUES (10, 'd', ' proforma ', 500, 7, 7, 'x', 'y');"
       "INSERT INTO document_payments (id, document_id, payment_date, payment_amount, description) "
       "VALUES (1, 10, 'd', 700, '{FULL}');",
       "1:700", "", "7/7/x/y"},
      {"the only payment, the full payment at issue, follows a raised payable amount with its entry",
       "INSERT INTO documents (id, date, payable_amount) VALUES (10, 'd', 1200);"
       "INSERT INTO document_payments (id, document_id, payment_date, payment_amount, description) "
       "VALUES (1, 10, 'd', 1000, '{FULL}');"
       "INSERT INTO account_ledger_entries (account_id, entry_date, amount, direction, source_type, source_id) "
       "VALUES (5, 'd', 1000, 'in', 'document_payment', 1);",
       "1:1200", "1:1200", "1200/0/paid/cash"},
      {"with a second payment the full payment at issue stays",
       "INSERT INTO documents (id, date, payable_amount) VALUES (10, 'd', 1200);"
       "INSERT INTO document_payments (id, document_id, payment_date, payment_amount, description) "
       "VALUES (1, 10, 'd', 1000, '{FULL}'), (2, 10, 'd', 100, NULL);",
       "1:1000 2:100", "", "1100/100/partial/credit"},
      {"the initial payment at issue takes the excess first",
       "INSERT INTO documents (id, date, payable_amount) VALUES (10, 'd', 1000);"
       "INSERT INTO document_payments (id, document_id, payment_date, payment_amount, description) "
       "VALUES (1, 10, 'd', 600, '{INITIAL}'), (2, 10, 'd', 700, 'later');",
       "1:300 2:700", "1:300", "1000/0/paid/cash"},
      {"the down payment goes, the rest in proportion, and what rounding leaves from the newest",
       "INSERT INTO documents (id, date, payable_amount) VALUES (10, 'd', 1000);"
       "INSERT INTO document_payments (id, document_id, payment_date, payment_amount, description) "
       "VALUES (1, 10, 'd', 200, '{DOWN}'), (2, 10, 'd', 600, NULL), (3, 10, 'd', 500, NULL);",
       "2:570 3:430", "2:570 3:430", "1000/0/paid/cash"},
      {"the down payment is known without its zero-width non-joiner too",
       "INSERT INTO documents (id, date, payable_amount) VALUES (10, 'd', 100);"
       "INSERT INTO document_payments (id, document_id, payment_date, payment_amount, description) "
       "VALUES (1, 10, 'd', 500, NULL), (2, 10, 'd', 50, '{DOWN_NO_ZWNJ}'), (3, 10, 'd', 50, '{DOWN} ');",
       "1:100", "1:100", "100/0/paid/cash"},
      {"payable 0: every payment goes",
       "INSERT INTO documents (id, date, payable_amount) VALUES (10, 'd', 0);"
       "INSERT INTO document_payments (id, document_id, payment_date, payment_amount, description) "
       "VALUES (1, 10, 'd', 300, '{INITIAL}'), (2, 10, 'd', 200, NULL);"
       "INSERT INTO account_ledger_entries (account_id, entry_date, amount, direction, source_type, source_id) "
       "VALUES (5, 'd', 300, 'in', 'document_payment', 1), (5, 'd', 200, 'in', 'document_payment', 2);",
       "", "", "0/0/paid/cash"},
      {"no completed payment: a pending one is neither counted nor touched",
       "INSERT INTO documents (id, date, payable_amount) VALUES (10, 'd', 500);"
       "INSERT INTO document_payments (id, document_id, payment_date, payment_amount, status) "
       "VALUES (1, 10, 'd', 900, 'pending');",
       "1:900", "", "0/500/unpaid/credit"},
      {"a negative completed total reads unpaid",
       "INSERT INTO documents (id, date, payable_amount) VALUES (10, 'd', 500);"
       "INSERT INTO document_payments (id, document_id, payment_date, payment_amount) VALUES (1, 10, 'd', -100);",
       "1:-100", "", "0/500/unpaid/credit"},
      {"completed, pending and cheque payments: the cheque is cut without an entry",
       "INSERT INTO documents (id, date, payable_amount) VALUES (10, 'd', 1000);"
       "INSERT INTO document_payments (id, document_id, payment_date, payment_amount, payment_method, status) "
       "VALUES (1, 10, 'd', 800, 'cash', 'completed'), (2, 10, 'd', 500, 'چک', 'completed'),"
       "(3, 10, 'd', 400, 'cash', 'pending');"
       "INSERT INTO account_ledger_entries (account_id, entry_date, amount, direction, source_type, source_id) "
       "VALUES (5, 'd', 800, 'in', 'document_payment', 1);",
       "1:686 2:314 3:400", "1:686", "1000/0/paid/cash"},
      {"a purchase invoice's entry is money out",
       "INSERT INTO documents (id, date, document_type, payable_amount) VALUES (10, 'd', 'purchase', 300);"
       "INSERT INTO document_payments (id, document_id, payment_date, payment_amount) VALUES (1, 10, 'd', 500);"
       "INSERT INTO account_ledger_entries (account_id, entry_date, amount, direction, source_type, source_id) "
       "VALUES (5, 'd', -500, 'out', 'document_payment', 1);",
       "1:300", "1:-300", "300/0/paid/cash"},
      {"an instalment sale with a down payment and an instalment paid",
       "INSERT INTO documents (id, date, payable_amount) VALUES (10, 'd', 1000);"
       "INSERT INTO installment_sales (document_id, total_with_profit, number_of_installments, start_date, "
       "remaining_installments, status) VALUES (10, 1200, 3, 'd', 3, 'overdue');"
       "INSERT INTO document_payments (id, document_id, payment_date, payment_amount, description) "
       "VALUES (1, 10, 'd', 300, '{DOWN}'), (2, 10, 'd', 200, NULL);",
       "1:300 2:200", "", "500/500/partial/credit", "500/700/overdue"},
      {"an instalment sale paid in full is completed",
       "INSERT INTO documents (id, date, payable_amount) VALUES (10, 'd', 1200);"
       "INSERT INTO installment_sales (document_id, total_with_profit, number_of_installments, start_date, "
       "remaining_installments) VALUES (10, 1200, 3, 'd', 3);"
       "INSERT INTO document_payments (id, document_id, payment_date, payment_amount, description) "
       "VALUES (1, 10, 'd', 300, '{DOWN}'), (2, 10, 'd', 900, NULL);",
       "1:300 2:900", "", "1200/0/paid/cash", "1200/0/completed"},
      {"a completed instalment sale whose payments shrank stays completed; an unreadable status gives active",
       "INSERT INTO documents (id, date, payable_amount) VALUES (10, 'd', 1200), (11, 'd', 1200);"
       "INSERT INTO installment_sales (document_id, total_with_profit, number_of_installments, start_date, "
       "remaining_installments, status) VALUES (10, 1200, 3, 'd', 3, 'completed'), (11, 1200, 3, 'd', 3, NULL);"
       "INSERT INTO document_payments (id, document_id, payment_date, payment_amount) VALUES (1, 10, 'd', 800),"
       "(2, 11, 'd', 800);",
       "1:800", "", "800/400/partial/credit", "800/400/completed"},
      {"a payment made by a manual payment is cut without an entry; the cut goes back to that payment",
       "INSERT INTO documents (id, date, document_type, payable_amount) VALUES (10, 'd', 'purchase', 400);"
       "INSERT INTO contact_manual_payments (id, contact_id, payment_type, amount, remaining_amount, payment_date, "
       "status, updated_at) VALUES (20, 1, 'pay_to_customer', 1000, 0, 'd', 'settled', 'then');"
       "INSERT INTO document_payments (id, document_id, payment_date, payment_amount, manual_payment_id) "
       "VALUES (1, 10, 'd', 600, 20);"
       "INSERT INTO account_ledger_entries (account_id, entry_date, amount, direction, source_type, source_id) "
       "VALUES (5, 'd', -1000, 'out', 'manual_payment', 20);",
       "1:400", "", "400/0/paid/cash", "", "20:200:active"},
      {"a payment made by a manual payment removed whole gives it all back and keeps the money's entry",
       "INSERT INTO documents (id, date, document_type, payable_amount) VALUES (10, 'd', 'purchase', 0);"
       "INSERT INTO contact_manual_payments (id, contact_id, payment_type, amount, remaining_amount, payment_date, "
       "status) VALUES (20, 1, 'pay_to_customer', 600, 0, 'd', 'settled');"
       "INSERT INTO document_payments (id, document_id, payment_date, payment_amount, manual_payment_id) "
       "VALUES (1, 10, 'd', 600, 20);"
       "INSERT INTO account_ledger_entries (account_id, entry_date, amount, direction, source_type, source_id) "
       "VALUES (5, 'd', -600, 'out', 'manual_payment', 20);",
       "", "", "0/0/paid/cash", "", "20:600:active"},
  };
  for (const ReconcileCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one book, so the old rows go first. Payments and sales are deleted before
    // the documents they point to, because foreign keys are enforced. Contacts and accounts stay,
    // and fixture() then sets the balances anew.
    conn().execute_batch(
        "DELETE FROM account_ledger_entries; DELETE FROM document_payments; DELETE FROM installment_sales;"
        "DELETE FROM contact_manual_payments; DELETE FROM documents;");
    fixture(c.fixture);
    reconcile_document_payments(conn(), 10);
    EXPECT_EQ(payments_of(10), c.payments);
    // Payments are compared with their entries because the two can differ rightly: a cheque, a
    // payment made by a manual payment, or one left unchanged without an entry appears in the
    // first list but not in the second.
    EXPECT_EQ(payment_entries(), c.entries);
    EXPECT_EQ(invoice_of(10), c.invoice);
    EXPECT_EQ(sale_of(10), c.sale);
    EXPECT_EQ(manual_payments(), c.manual);
    EXPECT_TRUE(ledger_balanced(conn()));
    // One case brings a second document, whose sale has a NULL status. It needs a run of its own,
    // since reconciling document 10 does not reach it.
    if (count("SELECT COUNT(*) FROM documents WHERE id = 11") == 1) {
      reconcile_document_payments(conn(), 11);
      EXPECT_EQ(sale_of(11), "800/400/active");
    }
    // A second run writes nothing at all.
    const int64_t before = total_changes();
    // The result has to be a resting point: payments that already fit the payable amount must not
    // be cut again, and no time stamp may be renewed, or repeated runs would slowly change the
    // book.
    reconcile_document_payments(conn(), 10);
    EXPECT_EQ(total_changes(), before);
  }
}

TEST_F(PaymentsTest, AnInvoiceThatCannotBeReadIsNotFound) {
  fixture("INSERT INTO documents (id, date, payable_amount) VALUES (10, 'd', NULL);");
  // A document with a NULL payable amount and one that does not exist give the same error, so a
  // caller cannot tell them apart by the text.
  for (const int64_t document : {10, 99})
    EXPECT_EQ(error_text_of([&] { reconcile_document_payments(conn(), document); }), kInvoiceNotFoundText);
}

// The down-payment fixture again, with no active account left for the entries that trimming creates:
// the down payment is removed and its entry reversed before the first trimmed payment fails.
constexpr const char* kFailingHalfway =
    "INSERT INTO documents (id, date, payable_amount) VALUES (10, 'd', 1000);"
    "INSERT INTO document_payments (id, document_id, payment_date, payment_amount, description) "
    "VALUES (1, 10, 'd', 200, '{DOWN}'), (2, 10, 'd', 600, NULL), (3, 10, 'd', 500, NULL);"
    "INSERT INTO account_ledger_entries (account_id, entry_date, amount, direction, source_type, source_id) "
    "VALUES (5, 'd', 200, 'in', 'document_payment', 1);"
    "UPDATE financial_accounts SET is_active = 0;";

TEST_F(PaymentsTest, ADocumentIsReconciledAsOneUnitOnItsOwnAndInsideATransaction) {
  fixture(kFailingHalfway);
  const std::string before = snapshot();
  // By the time this fails, payment 1 and its entry of 200 are already gone, and 100 is still to
  // be cut from the other two. The equal snapshot shows that those first steps are undone as well.
  EXPECT_EQ(error_text_of([&] { reconcile_document_payments(conn(), 10); }), without_zwnj(kNoActiveAccountText));
  EXPECT_EQ(snapshot(), before);
  // Autocommit is back on, so the failed run left no transaction open. One left behind would
  // swallow later writes and make the next BEGIN fail.
  EXPECT_EQ(sqlite3_get_autocommit(conn().handle()), 1);

  // Inside the caller's transaction only the document's own work is undone; the caller decides.
  {
    // The document's work has to be undone on its own here, because rolling back the whole
    // transaction would also take the contact inserted below. No commit follows, so the block ends
    // with the transaction uncommitted.
    Transaction tx(conn());
    conn().execute("INSERT INTO contacts (id, name) VALUES (3, 'رضا')");
    EXPECT_EQ(error_text_of([&] { reconcile_document_payments(conn(), 10); }), without_zwnj(kNoActiveAccountText));
    // The contact was inserted before the failure and is still there, while the three payments are
    // back at their old amounts: the undo reaches back to the start of the document's work and no
    // further.
    EXPECT_EQ(count("SELECT COUNT(*) FROM contacts WHERE id = 3"), 1);
    EXPECT_EQ(payments_of(10), "1:200 2:600 3:500");
    // Autocommit is still off, so the caller's transaction survived the error and can still be
    // committed or rolled back.
    EXPECT_EQ(sqlite3_get_autocommit(conn().handle()), 0);
  }
  EXPECT_EQ(snapshot(), before);
}

TEST_F(PaymentsTest, AContactsInstalmentInvoicesAreReconciledAndReconcilingAgainMovesNoBalance) {
  // Documents 10 and 11 belong to contact 1 and have a sale. Document 12 lacks the sale and 13
  // belongs to contact 2, and both are overpaid, so touching them by mistake would visibly cut
  // their payments.
  fixture(
      "INSERT INTO documents (id, contact_id, date, payable_amount) VALUES (10, 1, 'd', 1000), (11, 1, 'd', 500),"
      "(12, 1, 'd', 100), (13, 2, 'd', 100);"
      "INSERT INTO installment_sales (document_id, total_with_profit, number_of_installments, start_date, "
      "remaining_installments) VALUES (10, 1000, 2, 'd', 2), (11, 600, 2, 'd', 2), (13, 100, 1, 'd', 1);"
      "INSERT INTO document_payments (id, document_id, payment_date, payment_amount, description) VALUES "
      "(1, 10, 'd', 200, '{DOWN}'), (2, 10, 'd', 600, NULL), (3, 10, 'd', 500, NULL), (4, 11, 'd', 100, '{DOWN}'),"
      "(5, 12, 'd', 900, NULL), (6, 13, 'd', 900, NULL);"
      "INSERT INTO account_ledger_entries (account_id, entry_date, amount, direction, source_type, source_id) "
      "VALUES (5, 'd', 600, 'in', 'document_payment', 2), (5, 'd', 500, 'in', 'document_payment', 3);");
  reconcile_contact_installment_documents(conn(), 1);
  EXPECT_EQ(payments_of(10), "2:570 3:430");
  // The bank starts at 600 + 500 = 1100 and ends at 570 + 430 = 1000, so the existing entries were
  // changed along with the payments. The removed down payment had no entry and moves nothing.
  EXPECT_EQ(balance_of(kBank), 1000);
  EXPECT_EQ(invoice_of(11), "100/400/partial/credit");
  // The same 100 is set against two totals: 500 - 100 = 400 remains on the invoice, 600 - 100 =
  // 500 on the sale.
  EXPECT_EQ(sale_of(11), "100/500/active");
  EXPECT_EQ(payments_of(12), "5:900");  // no instalment sale
  EXPECT_EQ(payments_of(13), "6:900");  // another contact's
  EXPECT_TRUE(ledger_balanced(conn()));

  const int64_t before = total_changes();
  // Repeated because a drift would add up: if a run booked the cuts again, the balance would move
  // a little further from 1000 each time.
  for (int run = 0; run < 3; ++run) reconcile_contact_installment_documents(conn(), 1);
  EXPECT_EQ(total_changes(), before);
  EXPECT_EQ(balance_of(kBank), 1000);
  reconcile_contact_installment_documents(conn(), 99);  // a contact without instalment sales
}

TEST_F(PaymentsTest, AContactsReconciliationStopsAtTheFirstFailureAndKeepsTheOthers) {
  // The UPDATE without a condition is meant for document 10, the only one at that point. The sales
  // are then inserted as 12, 10, 5, while the expected results show the work going 5, 10, 12, so
  // it does not follow the order of insertion.
  fixture(std::string(kFailingHalfway) +
          "UPDATE documents SET contact_id = 1;"
          "INSERT INTO documents (id, contact_id, date, payable_amount) VALUES (5, 1, 'd', 500), (12, 1, 'd', 500);"
          "INSERT INTO installment_sales (document_id, total_with_profit, number_of_installments, start_date, "
          "remaining_installments) VALUES (12, 500, 1, 'd', 1), (10, 1000, 1, 'd', 1), (5, 500, 1, 'd', 1);");
  const std::string before = payments_of(10) + " " + invoice_of(10) + " " + payment_entries();
  // The error reaches the caller, but the contact's documents do not share one unit: the failing
  // document is undone alone. A caller that wants all or nothing has to open a transaction around
  // the call.
  EXPECT_EQ(error_text_of([&] { reconcile_contact_installment_documents(conn(), 1); }),
            without_zwnj(kNoActiveAccountText));
  EXPECT_EQ(payments_of(10) + " " + invoice_of(10) + " " + payment_entries(), before);
  // Document 5 has no payments, so nothing has to be booked and the lack of an active account does
  // not stop it.
  EXPECT_EQ(invoice_of(5), "0/500/unpaid/credit");  // before the failure: stays reconciled
  // These are the column defaults the row was inserted with. A reconciled document without
  // payments would read 0/500/unpaid/credit, as document 5 does.
  EXPECT_EQ(invoice_of(12), "0/0/paid/cash");       // after it: not reached
}

TEST_F(PaymentsTest, ReleasingAnAllocationReopensOrCancelsItsManualPayment) {
  // Payments 20 and 21 are both used up and differ only in how much is released. Payment 22 is
  // already cancelled and 23 has an amount of 0, which are the two states a release must leave
  // alone.
  fixture(
      "INSERT INTO contact_manual_payments (id, contact_id, payment_type, amount, remaining_amount, payment_date, "
      "status, updated_at) VALUES (20, 1, 'pay_to_customer', 1000, 0, 'd', 'settled', 'then'),"
      "(21, 1, 'pay_to_customer', 1000, 0, 'd', 'settled', 'then'), (22, 1, 'pay_to_customer', 50, 0, 'd', "
      "'cancelled', 'then'), (23, 1, 'pay_to_customer', 0, 0, 'd', 'settled', 'then');"
      "INSERT INTO account_ledger_entries (account_id, entry_date, amount, direction, source_type, source_id) "
      "VALUES (5, 'd', -1000, 'out', 'manual_payment', 20), (5, 'd', -1000, 'out', 'manual_payment', 21);");
  release_manual_payment_allocation(conn(), 20, 300);
  // Releasing the whole 1000 leaves the payment with no use, so it is cancelled with a remainder
  // of 0 and its entry is removed. This differs from reconciliation, where a payment cut away
  // whole hands its money back, stays active and keeps its entry.
  release_manual_payment_allocation(conn(), 21, 1000);
  EXPECT_EQ(manual_payments(), "20:300:active 21:0:cancelled 22:0:cancelled 23:0:settled");
  // The two old stamps belong to 22 and 23, so 20 and 21 were both given a new time.
  EXPECT_EQ(count("SELECT COUNT(*) FROM contact_manual_payments WHERE updated_at = 'then'"), 2);
  EXPECT_EQ(joined("SELECT source_id || '' FROM account_ledger_entries"), "20");
  // Both entries together made -2000. The cancelled payment's 1000 is back in the account, while
  // the part released from payment 20 stays booked, since that money has still been paid out.
  EXPECT_EQ(balance_of(kBank), -1000);

  const std::string before = snapshot();
  // A cancelled payment, one with an amount of 0 and an unknown id are passed over without an
  // error, so callers need not check for them first.
  for (const int64_t id : {22, 23, 99}) release_manual_payment_allocation(conn(), id, 50);
  EXPECT_EQ(snapshot(), before);
}

// ---- The full delete of an invoice payment and of a manual payment from an account's ledger ----

// A manual payment of 1,000 that paid three instalments on two purchase invoices (an older book
// gave one of them an entry of its own), left an automatic credit, and a cash payment on a sale.
constexpr const char* kPaidInvoices =
    "INSERT INTO documents (id, contact_id, date, document_type, payable_amount, paid_amount, remaining_amount, "
    "payment_status, payment_type) VALUES (10, 1, 'd', 'sale', 1000, 700, 300, 'partial', 'credit'),"
    "(11, 1, 'd', 'purchase', 500, 500, 0, 'paid', 'cash'), (12, 1, 'd', 'purchase', 300, 300, 0, 'paid', 'cash');"
    "INSERT INTO contact_manual_payments (id, contact_id, payment_type, amount, remaining_amount, payment_date, "
    "status, is_auto_credit, batch_source_id) VALUES (20, 1, 'pay_to_customer', 1000, 0, 'd', 'settled', 0, NULL),"
    "(21, 1, 'receive_from_customer', 200, 200, 'd', 'active', 1, 20);"
    "INSERT INTO document_payments (id, document_id, payment_date, payment_amount, manual_payment_id) VALUES "
    "(1, 10, 'd', 400, NULL), (2, 10, 'd', 300, NULL), (3, 11, 'd', 200, 20), (4, 12, 'd', 300, 20),"
    "(5, 11, 'd', 300, 20);"
    "INSERT INTO account_ledger_entries (account_id, entry_date, amount, direction, source_type, source_id) VALUES "
    "(5, 'd', 5000, 'in', 'opening', NULL), (5, 'd', 400, 'in', 'document_payment', 1),"
    "(5, 'd', 300, 'in', 'document_payment', 2), (5, 'd', -1000, 'out', 'manual_payment', 20),"
    "(5, 'd', -300, 'out', 'document_payment', 4);";

TEST_F(PaymentsTest, FullDeleteOfAnInvoicePaymentGivesTheInvoiceItsRemainderBack) {
  fixture(kPaidInvoices);
  // The entry is looked up by its source, since the fixture leaves entry ids to the database. With
  // true, the payment behind the entry is deleted too, and its invoice is worked out again.
  delete_account_ledger_entry(app_,
                              count("SELECT id FROM account_ledger_entries WHERE source_id = 1 AND "
                                    "source_type = 'document_payment'"),
                              true);
  EXPECT_EQ(payments_of(10), "2:300");
  EXPECT_EQ(invoice_of(10), "300/700/partial/credit");
  // The fixture starts at 5000 + 400 + 300 - 1000 - 300 = 4400, and removing the entry of 400
  // leaves 4000.
  EXPECT_EQ(balance_of(kBank), 5000 + 300 - 1000 - 300);
  // Payment 1 was not made by a manual payment, so there is nothing to release and both rows stay
  // as they were.
  EXPECT_EQ(manual_payments(), "20:0:settled 21:200:active");
  EXPECT_TRUE(ledger_balanced(conn()));
}

TEST_F(PaymentsTest, FullDeleteOfAPaymentMadeByAManualPaymentReleasesItsAmountThere) {
  fixture(kPaidInvoices);
  // Payment 4 has both an entry of its own and a manual payment behind it. Deleting it through its
  // own entry must remove that entry and hand its 300 back to payment 20, whose entry of -1000
  // stays.
  delete_account_ledger_entry(app_,
                              count("SELECT id FROM account_ledger_entries WHERE source_id = 4 AND "
                                    "source_type = 'document_payment'"),
                              true);
  EXPECT_EQ(payments_of(12), "");
  EXPECT_EQ(invoice_of(12), "0/300/unpaid/credit");
  // Just 300 of the 1000 is free again, so payment 20 becomes active and is not cancelled. The
  // automatic credit 21 is not affected.
  EXPECT_EQ(manual_payments(), "20:300:active 21:200:active");
  // From 4400 the balance rises by 300, the entry of payment 4. Releasing the 300 on the manual
  // payment adds nothing more, because its money is still booked as paid out.
  EXPECT_EQ(balance_of(kBank), 5000 + 700 - 1000);
  EXPECT_TRUE(ledger_balanced(conn()));
}

TEST_F(PaymentsTest, FullDeleteOfAManualPaymentThatPaidTwoInvoices) {
  fixture(kPaidInvoices);
  // Here the delete starts from the manual payment, so it has to find the three payments it made,
  // on documents 11 and 12, and bring both invoices up to date.
  delete_account_ledger_entry(app_, count("SELECT id FROM account_ledger_entries WHERE source_type = 'manual_payment'"),
                              true);
  EXPECT_EQ(count("SELECT COUNT(*) FROM document_payments WHERE manual_payment_id IS NOT NULL"), 0);
  // Two of the three payments, 200 and 300, were on this invoice, so it falls from fully paid to
  // nothing paid.
  EXPECT_EQ(invoice_of(11), "0/500/unpaid/credit");
  EXPECT_EQ(invoice_of(12), "0/300/unpaid/credit");
  EXPECT_EQ(invoice_of(10), "700/300/partial/credit");  // untouched
  // The extra entry of payment 4 is gone along with its payment. Had it stayed, the account would
  // be short by 300 for a payment that no longer exists.
  EXPECT_EQ(payment_entries(), "1:400 2:300");
  // Both outgoing entries are taken back, 1000 and 300, so 4400 becomes 5700.
  EXPECT_EQ(balance_of(kBank), 5000 + 700);
  // The automatic credit it left goes with it: that money is back in the account too.
  EXPECT_EQ(manual_payments(), "");
  EXPECT_TRUE(ledger_balanced(conn()));
}

}  // namespace
}  // namespace varqesh
