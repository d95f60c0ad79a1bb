// The long lists written as JSON text row by row: the text of every such list is byte for byte its
// records' own JSON form (to_json, and the LAN form with its keys sorted) on rows holding every kind
// of value, a row that does not read fails the text list with the record list's own text, and the
// envelopes of both channels carry the text unchanged.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "areas/accounts/account_ledger.h"
#include "areas/cashflow/cashflow.h"
#include "areas/contact_ledger/contact_ledger_records.h"
#include "areas/notifications/notifications.h"
#include "areas/sms/sms.h"
#include "db/json_rows.h"
#include "dispatch/dispatcher.h"
#include "records/lan_params.h"
#include "support/temp_home.h"
#include "util/json_text.h"

namespace varqesh {
namespace {

using testing::BookTest;

// Every control character, both quotes, a backslash, DEL, Persian with its joiner, a character
// beyond the basic plane, and the two line separators the library leaves as they are.
const std::string kAwkward = [] {
  std::string s;
  for (int c = 1; c < 0x20; ++c) s += static_cast<char>(c);
  return s + "\"'\\/\x7f" + "سلام\u200cعلیکم 😀 \u2028\u2029";
}();

TEST(JsonTextTest, StringsAndNumbersAreWrittenAsTheLibraryDumpsThem) {
  const std::string with_nul("a\0b", 3);
  for (const std::string& text : {std::string(), kAwkward, with_nul, std::string("plain ascii"), std::string(200, '"')}) {
    std::string out;
    append_json_string(out, text);
    EXPECT_EQ(out, Json(text).dump()) << text;
  }
  for (const int64_t v : {int64_t{0}, int64_t{-1}, int64_t{42}, std::numeric_limits<int64_t>::max(),
                          std::numeric_limits<int64_t>::min()}) {
    std::string out;
    append_json_integer(out, v);
    EXPECT_EQ(out, Json(v).dump());
  }
  for (const double v : {0.0, -0.5, 1.0, 0.1, 1e300, 123456789.125}) {
    std::string out;
    append_json_real(out, v);
    EXPECT_EQ(out, Json(v).dump());
  }
}

TEST(JsonTextTest, WrappingKeepsTheTextAndAddsHeadAndTail) {
  JsonText list{"[1,2]"};
  list.text.reserve(64);
  EXPECT_EQ(wrap_json_text(R"({"ok":true,"value":)", std::move(list), "}"), R"({"ok":true,"value":[1,2]})");
}

// A contact's statement is assembled in code, so its text is written record by record: byte for
// byte its lines' own JSON forms on both channels, nested allocations included.
TEST(JsonTextTest, AContactStatementIsItsLinesJsonForms) {
  const int64_t max = std::numeric_limits<int64_t>::max(), min = std::numeric_limits<int64_t>::min();
  ContactTransaction bare;  // every optional absent, empty texts, no allocations (written as null)
  bare.amount = min;
  ContactTransaction full;  // every member set, awkward texts, the largest and smallest integers
  full.row_key = full.source = full.transaction_date = full.title = full.flow = kAwkward;
  full.amount = max;
  full.document_id = full.manual_payment_id = full.manual_debt_id = full.cheque_id = max;
  full.paid_amount = min;
  full.remaining_amount = full.credit_portion = 0;
  full.invoice_number = full.status = full.payment_method = full.cheque_kind = full.cheque_number =
      full.cheque_due_date = full.cheque_bank_name = full.document_type = full.manual_payment_type = kAwkward;
  full.allocations = {{max, kAwkward, min}, {1, std::nullopt, max}, {min, std::string(), 0}};
  ContactTransaction manual;  // a payment over one invoice, Persian with its joiner
  manual.row_key = "manual-8";
  manual.source = "manual";
  manual.transaction_date = "1403/01/02";
  manual.title = "اعتبار مازاد پرداختی (طلب از طرف‌حساب)";
  manual.amount = -1;
  manual.flow = "debit";
  manual.status = "active (مانده: 0)";
  manual.allocations = {{9, std::string(R"(F-9 "اول" \)"), 250000}};

  const struct {
    const char* label;
    std::vector<ContactTransaction> rows;
  } cases[] = {
      {"no lines", {}},
      {"a line with nothing optional", {bare}},
      {"a line with every member", {full}},
      {"several lines", {manual, bare, full, manual}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const Json records = json_array(c.rows);
    EXPECT_EQ(contact_transactions_text(c.rows, KeyOrder::Declared).text, records.dump());
    EXPECT_EQ(contact_transactions_text(c.rows, KeyOrder::Ascending).text, to_lan_json(records).dump());
  }
  EXPECT_TRUE(json_array(std::vector<ContactTransaction>{bare})[0]["allocations"].is_null());
}

class JsonListsTest : public BookTest {
 protected:
  void SetUp() override {
    BookTest::SetUp();
    conn().execute("INSERT INTO expense_categories (name) VALUES (?1)", {"دسته \"ویژه\" \\ " + kAwkward});
    expense_category_ = conn().last_insert_rowid();
    conn().execute("INSERT INTO income_categories (name) VALUES ('شارژ')");
    income_category_ = conn().last_insert_rowid();
    cash_ = conn().query_integer("SELECT id FROM financial_accounts ORDER BY id LIMIT 1");
  }

  // One record with every optional column null and the smallest amounts, one with every column
  // set to awkward text and the largest integers, and one with empty texts; the last has the
  // largest id.
  void add_cashflow_rows(const char* table, const char* number, const char* date, const char* party,
                         int64_t category) {
    const std::string p = party;
    const std::string columns = std::string(" (id, ") + number + ", " + date +
                                ", category_id, amount, total_amount, description, payment_method, payment_status, "
                                "reference_number, receipt_number, " + p + "_name, " + p + "_phone, " + p +
                                "_address, tax_amount, notes, created_at, imprest_period_id, account_id) VALUES ";
    const int64_t max = std::numeric_limits<int64_t>::max(), min = std::numeric_limits<int64_t>::min();
    const std::string insert = std::string("INSERT INTO ") + table + columns +
                               "(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19)";
    conn().execute(insert, {1, "N-1", "2024-01-01", category, min, min, nullptr, "cash", "paid", nullptr, nullptr,
                            nullptr, nullptr, nullptr, min, nullptr, "2024-01-01 10:00:00", nullptr, nullptr});
    conn().execute(insert, {2, kAwkward, "2024-01-02", category, max, max, kAwkward, kAwkward, kAwkward, kAwkward,
                            kAwkward, kAwkward, kAwkward, kAwkward, max, kAwkward, kAwkward, max, cash_});
    conn().execute(insert, {max, "", "", category, 0, 0, "", "", "", "", "", "", "", "", 0, "", "", 0, cash_});
  }

  int64_t expense_category_ = 0, income_category_ = 0, cash_ = 0;
};

template <class Records, class Form>
std::string array_text(const Records& records, Form form) {
  Json out = Json::array();
  for (const auto& r : records) out.push_back(form(r));
  return out.dump();
}

TEST_F(JsonListsTest, ExpensesAndIncomesAreTheirRecordsJsonForms) {
  add_cashflow_rows("expenses", "expense_number", "expense_date", "supplier", expense_category_);
  add_cashflow_rows("incomes", "income_number", "income_date", "customer", income_category_);
  for (const CashflowKind kind : {CashflowKind::Expense, CashflowKind::Income}) {
    const auto records = list_cashflow(app_, kind);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(list_cashflow_text(app_, kind, KeyOrder::Declared).text,
              array_text(records, [&](const CashflowRecord& r) { return to_json(kind, r); }));
    nlohmann::json lan = nlohmann::json::array();
    for (const auto& r : records) lan.push_back(serialize_cashflow_row(kind, r));
    EXPECT_EQ(list_cashflow_text(app_, kind, KeyOrder::Ascending).text, lan.dump());
  }
}

TEST_F(JsonListsTest, AnAccountLedgerIsItsEntriesJsonForm) {
  const int64_t max = std::numeric_limits<int64_t>::max(), min = std::numeric_limits<int64_t>::min();
  conn().execute("INSERT INTO financial_accounts (name, is_active) VALUES (?1, 1)", {kAwkward});
  const int64_t other = conn().last_insert_rowid();
  conn().execute("INSERT INTO expenses (id, expense_number, expense_date, category_id, amount, total_amount, "
                 "supplier_name) VALUES (5, 'EXP-5', '2024-01-01', ?1, 1, 1, ?2)",
                 {expense_category_, kAwkward});
  // A manual payment that settled two numbered invoices of a contact.
  conn().execute_batch(
      "INSERT INTO contacts (id, name) VALUES (7, 'رضا \"ر\"');"
      "INSERT INTO contact_manual_payments (id, contact_id, payment_type, payment_date) VALUES (8, 7, 'out', '2024-01-01');"
      "INSERT INTO documents (id, contact_id, date, invoice_number) VALUES (9, 7, '2024-01-01', 'F-1'), "
      "(10, 7, '2024-01-01', 'F-2');"
      "INSERT INTO document_payments (document_id, payment_date, payment_amount, manual_payment_id) VALUES "
      "(9, '2024-01-01', 1, 8), (10, '2024-01-01', 1, 8), (10, '2024-01-02', 1, 8);");
  const std::string insert =
      "INSERT INTO account_ledger_entries (id, account_id, entry_date, amount, direction, source_type, source_id, "
      "counterparty_account_id, description, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)";
  conn().execute(insert, {1, cash_, "2024-01-01", min, "in", "opening", nullptr, nullptr, nullptr, "2024-01-01 00:00:00"});
  conn().execute(insert, {2, cash_, "2024-01-02", max, "out", "transfer", 3, other, kAwkward, kAwkward});
  conn().execute(insert, {3, cash_, "2024-01-03", -1, "out", "expense", 5, nullptr, "", ""});
  conn().execute(insert, {max, cash_, kAwkward, 0, kAwkward, "manual_payment", 8, nullptr, nullptr, "2024-01-04"});
  const Json records = json_array(get_account_ledger(app_, cash_));
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records[3]["linked_invoice_numbers"], "F-1,F-2");
  EXPECT_EQ(account_ledger_text(app_, cash_, KeyOrder::Declared).text, records.dump());
  EXPECT_EQ(account_ledger_text(app_, cash_, KeyOrder::Ascending).text, to_lan_json(records).dump());
  EXPECT_EQ(account_ledger_text(app_, other, KeyOrder::Declared).text, "[]");
}

TEST_F(JsonListsTest, NotificationsAreTheirRowsJsonForm) {
  const std::string insert = "INSERT INTO notifications (level, title, message, is_read, created_at) VALUES (?1, ?2, ?3, ?4, ?5)";
  conn().execute(insert, {"info", kAwkward, nullptr, 0, "2024-01-01"});
  conn().execute(insert, {"error", "", kAwkward, 1, kAwkward});
  conn().execute(insert, {"warning", "t", "", 7, ""});
  const Json records = json_array(get_notifications(app_, -1));
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(notifications_text(app_, -1, KeyOrder::Declared).text, records.dump());
  EXPECT_EQ(notifications_text(app_, -1, KeyOrder::Ascending).text, to_lan_json(records).dump());
  EXPECT_EQ(notifications_text(app_, 1, KeyOrder::Declared).text, json_array(get_notifications(app_, 1)).dump());
}

TEST_F(JsonListsTest, TheSmsLogIsItsEntriesJsonFormUnderEveryFilter) {
  const int64_t max = std::numeric_limits<int64_t>::max();
  conn().execute("INSERT INTO contacts (id, name) VALUES (7, ?1)", {kAwkward});
  conn().execute("INSERT INTO sms_campaigns (id, title) VALUES (?1, ?2)", {max, kAwkward});
  const std::string insert = "INSERT INTO sms_log (id, contact_id, phone, message, direction, status, campaign_id, "
                             "response, sent_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)";
  conn().execute(insert, {1, nullptr, "0912", "سلام", "outbound", "sent", nullptr, nullptr, "2024-01-01 10:00:00"});
  conn().execute(insert, {2, 7, kAwkward, kAwkward, kAwkward, kAwkward, max, kAwkward, "2024-01-02 10:00:00"});
  conn().execute(insert, {max, 7, "", "", "", "", nullptr, "", "2024-01-03 10:00:00"});
  const struct {
    std::optional<int64_t> limit, offset;
    std::optional<std::string> search;
    std::optional<int64_t> contact;
  } cases[] = {
      {-1, std::nullopt, std::nullopt, std::nullopt},
      {std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      {1, 1, std::nullopt, std::nullopt},
      {-1, std::nullopt, std::string("سلام"), std::nullopt},
      {-1, std::nullopt, std::nullopt, int64_t{7}},
      {-1, std::nullopt, std::string("\"\'"), int64_t{7}},
      {-1, std::nullopt, std::nullopt, int64_t{8}},
  };
  for (const auto& c : cases) {
    const Json records = json_array(get_sms_log(app_, c.limit, c.offset, c.search, c.contact));
    EXPECT_EQ(sms_log_text(app_, c.limit, c.offset, c.search, c.contact, KeyOrder::Declared).text, records.dump());
    EXPECT_EQ(sms_log_text(app_, c.limit, c.offset, c.search, c.contact, KeyOrder::Ascending).text,
              to_lan_json(records).dump());
  }
  EXPECT_EQ(json_array(get_sms_log(app_, -1, std::nullopt, std::nullopt, std::nullopt)).size(), 3u);
}

TEST_F(JsonListsTest, ARowThatDoesNotReadFailsTheTextListWithTheRecordListsText) {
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
    conn().execute_batch("DELETE FROM expenses");
    add_cashflow_rows("expenses", "expense_number", "expense_date", "supplier", expense_category_);
    conn().execute_batch(c.change);
    std::string expected;
    try {
      list_cashflow(app_, CashflowKind::Expense);
      FAIL() << "the record list read";
    } catch (const AppError& e) {
      expected = e.what();
    }
    try {
      list_cashflow_text(app_, CashflowKind::Expense, KeyOrder::Declared);
      ADD_FAILURE() << "the text list was written";
    } catch (const AppError& e) {
      EXPECT_EQ(std::string(e.what()), expected);
    }
    const Reply r = run_command_blocking(app_, "get_expenses", Json::object());
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, expected);
  }
}

TEST_F(JsonListsTest, TheCommandAnswersTheTextAndTheEnvelopeCarriesItUnchanged) {
  add_cashflow_rows("expenses", "expense_number", "expense_date", "supplier", expense_category_);
  const std::string text = list_cashflow_text(app_, CashflowKind::Expense, KeyOrder::Declared).text;
  Reply r = run_command_blocking(app_, "get_expenses", Json::object());
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_TRUE(r.text.has_value());
  EXPECT_EQ(r.text->text, text);
  EXPECT_TRUE(r.value.is_null());
  EXPECT_EQ(r.answer(), Json::parse(text));
  EXPECT_EQ(r.envelope().dump(), R"({"ok":true,"value":)" + text + "}");
  EXPECT_EQ(std::move(r).envelope_text(), R"({"ok":true,"value":)" + text + "}");
}

}  // namespace
}  // namespace varqesh
