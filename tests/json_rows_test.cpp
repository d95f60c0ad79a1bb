// The long lists written as JSON text row by row: the writer's strings and numbers are the JSON
// library's own, a row that does not read fails the text list with the record list's own text, and
// the envelopes of both channels carry the text unchanged. (Each record's forms are held against
// literals in record_forms_test.cpp.)
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "areas/cashflow/cashflow.h"
#include "dispatch/dispatcher.h"
#include "support/temp_home.h"
#include "support/texts.h"
#include "util/json_text.h"

namespace varqesh {
namespace {

using testing::BookTest;
using testing::kAwkward;

TEST(JsonTextTest, StringsAndNumbersAreWrittenAsTheLibraryDumpsThem) {
  // The explicit length keeps the NUL inside the text; built from the pointer alone, the string
  // would end after "a".
  const std::string with_nul("a\0b", 3);
  // The empty text must still give a pair of quotes, and 200 quotes become 402 characters, each
  // one escaped inside the outer pair.
  for (const std::string& text :
       {std::string(), kAwkward, with_nul, std::string("plain ascii"), std::string(200, '"')}) {
    std::string out;
    append_json_string(out, text);
    EXPECT_EQ(out, Json(text).dump()) << text;
  }
  // The smallest value has no positive counterpart in 64 bits, so a writer that negated first and
  // then printed digits would overflow on it.
  for (const int64_t v : {int64_t{0}, int64_t{-1}, int64_t{42}, std::numeric_limits<int64_t>::max(),
                          std::numeric_limits<int64_t>::min()}) {
    std::string out;
    append_json_integer(out, v);
    EXPECT_EQ(out, Json(v).dump());
  }
  // A whole real keeps its fraction: 1.0 is written as 1.0, not as the integer 1.
  for (const double v : {0.0, -0.5, 1.0, 0.1, 1e300, 123456789.125}) {
    std::string out;
    append_json_real(out, v);
    EXPECT_EQ(out, Json(v).dump());
  }
}

TEST(JsonTextTest, WrappingKeepsTheTextAndAddsHeadAndTail) {
  JsonText list{"[1,2]"};
  // The result is 19 + 5 + 1 = 25 characters, so the reserved space can take head and tail without
  // a new allocation. Only the text is checked, not where it is stored.
  list.text.reserve(64);
  EXPECT_EQ(wrap_json_text(R"({"ok":true,"value":)", std::move(list), "}"), R"({"ok":true,"value":[1,2]})");
}

class JsonListsTest : public BookTest {
 protected:
  void SetUp() override {
    BookTest::SetUp();
    conn().execute("INSERT INTO expense_categories (name) VALUES (?1)", {"دسته \"ویژه\" \\ " + kAwkward});
    // Read before any other insert, which would replace the connection's last row id.
    expense_category_ = conn().last_insert_rowid();
    cash_ = conn().query_integer("SELECT id FROM financial_accounts ORDER BY id LIMIT 1");
  }

  // One record with every optional column null and the smallest amounts, one with every column
  // set to awkward text and the largest integers, and one with empty texts; the last has the
  // largest id.
  void add_cashflow_rows(const char* table, const char* number, const char* date, const char* party, int64_t category) {
    const std::string p = party;
    // Column names cannot be bound as SQL parameters, so they are joined into the statement. The
    // 19 names must stay in the order of the values bound below.
    const std::string columns = std::string(" (id, ") + number + ", " + date +
                                ", category_id, amount, total_amount, description, payment_method, payment_status, "
                                "reference_number, receipt_number, " +
                                p + "_name, " + p + "_phone, " + p +
                                "_address, tax_amount, notes, created_at, imprest_period_id, account_id) VALUES ";
    const int64_t max = std::numeric_limits<int64_t>::max(), min = std::numeric_limits<int64_t>::min();
    const std::string insert = std::string("INSERT INTO ") + table + columns +
                               "(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19)";
    // The payment method stays set even in this sparse row, because a null there makes the list
    // fail to read.
    conn().execute(insert, {1, "N-1", "2024-01-01", category, min, min, nullptr, "cash", "paid", nullptr, nullptr,
                            nullptr, nullptr, nullptr, min, nullptr, "2024-01-01 10:00:00", nullptr, nullptr});
    conn().execute(insert, {2, kAwkward, "2024-01-02", category, max, max, kAwkward, kAwkward, kAwkward, kAwkward,
                            kAwkward, kAwkward, kAwkward, kAwkward, max, kAwkward, kAwkward, max, cash_});
    conn().execute(insert, {max, "", "", category, 0, 0, "", "", "", "", "", "", "", "", 0, "", "", 0, cash_});
  }

  int64_t expense_category_ = 0, cash_ = 0;
};

TEST_F(JsonListsTest, ARowThatDoesNotReadFailsTheTextListWithTheRecordListsText) {
  // No change has a WHERE clause, so all three rows are damaged and the list's order does not
  // matter. SQLite keeps 'many' as text and 1.5 as a real even in an integer column. In X'41C328',
  // C3 opens a two-byte UTF-8 sequence that 28 cannot complete.
  const struct {
    const char* label;
    const char* change;
  } cases[] = {
      {"null in a required text", "UPDATE expenses SET payment_method = NULL"},
      {"text in an integer column", "UPDATE expenses SET amount = 'many'"},
      {"real in an integer column", "UPDATE expenses SET tax_amount = 1.5"},
      {"text that is not UTF-8", "UPDATE expenses SET description = CAST(X'41C328' AS TEXT)"},
      {"a blob in a text column", "UPDATE expenses SET notes = X'00'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Each pass inserts the same three ids again, and the previous pass left its rows damaged.
    conn().execute_batch("DELETE FROM expenses");
    add_cashflow_rows("expenses", "expense_number", "expense_date", "supplier", expense_category_);
    conn().execute_batch(c.change);
    std::string expected;
    try {
      list_cashflow(app_, CashflowKind::Expense);
      // FAIL leaves the test, since without the record list's text there is nothing to compare;
      // the ADD_FAILURE below lets the remaining checks run.
      FAIL() << "the record list read";
    } catch (const AppError& e) {
      expected = e.what();
    }
    try {
      list_cashflow_text(app_, CashflowKind::Expense);
      ADD_FAILURE() << "the text list was written";
    } catch (const AppError& e) {
      EXPECT_EQ(std::string(e.what()), expected);
    }
    // Through the command the same fault arrives as a reply with its error text, not as an
    // exception.
    const Reply r = run_command_blocking(app_, "get_expenses", Json::object());
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, expected);
  }
}

TEST_F(JsonListsTest, TheCommandAnswersTheTextAndTheEnvelopeCarriesItUnchanged) {
  add_cashflow_rows("expenses", "expense_number", "expense_date", "supplier", expense_category_);
  const std::string text = list_cashflow_text(app_, CashflowKind::Expense).text;
  Reply r = run_command_blocking(app_, "get_expenses", Json::object());
  ASSERT_TRUE(r.ok) << r.error;
  // Stops here when there is no text, because the next line dereferences the optional.
  ASSERT_TRUE(r.text.has_value());
  EXPECT_EQ(r.text->text, text);
  EXPECT_TRUE(r.value.is_null());
  EXPECT_EQ(r.answer(), Json::parse(text));
  // Equal only if the list's text already has the spacing, escapes and key order that dump gives.
  EXPECT_EQ(r.envelope().dump(), R"({"ok":true,"value":)" + text + "}");
  // Kept last because it moves from the reply.
  EXPECT_EQ(std::move(r).envelope_text(), R"({"ok":true,"value":)" + text + "}");
}

}  // namespace
}  // namespace varqesh
