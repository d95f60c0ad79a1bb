// A contact's statement and ledger summary over one fixture book that has rows of every source: the
// lines' titles, flows, status texts, allocations and order; the summary's figures; and the net
// balance after a payment to the contact has paid an invoice in full, in part and beyond it.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "areas/contact_ledger/contact_ledger.h"
#include "dispatch/dispatcher.h"
#include "support/ledger_invariant.h"

namespace varqesh {
namespace {

using testing::error_text_of;
using testing::without_zwnj;

// Contact 1 has a row of every source (and rows that are not lines of its statement); contact 2 has
// rows that must not reach contact 1's statement.
constexpr const char* kStatementBook = R"SQL(
INSERT INTO contacts (id, name) VALUES (1, 'تأمین‌کننده'), (2, 'دیگری');

INSERT INTO documents (id, contact_id, date, invoice_number, type, document_type, invoice_kind, payable_amount,
                       paid_amount, remaining_amount, payment_status, payment_type) VALUES
  (10, 1, '2024-03-01', 'S-1', 'sale', 'sale', 'invoice', 1000, 300, 700, 'partial', 'credit'),
  (11, 1, '2024-03-01', '12', 'purchase', ' ', '', 400, 400, 0, 'paid', 'cash'),
  (57, 1, '2024-02-15', NULL, 'sale', 'sale', 'invoice', 250, 0, 250, 'unpaid', 'credit'),
  (13, 1, '2024-03-02', 'PF-1', 'sale', 'sale', 'proforma', 999, 0, 999, 'unpaid', 'credit'),
  (14, 1, '2024-03-03', 'X-14', 'sale', 'service', 'invoice', 40, 40, 0, 'paid', 'cash'),
  (15, 1, '2024-02-20', 'R-1', 'sale', 'return_sale', NULL, 90, 0, 90, 'unpaid', 'credit'),
  (16, 2, '2024-03-01', 'S-2', 'sale', 'sale', 'invoice', 5000, 0, 5000, 'unpaid', 'credit');

INSERT INTO contact_manual_payments (id, contact_id, payment_type, amount, remaining_amount, payment_date,
                                     payment_method, description, status, is_auto_credit) VALUES
  (30, 1, 'pay_to_customer', 800, 500, '2024-03-04', 'cash', NULL, 'active', 0),
  (31, 1, 'pay_to_customer', 350, 0, '2024-03-06', 'cash', NULL, 'settled', 0),
  (33, 1, 'receive_from_customer', 100, 100, '2024-01-05', 'cash', NULL, 'cancelled', 0),
  (34, 1, 'receive_from_customer', 60, 0, '2024-01-06', 'card', 'رسید', 'settled', 0),
  (35, 2, 'receive_from_customer', 70, 70, '2024-01-06', 'cash', NULL, 'active', 0);
INSERT INTO contact_manual_payments (id, contact_id, payment_type, amount, remaining_amount, payment_date,
                                     payment_method, status, is_auto_credit, batch_source_id) VALUES
  (32, 1, 'receive_from_customer', 150, 150, '2024-03-06', 'cash', 'active', 1, 31);

INSERT INTO document_payments (id, document_id, payment_date, payment_amount, payment_method, description, status,
                               manual_payment_id) VALUES
  (20, 10, '2024-03-01', 300, 'cash', NULL, 'completed', NULL),
  (21, 11, '2024-03-05', 10, 'card', '', 'completed', NULL),
  (22, 13, '2024-03-02', 999, 'cash', NULL, 'completed', NULL),
  (23, 14, '2024-03-03', 40, 'cash', NULL, 'completed', NULL),
  (24, 11, '2024-03-04', 300, 'cash', 'پرداخت دستی — فاکتور 12', 'completed', 30),
  (25, 11, '2024-03-06', 200, 'cash', 'پرداخت دستی — فاکتور 12', 'completed', 31),
  (26, 10, '2024-03-07', 5, NULL, NULL, 'completed', NULL);

INSERT INTO installment_sales (id, document_id, total_with_profit, paid_amount, remaining_amount,
                               number_of_installments, start_date, remaining_installments, status) VALUES
  (1, 57, 250, 0, 250, 2, '2024-03-01', 2, 'active');
INSERT INTO installments (id, installment_sale_id, document_id, installment_number, due_date, amount,
                          remaining_amount, status) VALUES
  (40, 1, 57, 1, '2024-03-01 10:00', 125, 125, 'unpaid'),
  (41, 1, 57, 2, '2024-05-01', 125, 0, 'paid'),
  (42, 1, 57, 3000000000, '2024-05-02', 1, 1, 'unpaid');

INSERT INTO manual_debts (id, contact_id, contact_name, debt_type, amount, remaining_amount, issue_date, due_date,
                          description, status) VALUES
  (50, 1, 'x', 'payable', 1000000, 400000, '2024-01-10', '  ', '  وام  ', 'active'),
  (51, 1, 'x', 'receivable', 300, 300, '2024-01-11', '2024-05-01', NULL, 'active'),
  (52, 1, 'x', 'payable', 500, 0, '2024-01-12', NULL, NULL, 'paid'),
  (53, 2, 'y', 'payable', 500, 500, '2024-01-12', NULL, NULL, 'active');

INSERT INTO cheques_received (id, cheque_number, bank_name, amount, issue_date, due_date, contact_id, contact_name,
                              document_id, document_number, status, description) VALUES
  (60, 'C-1', 'ملت', 700, '2024-01-01', '2024-06-01', 1, 'x', NULL, NULL, 'pending', NULL);
INSERT INTO cheques_issued (id, cheque_number, bank_name, amount, issue_date, due_date, contact_id, payee_name,
                            document_id, document_number, status, description) VALUES
  (70, 'I-1', 'صادرات', 120, '2024-01-01', '2024-06-02', 1, 'x', NULL, NULL, ' cashed ', NULL),
  (71, 'I-2', 'صادرات', 80, '2024-01-01', '2024-06-03', 1, 'x', 11, '12', 'issued', 'چک فاکتور'),
  (72, 'I-3', 'صادرات', 30, '2024-01-01', '2024-06-04', 1, 'x', NULL, NULL, 'returned', NULL);
)SQL";

// A line as "key|date|title|amount|flow|status", the title and status without U+200C.
std::string line_of(const ContactTransaction& t) {
  return t.row_key + "|" + t.transaction_date + "|" + without_zwnj(t.title) + "|" + std::to_string(t.amount.value()) +
         "|" + t.flow + "|" + without_zwnj(t.status.value_or("-"));
}

const ContactTransaction& find_line(const std::vector<ContactTransaction>& rows, const std::string& key) {
  for (const ContactTransaction& t : rows)
    if (t.row_key == key) return t;
  throw std::runtime_error("no line " + key);
}

class ContactLedgerTest : public testing::LedgerBookTest {
 protected:
  std::vector<ContactTransaction> statement(int64_t contact_id) {
    return build_contact_transactions(conn(), contact_id);
  }
};

TEST_F(ContactLedgerTest, EverySourceGivesItsLinesNewestFirstInSourceOrder) {
  conn().execute_batch(kStatementBook);
  ::testing::internal::CaptureStderr();
  const std::vector<ContactTransaction> rows = statement(1);
  const std::string diagnostics = ::testing::internal::GetCapturedStderr();

  std::vector<std::string> lines;
  for (const ContactTransaction& t : rows) lines.push_back(line_of(t));
  const std::vector<std::string> expected = {
      "cheque-issued-72|2024-06-04|چک پرداختی شماره I-3|30|neutral|returned",
      "cheque-issued-71|2024-06-03|چک فاکتور|80|neutral|issued",
      "cheque-issued-70|2024-06-02|چک پرداختی شماره I-1|120|debit| cashed ",
      "cheque-recv-60|2024-06-01|چک دریافتی شماره C-1|700|neutral|pending",
      // One date: the instalment before the debt, as the sources go.
      "inst-41|2024-05-01|قسط 2 — فاکتور 57|125|neutral|paid (مانده: 0)",
      "mdebt-51|2024-05-01|سند طلب (قرض دادهشده)|300|debit|active (مانده: 300)",
      // A payment to the contact with nothing open is a line too, its invoice payment and the credit
      // it left inside it; the credit's own line counts nowhere.
      "manual-32|2024-03-06|اعتبار مازاد پرداختی (طلب از طرفحساب)|150|neutral|active (مانده: 150)",
      "manual-31|2024-03-06|پرداخت به مشتری|350|debit|settled (مانده: 0)",
      "pay-21|2024-03-05||10|debit|completed",
      "manual-30|2024-03-04|پرداخت به مشتری|800|debit|active (مانده: 500)",
      "pay-23|2024-03-03|دریافت فاکتور فروش X-14|40|credit|completed",
      // A date with a time sorts before the same date alone, whatever the source.
      "inst-40|2024-03-01 10:00|قسط 1 — فاکتور 57|125|neutral|unpaid (مانده: 125)",
      "doc-11|2024-03-01|فاکتور خرید 12|400|credit|paid",
      "doc-10|2024-03-01|فاکتور فروش S-1|1000|debit|partial",
      "pay-20|2024-03-01|دریافت فاکتور فروش S-1|300|credit|completed",
      "doc-15|2024-02-20|برگشت از فروش R-1|90|credit|unpaid",
      "doc-57|2024-02-15|فاکتور فروش 57|250|debit|unpaid",
      "mdebt-50|2024-01-10|وام|400000|credit|active (مانده: 400000)",
      "manual-34|2024-01-06|رسید|60|credit|settled (مانده: 0)",
      "manual-33|2024-01-05|دریافت از مشتری|100|credit|cancelled (مانده: 100)",
  };
  EXPECT_EQ(lines, expected);

  // Rows that do not read are left out, each with one line naming its source and id.
  EXPECT_EQ(diagnostics.find("[ContactLedger] document_payment row 26 "), 0u) << diagnostics;
  EXPECT_NE(diagnostics.find("\n[ContactLedger] installment row 42 "), std::string::npos) << diagnostics;
  EXPECT_EQ(std::count(diagnostics.begin(), diagnostics.end(), '\n'), 2) << diagnostics;

  // The whole JSON form of a manual payment that went partly to an invoice.
  EXPECT_EQ(find_line(rows, "manual-30").to_json().dump(),
            R"j({"row_key":"manual-30","source":"manual","transaction_date":"2024-03-04",)j"
            R"j("title":"پرداخت به مشتری","amount":800,"flow":"debit","document_id":null,"invoice_number":null,)j"
            R"j("manual_payment_id":30,"manual_debt_id":null,"status":"active (مانده: 500)","payment_method":"cash",)j"
            R"j("paid_amount":null,"remaining_amount":500,"cheque_id":null,"cheque_kind":null,"cheque_number":null,)j"
            R"j("cheque_due_date":null,"cheque_bank_name":null,"document_type":null,)j"
            R"j("manual_payment_type":"pay_to_customer",)j"
            R"j("allocations":[{"document_id":11,"invoice_number":"12","amount":300}],"credit_portion":500})j");

  struct Field {
    const char* key;
    const char* member;
    const char* value;
  };
  const std::vector<Field> fields = {
      {"doc-11", "document_type", R"("purchase")"},
      {"doc-11", "paid_amount", "400"},
      {"doc-57", "invoice_number", "null"},
      {"doc-57", "document_id", "57"},
      {"pay-23", "document_type", R"("service")"},
      {"manual-31", "allocations", R"([{"document_id":11,"invoice_number":"12","amount":200}])"},
      {"manual-31", "credit_portion", "150"},
      {"manual-31", "paid_amount", "150"},
      {"manual-32", "manual_payment_id", "31"},
      {"manual-32", "allocations", "null"},
      {"manual-32", "credit_portion", "150"},
      {"manual-34", "credit_portion", "null"},
      {"manual-34", "paid_amount", "null"},
      {"manual-34", "payment_method", R"("card")"},
      {"mdebt-50", "paid_amount", "600000"},
      {"mdebt-50", "remaining_amount", "400000"},
      {"mdebt-50", "manual_debt_id", "50"},
      {"inst-40", "remaining_amount", "125"},
      {"inst-40", "invoice_number", "null"},
      {"cheque-recv-60", "payment_method", R"("cheque")"},
      {"cheque-recv-60", "cheque_kind", R"("received")"},
      {"cheque-recv-60", "cheque_bank_name", R"("ملت")"},
      {"cheque-recv-60", "cheque_due_date", R"("2024-06-01")"},
      {"cheque-issued-71", "document_id", "11"},
      {"cheque-issued-71", "invoice_number", R"("12")"},
      {"cheque-issued-71", "cheque_kind", R"("issued")"},
      {"cheque-issued-71", "cheque_id", "71"},
  };
  for (const Field& f : fields)
    EXPECT_EQ(find_line(rows, f.key).to_json()[f.member].dump(), f.value) << f.key << " " << f.member;

  // Nothing of contact 2 and nothing of a contact that does not exist.
  EXPECT_TRUE(statement(99).empty());
  for (const ContactTransaction& t : statement(2))
    EXPECT_TRUE(t.row_key == "doc-16" || t.row_key == "manual-35" || t.row_key == "mdebt-53") << t.row_key;
}

TEST_F(ContactLedgerTest, TheSummaryFoldsTheStatementIntoItsFigures) {
  conn().execute_batch(kStatementBook);
  ::testing::internal::CaptureStderr();
  const ContactLedgerSummary s = build_contact_ledger(conn(), 1);
  ::testing::internal::GetCapturedStderr();

  EXPECT_EQ(s.contact.id, 1);
  EXPECT_EQ(without_zwnj(s.contact.name), without_zwnj("تأمین‌کننده"));
  // Debits: invoices 1000 + 250, the invoice payment 10, the settled payment's allocation 200 with
  // the credit 150 it left, the partly open payment with its allocation 300 + 500, the receivable
  // debt 300 and the cheque paid out 120.
  // Credits: invoices 400 + 90, invoice payments 300 + 40 and the payable debt's open 400000; the
  // cancelled receipt and the settled one count nothing, instalments never.
  EXPECT_EQ(s.net_balance, 2830 - 400830);
  EXPECT_EQ(s.total_sales, 1250);
  EXPECT_EQ(s.total_purchases, 490);
  // The settled receipt and the invoice payments received; neither the cancelled receipt nor the
  // credit (money of ours) was received.
  EXPECT_EQ(s.total_received, 60 + 300 + 40);
  // Each payment to the contact by its whole amount, the settled one (350) with it.
  EXPECT_EQ(s.total_paid, 800 + 350 + 10 + 120);
  EXPECT_EQ(s.invoice_debt, 0);
  EXPECT_EQ(s.total_receivable, 0);
  EXPECT_EQ(s.total_payable, 398000);
  EXPECT_EQ(s.installment_debt, 250);
  // What is open of the payment and the credit: both money of ours the contact holds.
  EXPECT_EQ(s.manual_balance, 500 + 150);

  ContactSummaries summaries;
  summaries[1];
  summaries[2];
  ::testing::internal::CaptureStderr();
  fill_contact_net_balances(conn(), summaries);
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(summaries[1].net_balance, s.net_balance);
  EXPECT_EQ(summaries[2].net_balance, 5000 - 70 - 500);

  EXPECT_EQ(error_text_of([&] { build_contact_ledger(conn(), 99); }), "شخص یافت نشد");
}

// Contacts whose rows name each other: a payment of contact 3 that paid contact 3's debt, took back
// its receipt, left a credit of 3 and paid an invoice of contact 4; a credit of contact 4 that names
// 3's payment (it stands for itself) and that a payment of 4 spent; a cancelled payment of 4 whose
// credit stays; rows that do not read (an amount in letters, an invoice without a status); and
// contact 5 with nothing.
constexpr const char* kCrossedBook = R"SQL(
INSERT INTO contacts (id, name) VALUES (3, 'سوم'), (4, 'چهارم'), (5, 'پنجم');
INSERT INTO documents (id, contact_id, date, invoice_number, type, document_type, invoice_kind, payable_amount,
                       paid_amount, remaining_amount, payment_status) VALUES
  (100, 4, '2024-04-01', 'P-4', 'purchase', 'purchase', 'invoice', 900, 200, 700, 'partial'),
  (101, 4, '2024-04-02', 'S-4', 'sale', 'sale', 'invoice', 75, 0, 75, NULL);
INSERT INTO manual_debts (id, contact_id, contact_name, debt_type, amount, remaining_amount, issue_date, status)
  VALUES (110, 3, 'x', 'payable', 400, 0, '2024-04-01', 'paid'), (111, 4, 'x', 'payable', 160, 60, '2024-04-01', 'active');
INSERT INTO contact_manual_payments (id, contact_id, payment_type, amount, remaining_amount, payment_date,
                                     payment_method, status, is_auto_credit, batch_source_id) VALUES
  (120, 3, 'receive_from_customer', 100, 0, '2024-04-01', 'cash', 'settled', 0, NULL),
  (121, 3, 'pay_to_customer', 1000, 0, '2024-04-02', 'cash', 'settled', 0, NULL),
  (122, 3, 'receive_from_customer', 300, 300, '2024-04-02', 'cash', 'active', 1, 121),
  (123, 4, 'receive_from_customer', 90, 40, '2024-04-02', 'cash', 'active', 1, 121),
  (124, 4, 'pay_to_customer', 500, 0, '2024-04-03', 'cash', 'settled', 0, NULL),
  (125, 4, 'pay_to_customer', 70, 0, '2024-04-04', 'cash', 'cancelled', 0, NULL),
  (126, 4, 'receive_from_customer', 30, 30, '2024-04-04', 'cash', 'active', 1, 125),
  (127, 4, 'receive_from_customer', 'many', 0, '2024-04-05', 'cash', 'active', 0, NULL);
INSERT INTO contact_payment_consumptions (payment_id, consumed_kind, consumed_id, amount) VALUES
  (121, 'manual_payment', 120, 100), (121, 'manual_debt', 110, 400), (124, 'credit', 123, 50),
  (124, 'credit_debt', 111, 50), (124, 'manual_debt', 111, 50);
INSERT INTO document_payments (id, document_id, payment_date, payment_amount, payment_method, status,
                               manual_payment_id) VALUES
  (130, 100, '2024-04-02', 200, 'cash', 'completed', 121), (131, 100, '2024-04-03', 450, 'cash', 'completed', 124);
)SQL";

TEST_F(ContactLedgerTest, TheNetBalancesOfManyContactsAreEachOnesOwnFold) {
  conn().execute_batch(kStatementBook);
  conn().execute_batch(kCrossedBook);
  ::testing::internal::CaptureStderr();
  ContactSummaries every;
  for (int64_t id = 1; id <= 5; ++id) every[id].net_balance = 12345;
  fill_contact_net_balances(conn(), every);
  // A few of them: the others are neither read into nor added.
  ContactSummaries some;
  some[4];
  some[2];
  fill_contact_net_balances(conn(), some);
  std::map<int64_t, int64_t> own;
  for (int64_t id = 1; id <= 5; ++id) own[id] = build_contact_ledger(conn(), id).net_balance.value();
  const std::string left_out = ::testing::internal::GetCapturedStderr();

  for (int64_t id = 1; id <= 5; ++id) EXPECT_EQ(every[id].net_balance, own[id]) << "contact " << id;
  EXPECT_EQ(some.size(), 2u);
  EXPECT_EQ(some[4].net_balance, own[4]);
  EXPECT_EQ(some[2].net_balance, own[2]);
  // By hand. Contact 3: its payment of 1000 (the receipt it took back, the debt it paid, its credit
  // and the invoice payment it made for contact 4) less the receipt 100 and the debt 400. Contact 4:
  // the purchase 900 and the debt 160 (60 open, 100 paid) against the invoice payment of 3's payment
  // 200, its own payment 500 (450 on the invoice, 50 on the debt), and the credits that stand for
  // themselves: 90 (50 of it spent on the debt) and the cancelled payment's 30. The sale without a
  // status and the receipt in letters are left out.
  EXPECT_EQ(own[3], 1000 - 100 - 400);
  EXPECT_EQ(own[4], 200 + 500 + 90 + 30 - 900 - 160);
  EXPECT_EQ(own[5], 0);
  EXPECT_NE(left_out.find("document row 101 left out"), std::string::npos) << left_out;
  EXPECT_NE(left_out.find("manual row 127 left out"), std::string::npos) << left_out;
}

TEST_F(ContactLedgerTest, TheFoldOfSingleLines) {
  auto manual = [](int64_t amount, std::optional<int64_t> remaining, std::string status,
                   std::vector<InvoiceAllocation> allocations, std::string flow = "debit") {
    ContactTransaction t;
    t.source = "manual";
    t.amount = amount;
    t.remaining_amount = remaining;
    t.status = std::move(status);
    t.allocations = std::move(allocations);
    t.flow = std::move(flow);
    return t;
  };
  auto plain = [](std::string source, int64_t amount, std::string flow) {
    ContactTransaction t;
    t.source = std::move(source);
    t.amount = amount;
    t.flow = std::move(flow);
    return t;
  };
  struct Case {
    const char* what;
    ContactTransaction line;
    int64_t net;
  };
  const std::vector<Case> cases = {
      {"nothing open and no allocation", manual(900, 0, "settled (مانده: 0)", {}), 0},
      {"allocations with nothing open", manual(900, 0, "settled (مانده: 0)", {{1, "a", 300}, {2, {}, 200}}), 500},
      {"allocations and what is open", manual(900, 100, "active (مانده: 100)", {{1, "a", 300}}), 400},
      {"no remainder: the amount", manual(900, std::nullopt, "active", {}), 900},
      {"a status mentioning cancelled", manual(900, 900, "was cancelled (مانده: 900)", {}), 0},
      {"a receipt", manual(70, 70, "active (مانده: 70)", {}, "credit"), -70},
      {"a neutral line", plain("cheque_received", 700, "neutral"), 0},
      {"an instalment", plain("installment", 700, "debit"), 0},
      {"a negative amount", plain("document", -50, "debit"), 0},
      {"an unknown flow", plain("document", 50, "Debit"), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(summarize_contact_transactions({c.line}).net_balance, c.net) << c.what;

  // A total beyond the 64-bit range is refused, not wrapped.
  const int64_t big = std::numeric_limits<int64_t>::max();
  EXPECT_EQ(error_text_of([&] {
              summarize_contact_transactions({plain("document", big, "debit"), plain("document", 1, "debit")});
            }),
            without_zwnj("مبلغ بیش از حد مجاز است"));
}

TEST_F(ContactLedgerTest, APaymentToTheContactCountsOnceWhateverItPaid) {
  // A purchase invoice of 400 and the rows a payment to the contact leaves: its own row (settled
  // with nothing open, or partly open again), its invoice payment and any credit.
  struct Case {
    const char* what;
    const char* rows;
    int64_t net;
    const char* keys;
  };
  const std::vector<Case> cases = {
      {"paid in full",
       "INSERT INTO contact_manual_payments (id, contact_id, payment_type, amount, remaining_amount, payment_date, "
       "status) VALUES (1, 1, 'pay_to_customer', 400, 0, '2024-02-01', 'settled');"
       "INSERT INTO document_payments (id, document_id, payment_date, payment_amount, manual_payment_id) "
       "VALUES (5, 9, '2024-02-01', 400, 1);",
       0, "manual-1 doc-9"},
      {"paid in part",
       "INSERT INTO contact_manual_payments (id, contact_id, payment_type, amount, remaining_amount, payment_date, "
       "status) VALUES (1, 1, 'pay_to_customer', 300, 0, '2024-02-01', 'settled');"
       "INSERT INTO document_payments (id, document_id, payment_date, payment_amount, manual_payment_id) "
       "VALUES (5, 9, '2024-02-01', 300, 1);",
       -100, "manual-1 doc-9"},
      {"paid beyond it",
       "INSERT INTO contact_manual_payments (id, contact_id, payment_type, amount, remaining_amount, payment_date, "
       "status) VALUES (1, 1, 'pay_to_customer', 1500, 0, '2024-02-01', 'settled');"
       "INSERT INTO contact_manual_payments (id, contact_id, payment_type, amount, remaining_amount, payment_date, "
       "status, is_auto_credit, batch_source_id) VALUES (2, 1, 'receive_from_customer', 1100, 1100, '2024-02-01', "
       "'active', 1, 1);"
       "INSERT INTO document_payments (id, document_id, payment_date, payment_amount, manual_payment_id) "
       "VALUES (5, 9, '2024-02-01', 400, 1);",
       1100, "manual-2 manual-1 doc-9"},
      {"cancelled, with its invoice payment still there: the invoice payment is the line",
       "INSERT INTO contact_manual_payments (id, contact_id, payment_type, amount, remaining_amount, payment_date, "
       "status) VALUES (1, 1, 'pay_to_customer', 400, 0, '2024-02-01', 'cancelled');"
       "INSERT INTO document_payments (id, document_id, payment_date, payment_amount, manual_payment_id) "
       "VALUES (5, 9, '2024-02-01', 400, 1);",
       0, "pay-5 doc-9"},
      {"its own line again, partly open",
       "INSERT INTO contact_manual_payments (id, contact_id, payment_type, amount, remaining_amount, payment_date, "
       "status) VALUES (1, 1, 'pay_to_customer', 1000, 600, '2024-02-01', 'active');"
       "INSERT INTO document_payments (id, document_id, payment_date, payment_amount, manual_payment_id) "
       "VALUES (5, 9, '2024-02-01', 400, 1);",
       600, "manual-1 doc-9"},
  };
  for (const Case& c : cases) {
    conn().execute_batch(
        "DELETE FROM document_payments; DELETE FROM contact_manual_payments; DELETE FROM documents;"
        "INSERT OR IGNORE INTO contacts (id, name) VALUES (1, 'x');"
        "INSERT INTO documents (id, contact_id, date, invoice_number, type, document_type, payable_amount) "
        "VALUES (9, 1, '2024-01-01', 'P-9', 'purchase', 'purchase', 400);");
    conn().execute_batch(c.rows);
    const std::vector<ContactTransaction> rows = statement(1);
    std::string keys;
    for (const ContactTransaction& t : rows) keys += (keys.empty() ? "" : " ") + t.row_key;
    EXPECT_EQ(keys, c.keys) << c.what;
    EXPECT_EQ(summarize_contact_transactions(rows).net_balance, c.net) << c.what;
    EXPECT_EQ(build_contact_ledger(conn(), 1).net_balance, c.net) << c.what;
  }
}

TEST_F(ContactLedgerTest, TheCommandsAnswerThroughTheTable) {
  conn().execute_batch(kStatementBook);
  ::testing::internal::CaptureStderr();
  const Reply rows = run_command_blocking(app_, "get_contact_transactions", Json{{"contactId", 1}});
  const std::string lines = json_array(statement(1)).dump();
  const Reply ledger = run_command_blocking(app_, "get_contact_ledger", Json{{"contactId", 1}});
  ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(rows.ok) << rows.error;
  ASSERT_TRUE(ledger.ok) << ledger.error;
  ASSERT_TRUE(rows.text.has_value());
  EXPECT_EQ(rows.text->text, lines);
  ASSERT_EQ(rows.answer().size(), 20u);
  EXPECT_EQ(rows.answer()[0]["row_key"], "cheque-issued-72");
  EXPECT_EQ(ledger.value["net_balance"], -398000);
  EXPECT_EQ(ledger.value["contact"]["id"], 1);

  const Reply nobody = run_command_blocking(app_, "get_contact_transactions", Json{{"contactId", 99}});
  EXPECT_TRUE(nobody.ok && nobody.answer() == Json::array()) << nobody.error;
  const Reply missing = run_command_blocking(app_, "get_contact_ledger", Json{{"contactId", 99}});
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.error, kContactNotFoundText);
}

}  // namespace
}  // namespace varqesh
