// The financial events calendar over one fixture book that holds rows of every source: which rows
// become events and which do not, their ids, titles, descriptions and amounts, the order of the
// whole answer, the edges of the range (a date with a time of day included), the lenient reads of a
// NULL payment status and payable amount, and the failures that end the whole list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "areas/calendar/calendar.h"
#include "dispatch/dispatcher.h"
#include "support/temp_home.h"
#include "support/texts.h"

using namespace varqesh;
using varqesh::testing::BookTest;
using varqesh::testing::without_zwnj;

namespace {

// Every row below is dated in March 2024 unless it tests the range's edges. The comment after a row
// says what it gives.
const char* const kFixture = R"SQL(
INSERT INTO contacts (id, name) VALUES (1, 'علی'), (2, 'رضا');
INSERT INTO expense_categories (id, name) VALUES (900, 'اجاره آزمون'), (901, '');
INSERT INTO income_categories (id, name) VALUES (950, 'فروش آزمون');

INSERT INTO cheques_received (id, cheque_number, bank_name, amount, issue_date, due_date, contact_name, status) VALUES
  (1, 'CH-7', 'ملت', 1500000, '2024-01-01', '2024-03-10', 'علی', 'pending'),       -- event
  (2, 'CH-8', 'ملت', 1, '2024-01-01', '2024-03-10', 'علی', 'cashed'),              -- none
  (3, 'CH-9', 'ملت', 1, '2024-01-01', '2024-03-12', 'علی', 'cancelled'),           -- none
  (4, 'CH-10', 'ملت', 1, '2024-01-01', '2024-03-12', 'علی', 'returned'),           -- none
  (5, 'CH-11', 'ملت', 1, '2024-01-01', '2024-03-12', 'علی', NULL),                 -- none
  (6, 'CH-12', 'ملت', 1, '2024-01-01', '2024-02-29', 'علی', 'pending'),            -- none: the day before
  (7, 'CH-13', 'ملت', 1, '2024-01-01', '2024-03-31 10:00', 'علی', 'pending'),      -- none: after the last day
  (8, '0099', 'تجارت', 20, '2024-01-01', '2024-03-01', 'رضا', 'deposited'),         -- event: the first day
  (9, 'CH-14', 'ملت', 30, '2024-01-01', '2024-03-10 09:00', 'علی', 'pending');      -- event, after the day's others
INSERT INTO cheques_issued (id, cheque_number, bank_name, amount, issue_date, due_date, payee_name, status) VALUES
  (1, '0042', 'صادرات', 2000, '2024-01-01', '2024-03-31', 'رضا', 'issued'),        -- event: the last day
  (2, '0043', 'صادرات', 1, '2024-01-01', '2024-03-20', 'رضا', 'cashed');           -- none

-- Two instalment sales, outside the month and paid, so that only their instalments show.
INSERT INTO documents (id, type, document_type, date, invoice_number, payable_amount, payment_status, contact_id)
  VALUES (10, 'sale', 'sale', '2024-01-05', 'F-10', 900000, 'paid', 1),
         (11, 'sale', 'sale', '2024-01-05', NULL, 900000, 'paid', NULL);
INSERT INTO installment_sales (id, document_id, total_amount, installment_amount, total_with_profit,
  number_of_installments, start_date, remaining_amount, remaining_installments) VALUES
  (1, 10, 900000, 500000, 900000, 2, '2024-02-10', 300000, 1), (2, 11, 900000, 100, 900000, 1, '2024-03-20', 0, 1);
INSERT INTO installments (id, installment_sale_id, document_id, installment_number, due_date, amount,
  remaining_amount, status) VALUES
  (1, 1, 10, 12, '2024-03-10', 500000, 300000, 'unpaid'),      -- event
  (2, 1, 10, 13, '2024-03-10', 400000, 0, 'paid'),             -- none
  (3, 2, 11, 1, '2024-03-20', 100, 100, 'partial');            -- event, without invoice number or contact

INSERT INTO expenses (id, expense_number, expense_date, category_id, amount, total_amount, description,
  payment_status) VALUES
  (1, 'E1', '2024-03-10', 900, 40250000, 40250000, 'اجاره اسفند', 'paid'),  -- event
  (2, 'E2', '2024-03-15', 900, 5, 5, NULL, NULL),                           -- event without status
  (4, 'E4', '2024-03-16', 901, 6, 6, NULL, 'cancelled'),                    -- event: an empty category name
  (5, 'E5', '2024-04-01', 900, 7, 7, NULL, 'paid');                         -- none: the day after
INSERT INTO incomes (id, income_number, income_date, category_id, amount, total_amount, payment_status) VALUES
  (1, 'I1', '2024-03-10', 950, 999, 999, 'received'),                        -- event
  (2, 'I2', '2024-03-10', 950, 1, 1, NULL);                                  -- event without status

-- Sales documents.
INSERT INTO documents (id, type, document_type, invoice_kind, status, date, due_date, invoice_number,
  payable_amount, payment_status, contact_id) VALUES
  (20, 'sale', 'sale', 'invoice', 'confirmed', '2024-02-01', '2024-03-10', 'S-20', 1000000, 'unpaid', 2),
      -- receivable of 600,000 by its due date; nothing by its date
  (21, 'sale', 'sale', 'invoice', 'confirmed', '2024-03-11', '2024-03-11', 'S-21', 5000, 'unpaid', NULL),
      -- paid in full by its payments: no receivable, but a sale by its date
  (22, 'sale', 'sale', NULL, 'cancelled', '2024-03-12', '2024-03-12', NULL, 7000, NULL, NULL),
      -- cancelled and unpaid: a receivable, no sale
  (23, 'sale', 'sale', ' proforma ', 'confirmed', '2024-03-13', '2024-03-13', 'S-23', 7000, 'unpaid', 1),
      -- proforma: nothing
  (24, 'sale', 'sale', 'invoice', ' ', '2024-03-14', NULL, 'S-24', NULL, 'paid', 1),
      -- no payable amount: a sale of 0
  (25, 'sale', 'sale', 'invoice', NULL, '2024-03-20', NULL, NULL, 300, 'paid', NULL),
  (26, 'sale', 'return_sale', 'invoice', 'confirmed', '2024-03-20', NULL, 'RS-26', 400, 'paid', 2),
      -- two on one day: the higher id first
  (27, ' ', '  ', '', 'confirmed', '2024-03-21', '2024-03-21', 'X-27', 3000, 'partial', 1),
      -- no kind: a sale for the receivable and sale sources, a purchase for the payable and purchase ones
  (28, 'sale', 'sale', 'invoice', 'confirmed', '2024-02-01', '', 'S-28', 100, 'unpaid', 1),
      -- blank due date: nothing
  (29, 'sale', 'sale', 'invoice', 'confirmed', '2024-02-01', '2024-03-18', 'S-29', 100, ' unpaid', 1);
      -- a payment status that is not exactly unpaid or partial: nothing
INSERT INTO document_payments (document_id, payment_date, payment_amount, status) VALUES
  (20, '2024-02-02', 400000, 'completed'), (21, '2024-03-11', 3000, 'completed'), (21, '2024-03-11', 2000, 'pending');

-- Purchase documents.
INSERT INTO documents (id, type, document_type, status, date, due_date, invoice_number, payable_amount,
  payment_status, contact_id) VALUES
  (30, 'purchase', 'purchase', 'confirmed', '2024-03-05', '2024-03-10', 'P-30', 250000, 'unpaid', 1),
      -- a payable of 200,000 and a purchase of 250,000
  (31, 'purchase', 'return_purchase', 'confirmed', '2024-03-06', NULL, 'RP-31', 800, 'paid', NULL);
      -- a purchase return
INSERT INTO document_payments (document_id, payment_date, payment_amount) VALUES (30, '2024-03-06', 50000);

INSERT INTO manual_debts (id, contact_name, debt_type, remaining_amount, issue_date, due_date, status) VALUES
  (1, 'علی', 'receivable', 1234, '2024-01-01', '2024-03-10', 'active'),  -- event
  (2, NULL, 'payable', 5, '2024-01-01', '2024-03-22', 'active'),         -- event without contact
  (3, '', '', 7, '2024-01-01', '2024-03-22', 'active'),                  -- any other type is payable
  (4, 'علی', 'receivable', 9, '2024-01-01', '2024-03-22', 'settled'),    -- none
  (5, 'علی', 'receivable', 0, '2024-01-01', '2024-03-22', 'active'),     -- none
  (6, 'علی', 'receivable', 9, '2024-01-01', ' ', 'active'),              -- none
  (7, 'علی', 'receivable', 9, '2024-01-01', NULL, 'active');             -- none

-- An expense whose category is gone.
PRAGMA foreign_keys = OFF;
INSERT INTO expenses (id, expense_number, expense_date, category_id, amount, total_amount, payment_status)
  VALUES (3, 'E3', '2024-03-15', 9999, 8, 8, 'pending');
INSERT INTO installments (id, installment_sale_id, document_id, installment_number, due_date, amount,
  remaining_amount, status) VALUES (4, 1, 999, 14, '2024-03-10', 1, 1, 'unpaid');  -- none: no document
PRAGMA foreign_keys = ON;
)SQL";

// One event as one line of its values in key order, null written as "null".
std::string line_of(const Json& event) {
  // Built up from empty, so an empty string also means that nothing has been written yet. The loop
  // uses this to decide on the separator, which works because the first key is the id, and an id
  // such as "expense_1" is not empty.
  std::string out;
  // The values carry no key names in the line, so their order is all that tells them apart.
  // EveryKeyIsWrittenInOrder pins that order; if a key moves, the expected lines of the month test
  // must move with it.
  for (const auto& [key, value] : event.items()) {
    // An empty value after the first still gets its separator. A contact stored as '' therefore
    // shows as two separators with nothing between them, as in the line of manual_payable_3, and
    // stays distinct from a missing contact, which reads "null".
    if (!out.empty()) out += " | ";
    // Strings are taken raw because dump() would put them in quotes and escape them. Numbers and
    // nulls do go through dump(), so an amount of 20 reads "20" and a null status reads "null". A
    // text "null" would look the same as a real null here.
    out += value.is_string() ? value.get<std::string>() : value.dump();
  }
  // Applied to the whole finished line, titles and descriptions included. Expected text has to
  // pass through the same function before it is compared, or equal-looking Persian texts could
  // differ.
  return without_zwnj(out);
}

// Runs the command through the dispatcher by its name, as a caller would, so the argument names
// and the shape of the reply are tested along with the selection of rows. Each test loads kFixture
// itself, which lets one of them look at the book before any row is added.
class FinancialEventsTest : public BookTest {
 protected:
  // Both ends are passed as plain text and belong to the range. The defaults are the month that
  // kFixture is built around; a test of the edges passes its own.
  Reply month(const std::string& start = "2024-03-01", const std::string& end = "2024-03-31") {
    return run_command_blocking(app_, "get_financial_events", {{"startDate", start}, {"endDate", end}});
  }
  // Returns the events in the order of the reply, without sorting, so that a comparison also
  // checks the order.
  std::vector<std::string> lines(const std::string& start, const std::string& end) {
    const Reply r = month(start, end);
    // EXPECT is used because an ASSERT returns without a value and does not compile in a function
    // that returns one. The check matters most to callers that expect an empty list: it keeps a
    // failed command from passing as a range without events.
    EXPECT_TRUE(r.ok) << r.error;
    std::vector<std::string> out;
    for (const Json& e : r.value) out.push_back(line_of(e));
    return out;
  }
  // Gives success a text of its own, so that one comparison covers both outcomes. A command that
  // wrongly succeeds shows up as "(no error)" against the expected message.
  std::string error_of_month() {
    const Reply r = month();
    return r.ok ? "(no error)" : without_zwnj(r.error);
  }
};

}  // namespace

TEST_F(FinancialEventsTest, EveryKeyIsWrittenInOrder) {
  conn().execute_batch(kFixture);
  const Reply r = month();
  ASSERT_TRUE(r.ok) << r.error;
  // Without this stop an empty answer would pass, since the loop below would have nothing to
  // check.
  ASSERT_FALSE(r.value.empty());
  for (const Json& e : r.value) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : e.items()) keys.push_back(key);
    // Comparing whole vectors catches a missing key, an extra one and a wrong order alike. It runs
    // over events of every source, and over those with a null description, contact or status, so a
    // null value must still be written under its key and not left out.
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "event_date", "title", "description", "event_type", "color",
                                              "amount", "contact_name", "status"}));
  }
}

// The order runs by event_date compared as text, so "2024-03-10 09:00" follows every plain
// "2024-03-10". Within one date the sources keep a fixed order, seen on the 10th: received cheque,
// instalment, expense, income, receivable, payable, manual debt. Within one source incomes and
// expenses go up by id, while sale_26 comes before sale_25.
TEST_F(FinancialEventsTest, TheMonthOfTheFixtureBook) {
  conn().execute_batch(kFixture);
  // Payments count whatever their status: sale 21 has 3000 completed and 2000 pending against
  // 5000, so nothing remains and no receivable appears. Fallbacks differ by source: without an
  // invoice number sale_25 shows its id, but receivable_22 shows no number. A lost category gets a
  // default name in expense_3, while the empty name in expense_4 stays empty. The NULL payment
  // status of document 22 reads as unpaid.
  const std::vector<std::string> expected = {
      "cheque_recv_8 | 2024-03-01 | سررسید چک دریافتی #0099 | بانک: تجارت | cheque_received | #52c41a | 20 | رضا | deposited",
      "purchase_30 | 2024-03-05 | خرید فاکتور #P-30 | null | purchase | #722ed1 | 250000 | علی | unpaid",
      "purchase_31 | 2024-03-06 | برگشت خرید #RP-31 | null | purchase | #722ed1 | 800 | null | paid",
      "cheque_recv_1 | 2024-03-10 | سررسید چک دریافتی #CH-7 | بانک: ملت | cheque_received | #52c41a | 1500000 | علی | pending",
      "installment_1 | 2024-03-10 | قسط ۱۲ — فاکتور #F-10 | مبلغ قسط: ۵۰۰,۰۰۰ — باقیمانده: ۳۰۰,۰۰۰ | installment | #faad14 | 300000 | علی | unpaid",
      "expense_1 | 2024-03-10 | هزینه: اجاره آزمون | اجاره اسفند | expense | #eb2f96 | 40250000 | null | paid",
      "income_1 | 2024-03-10 | درآمد: فروش آزمون | null | income | #13c2c2 | 999 | null | received",
      "income_2 | 2024-03-10 | درآمد: فروش آزمون | null | income | #13c2c2 | 1 | null | null",
      "receivable_20 | 2024-03-10 | طلب فاکتور #S-20 | مانده: ۶۰۰,۰۰۰ | receivable | #fa8c16 | 600000 | رضا | unpaid",
      "payable_30 | 2024-03-10 | بدهی فاکتور #P-30 | مانده: ۲۰۰,۰۰۰ | payable | #f5222d | 200000 | علی | unpaid",
      "manual_receivable_1 | 2024-03-10 | طلب دستی | علی — مانده: ۱,۲۳۴ | manual_receivable | #fa8c16 | 1234 | علی | active",
      "cheque_recv_9 | 2024-03-10 09:00 | سررسید چک دریافتی #CH-14 | بانک: ملت | cheque_received | #52c41a | 30 | علی | pending",
      "sale_21 | 2024-03-11 | فروش فاکتور #S-21 | null | sale | #1677ff | 5000 | null | unpaid",
      "receivable_22 | 2024-03-12 | طلب فاکتور | مانده: ۷,۰۰۰ | receivable | #fa8c16 | 7000 | null | unpaid",
      "sale_24 | 2024-03-14 | فروش فاکتور #S-24 | null | sale | #1677ff | 0 | علی | paid",
      "expense_2 | 2024-03-15 | هزینه: اجاره آزمون | null | expense | #eb2f96 | 5 | null | null",
      "expense_3 | 2024-03-15 | هزینه: متفرقه | null | expense | #eb2f96 | 8 | null | pending",
      "expense_4 | 2024-03-16 | هزینه:  | null | expense | #eb2f96 | 6 | null | cancelled",
      "installment_3 | 2024-03-20 | قسط ۱ — فاکتور | مبلغ قسط: ۱۰۰ — باقیمانده: ۱۰۰ | installment | #faad14 | 100 | null | partial",
      "sale_26 | 2024-03-20 | برگشت فروش #RS-26 | null | sale | #1677ff | 400 | رضا | paid",
      "sale_25 | 2024-03-20 | فروش فاکتور #25 | null | sale | #1677ff | 300 | null | paid",
      "receivable_27 | 2024-03-21 | طلب فاکتور #X-27 | مانده: ۳,۰۰۰ | receivable | #fa8c16 | 3000 | علی | partial",
      "payable_27 | 2024-03-21 | بدهی فاکتور #X-27 | مانده: ۳,۰۰۰ | payable | #f5222d | 3000 | علی | partial",
      "sale_27 | 2024-03-21 | فروش فاکتور #X-27 | null | sale | #1677ff | 3000 | علی | partial",
      "purchase_27 | 2024-03-21 | خرید فاکتور #X-27 | null | purchase | #722ed1 | 3000 | علی | partial",
      "manual_payable_2 | 2024-03-22 | بدهی دستی | مانده: ۵ | manual_payable | #f5222d | 5 | null | active",
      "manual_payable_3 | 2024-03-22 | بدهی دستی |  — مانده: ۷ | manual_payable | #f5222d | 7 |  | active",
      "cheque_iss_1 | 2024-03-31 | سررسید چک پرداختی #0042 | بانک: صادرات | cheque_issued | #ff4d4f | 2000 | رضا | issued",
  };
  const std::vector<std::string> got = lines("2024-03-01", "2024-03-31");
  // A mismatch in size does not end the test, so the loop below can still show which events are
  // missing or extra.
  EXPECT_EQ(got.size(), expected.size());
  // Runs to the longer of the two lists, and the shorter one is filled up with "(none)". One
  // missing event shifts all that follow it, so the first index reported is the one to look at.
  for (size_t i = 0; i < std::max(got.size(), expected.size()); ++i) {
    // The expected text is normalised here and the other side is not, because line_of has already
    // done it.
    EXPECT_EQ(i < got.size() ? got[i] : "(none)", i < expected.size() ? without_zwnj(expected[i]) : "(none)")
        << "event " << i;
  }
}

TEST_F(FinancialEventsTest, RangesThatSelectNothing) {
  // Must come before the fixture is loaded: it shows that a new book brings no events of its own,
  // so every event in the other tests comes from kFixture.
  EXPECT_TRUE(lines("2024-03-01", "2024-03-31").empty()) << "an empty book";
  conn().execute_batch(kFixture);
  // A reversed range is a valid question with an empty answer, not an error; lines() would report
  // a failure.
  EXPECT_TRUE(lines("2024-03-31", "2024-03-01").empty()) << "a start after the end";
  EXPECT_TRUE(lines("2030-01-01", "2030-12-31").empty());
  // A range of one day, and one that ends on a date with a time of day.
  EXPECT_EQ(lines("2024-03-31", "2024-03-31").size(), 1u);
  // Dates are compared as text and the end is included. Up to "2024-03-31" there is one event, the
  // issued cheque 1, because "2024-03-31 10:00" sorts after that end. With the time added to the
  // end, received cheque 7 equals it and comes in as the second.
  EXPECT_EQ(lines("2024-03-31", "2024-03-31 10:00").size(), 2u);
}

// One unreadable value in one row makes the command fail, although every other source could still
// be read. A partial calendar is never returned in these cases.
TEST_F(FinancialEventsTest, AValueOfTheWrongKindFailsTheWholeList) {
  conn().execute_batch(kFixture);
  // Each undo must put back exactly what kFixture holds, as all cases share one book. In the last
  // case the remainder is 9223372036854775807 - (-1), one more than a signed 64-bit integer can
  // hold. The fraction in a payment is reported under paid_amount, the name of the column read,
  // not under payment_amount, the one stored.
  const struct {
    const char* what;
    const char* fault;
    const char* undo;
    const char* error;
  } cases[] = {
      {"an amount with a fraction", "UPDATE incomes SET total_amount = 1.5 WHERE id = 1",
       "UPDATE incomes SET total_amount = 999 WHERE id = 1",
       "Invalid column type Real at index: 3, name: total_amount"},
      {"a payment with a fraction", "UPDATE document_payments SET payment_amount = 0.5 WHERE document_id = 30",
       "UPDATE document_payments SET payment_amount = 50000 WHERE document_id = 30",
       "Invalid column type Real at index: 6, name: paid_amount"},
      {"a payable amount as text", "UPDATE documents SET payable_amount = 'x' WHERE id = 24",
       "UPDATE documents SET payable_amount = NULL WHERE id = 24",
       "Invalid column type Text at index: 3, name: payable_amount"},
      {"a remainder beyond 64 bits is refused, never wrapped",
       "UPDATE documents SET payable_amount = 9223372036854775807 WHERE id = 30; "
       "UPDATE document_payments SET payment_amount = -1 WHERE document_id = 30",
       "UPDATE documents SET payable_amount = 250000 WHERE id = 30; "
       "UPDATE document_payments SET payment_amount = 50000 WHERE document_id = 30",
       "مبلغ بیش از حد مجاز است"},
  };
  for (const auto& c : cases) {
    conn().execute_batch(c.fault);
    // The whole message is compared, with the column's index and name, so reordering or renaming
    // the columns of a source's query changes what is expected here.
    EXPECT_EQ(error_of_month(), without_zwnj(c.error)) << c.what;
    conn().execute_batch(c.undo);
    // Proves that the undo worked before the next case starts. Otherwise a fault left behind could
    // end the list first and hide the one under test.
    EXPECT_EQ(error_of_month(), "(no error)") << "after " << c.what;
  }
}
