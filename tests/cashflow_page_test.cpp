// The cashflow lists a page at a time: the Jalali calendar and the day of a stored date they filter
// by, the SQL functions every connection offers for them, and the page queries on a small book whose
// records hold every kind of stored date, Persian and Latin digits and a category with a parent. A
// page is checked against the matching slice of the whole list, on both channels' key orders.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "areas/cashflow/cashflow.h"
#include "dispatch/dispatcher.h"
#include "support/ledger_invariant.h"
#include "support/temp_home.h"
#include "util/jalali.h"
#include "util/text.h"
#include "util/utf8.h"

namespace varqesh {
namespace {

using testing::error_text_of;
using testing::read_text_file;
using testing::without_zwnj;
constexpr CashflowKind kExpense = CashflowKind::Expense;
constexpr CashflowKind kIncome = CashflowKind::Income;

TEST(JalaliCalendar, KnownDaysBothWays) {
  struct Pair {
    CivilDay jalali, gregorian;
  };
  const Pair pairs[] = {
      {{1403, 12, 30}, {2025, 3, 20}},  // the last day of a leap year
      {{1404, 1, 1}, {2025, 3, 21}},   {{1404, 10, 15}, {2026, 1, 5}},  {{1405, 8, 15}, {2026, 11, 6}},
      {{1403, 1, 1}, {2024, 3, 20}},   {{1399, 12, 30}, {2021, 3, 20}}, {{1400, 1, 1}, {2021, 3, 21}},
      {{1402, 12, 29}, {2024, 3, 19}}, {{1403, 11, 10}, {2025, 1, 29}}, {{1403, 12, 10}, {2025, 2, 28}},
      {{1378, 10, 11}, {2000, 1, 1}},  {{1408, 12, 30}, {2030, 3, 20}},
  };
  for (const Pair& p : pairs) {
    SCOPED_TRACE(iso_day_text(p.gregorian));
    EXPECT_TRUE(is_valid_jalali(p.jalali));
    EXPECT_EQ(jalali_to_gregorian(p.jalali), p.gregorian);
    EXPECT_EQ(gregorian_to_jalali(p.gregorian), p.jalali);
  }
  for (int leap : {1399, 1403, 1408, 1412}) EXPECT_TRUE(is_jalali_leap_year(leap)) << leap;
  for (int common : {1400, 1401, 1402, 1404, 1405}) EXPECT_FALSE(is_jalali_leap_year(common)) << common;
  EXPECT_FALSE(is_valid_jalali({1404, 12, 30}));
  EXPECT_FALSE(is_valid_jalali({1404, 7, 31}));
  EXPECT_TRUE(is_valid_jalali({1404, 6, 31}));
  EXPECT_FALSE(is_valid_jalali({1404, 13, 1}));
  EXPECT_TRUE(is_valid_gregorian({2024, 2, 29}));
  EXPECT_TRUE(is_valid_gregorian({2000, 2, 29}));
  EXPECT_FALSE(is_valid_gregorian({2100, 2, 29}));
  EXPECT_FALSE(is_valid_gregorian({2025, 2, 29}));
  EXPECT_FALSE(is_valid_gregorian({2025, 4, 31}));
}

// Every day of four decades goes to a valid Jalali day and back, and consecutive days stay
// consecutive: a wrong month length or leap year anywhere breaks the chain.
TEST(JalaliCalendar, EveryDayOfFourDecadesRoundTripsInSequence) {
  CivilDay previous = gregorian_to_jalali({1999, 12, 31});
  for (CivilDay g{2000, 1, 1}; g.year < 2040;) {
    const CivilDay j = gregorian_to_jalali(g);
    ASSERT_TRUE(is_valid_jalali(j)) << iso_day_text(g);
    ASSERT_EQ(jalali_to_gregorian(j), g) << iso_day_text(g);
    const bool next_day = j.year == previous.year && j.month == previous.month && j.day == previous.day + 1;
    const bool next_month = j.year == previous.year && j.month == previous.month + 1 && j.day == 1;
    const bool next_year = j.year == previous.year + 1 && j.month == 1 && j.day == 1;
    ASSERT_TRUE(next_day || next_month || next_year) << iso_day_text(g);
    previous = j;
    if (++g.day > 31 || !is_valid_gregorian(g)) {
      g.day = 1;
      if (++g.month > 12) {
        g.month = 1;
        ++g.year;
      }
    }
  }
}

TEST(RecordDay, OfEveryStoredForm) {
  struct Case {
    const char* stored;
    const char* day;  // nullptr: no day
  };
  const Case cases[] = {
      {"2025-03-20", "2025-03-20"},
      {"2025-03-20T10:15:00", "2025-03-20"},
      {"2025-03-20 10:15:00", "2025-03-20"},
      {"2025-03-20x", nullptr},
      {"2025-02-29", nullptr},
      {"2024-02-29", "2024-02-29"},
      {"2025-3-20", nullptr},
      {"1403/12/30", "2025-03-20"},
      {"1403/1/1", "2024-03-20"},
      {"۱۴۰۳/۱۲/۳۰", "2025-03-20"},
      {"۱۴۰۴/۱/۱", "2025-03-21"},
      {"1404/12/30", nullptr},  // 1404 is no leap year
      {"1403/13/01", nullptr},
      {"1403/00/10", nullptr},
      {"2025/3/20", "2025-03-20"},
      {"1700/01/01", "1700-01-01"},
      {"2200/12/31", "2200-12-31"},
      {"2201/01/01", nullptr},
      {"2025/02/30", nullptr},
      {"1403/001/01", nullptr},
      {"14031/01/01", nullptr},
      {"1403/01/01 ", nullptr},
      {"1403/01/", nullptr},
      {"", nullptr},
      {"not a date", nullptr},
      {"\xff\xfe/01/01", nullptr},
  };
  for (const Case& c : cases) {
    const auto day = record_day(c.stored);
    if (c.day == nullptr) {
      EXPECT_FALSE(day.has_value()) << c.stored << " gave " << iso_day_text(*day);
    } else {
      ASSERT_TRUE(day.has_value()) << c.stored;
      EXPECT_EQ(iso_day_text(*day), c.day) << c.stored;
    }
  }
  EXPECT_EQ(jalali_day_text({2024, 7, 30}), "1403/05/09");
}

// A key that pins a year, and perhaps a month and a day, gives one run of days: exactly the days of
// the years around it whose Jalali text holds the key, found here by writing every day's text.
TEST(JalaliCalendar, DaysStartingWithAKeyAreTheDaysWhoseTextHoldsIt) {
  const char* const keys[] = {"1403",       "1403/",      "1403/0",     "1403/1",    "1403/2",    "1403/05",
                              "1403/05/",   "1403/05/0",  "1403/05/3",  "1403/06/3", "1403/07/3", "1403/12/3",
                              "1404/12/3",  "1404/12/29", "1404/12/30", "1403/13",   "1403/00",   "1403/05/00",
                              "1403/05/32", "1403/05/09", "1399/12/30"};
  std::vector<CivilDay> days;  // every day from 1398 to 1406, in order
  for (CivilDay g = jalali_to_gregorian({1398, 1, 1}); gregorian_to_jalali(g).year < 1407;) {
    days.push_back(g);
    if (++g.day > 31 || !is_valid_gregorian(g)) {
      g.day = 1;
      if (++g.month > 12) {
        g.month = 1;
        ++g.year;
      }
    }
  }
  for (const char* key : keys) {
    SCOPED_TRACE(key);
    std::vector<CivilDay> holding;
    for (const CivilDay& g : days) {
      if (jalali_day_text(g).find(key) != std::string::npos) holding.push_back(g);
    }
    const auto run = jalali_days_starting_with(key);
    ASSERT_TRUE(run.has_value());
    if (holding.empty()) {
      EXPECT_TRUE(run->empty()) << iso_day_text(run->first) << " " << iso_day_text(run->last);
      continue;
    }
    ASSERT_FALSE(run->empty());
    EXPECT_EQ(iso_day_text(run->first), iso_day_text(holding.front()));
    EXPECT_EQ(iso_day_text(run->last), iso_day_text(holding.back()));
    // One run: as many days as lie between its ends.
    const auto first = std::find(days.begin(), days.end(), holding.front());
    const auto last = std::find(days.begin(), days.end(), holding.back());
    EXPECT_EQ(static_cast<size_t>(last - first + 1), holding.size());
  }
  // Keys a day's text may hold elsewhere than at its start, or outside the table's years.
  for (const char* key : {"403/05", "05/09", "/1403", "14031", "1403//", "1403/5/", "1403/05/091", "140", "3177",
                          "3177/01", "1403x", "1403/05-09"}) {
    EXPECT_FALSE(jalali_days_starting_with(key).has_value()) << key;
  }
  EXPECT_TRUE(jalali_days_starting_with("3176").has_value());
  EXPECT_TRUE(jalali_days_starting_with("0000").has_value());
}

class CashflowSqlFunctions : public testing::BookTest {
 protected:
  // The function's answer to the argument written as SQL: its text (a number as its digits), or
  // "NULL".
  std::string call(const std::string& function, const std::string& argument_sql) {
    return conn().query_row("SELECT CAST(" + function + "(" + argument_sql + ") AS TEXT)", {},
                            [](const Row& r) { return r.is_null(0) ? std::string("NULL") : r.text(0); });
  }
};

TEST_F(CashflowSqlFunctions, AnswerEdgeTexts) {
  struct Case {
    const char* function;
    const char* argument;
    std::string expected;
  };
  const Case cases[] = {
      {"search_key", "NULL", "NULL"},
      {"search_key", "''", ""},
      {"search_key", "'ABC abc'", "abc abc"},
      {"search_key", "'۰۱۲۳۴۵۶۷۸۹ ٠١٢٣٤٥٦٧٨٩'", "0123456789 0123456789"},
      {"search_key", "'ÄÖ ΣΑΣ Жук İ'", "äö σασ жук i"},
      {"search_key", "'شرکت‌ها'", "شرکتها"},
      // Arabic keyboards' yeh (and alef maksura) and kaf are the Persian letters.
      {"search_key", "'كاظم يزدي ى'", "کاظم یزدی ی"},
      {"search_key", "CAST(X'41FF42C3' AS TEXT)", "a\uFFFDb\uFFFD"},
      {"search_key", "12", "12"},
      // The grouping marks of amounts: the Persian one anywhere, the Latin comma between digits.
      {"search_key", "'۳۰۰٬۰۰۰ و ۲٬'", "300000 و 2"},
      {"search_key", "'1,250,000 ٣,٠٠٠ ۴,5'", "1250000 3000 45"},
      {"search_key", "'الف، ب, ج 12, 3 ,4 5,'", "الف، ب, ج 12, 3 ,4 5,"},
      {"search_key_has", "'مبلغ ۳۰۰٬۰۰۰ تومان', '300000'", "1"},
      {"search_key_has", "'Fare ۱۲۳', '123'", "1"},
      {"search_key_has", "'ABC', 'abc'", "1"},
      {"search_key_has", "'abc', 'ABC'", "0"},  // the second is a key already
      {"search_key_has", "'abc', ''", "1"},
      {"search_key_has", "'آقای كاظم يزدي', 'کاظم یزدی'", "1"},
      {"search_key_has", "'شرکت تأمین کالا', 'تامین'", "1"},
      {"search_key_has", "NULL, 'a'", "0"},
      {"search_key_has", "'a', NULL", "0"},
      {"search_key_has", "CAST(X'41FF' AS TEXT), 'a\uFFFD'", "1"},
      {"record_day", "NULL", "NULL"},
      {"record_day", "''", "NULL"},
      {"record_day", "'۱۴۰۳/۱۲/۳۰'", "2025-03-20"},
      {"record_day", "'2025-03-20T23:59:59'", "2025-03-20"},
      {"record_day", "CAST(X'FFFF2D3031' AS TEXT)", "NULL"},
      {"record_day", "20250320", "NULL"},
      {"record_jalali_day", "NULL", "NULL"},
      {"record_jalali_day", "'2025-03-20'", "1403/12/30"},
      {"record_jalali_day", "'1403/5/9'", "1403/05/09"},
      {"record_jalali_day", "'1404/12/30'", "NULL"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(call(c.function, c.argument), c.expected) << c.function << "(" << c.argument << ")";
  }
  EXPECT_EQ(search_key("ABC ۱۲۳"), "abc 123");
}

// The page's searchKey is held to the same table (ui/src/kit/formatting.test.ts): a text the page
// finds in a list it holds, the book finds in a page it reads.
TEST_F(CashflowSqlFunctions, MakeTheKeysOfTheSharedTable) {
  const Json table = Json::parse(read_text_file(std::filesystem::path(VARQESH_TEST_DATA_DIR) / "search_keys.json"));
  ASSERT_FALSE(table.at("keys").empty());
  for (const Json& c : table.at("keys")) {
    const std::string text = c.at(0), key = c.at(1), why = c.at(2);
    EXPECT_EQ(search_key(text), key) << why;
    EXPECT_EQ(conn().query_row("SELECT search_key(?1), search_key_has(?1, ?2)", {text, key},
                               [](const Row& r) { return r.text(0) + "|" + std::to_string(r.integer(1)); }),
              key + "|1")
        << why;
  }
}

// Every character of the Arabic block (U+0600-U+06FF), alone and between two letters: its digits
// made Latin; the grouping mark, the tatweel, the marks and the superscript alef left out; the
// Arabic yeh, alef maksura, yeh with hamza and kaf made Persian; the alefs with hamza and the alef
// wasla made alef, the waw with hamza waw, the teh marbuta heh; every other character kept as it is.
TEST(SearchKey, EveryCharacterOfTheArabicBlock) {
  for (char32_t cp = 0x0600; cp <= 0x06FF; ++cp) {
    std::string ch;
    append_utf8(ch, cp);
    std::string expected;
    if (cp >= 0x06F0 && cp <= 0x06F9)
      expected = std::string(1, static_cast<char>('0' + (cp - 0x06F0)));
    else if (cp >= 0x0660 && cp <= 0x0669)
      expected = std::string(1, static_cast<char>('0' + (cp - 0x0660)));
    else if (cp == 0x066C || cp == 0x0640 || (cp >= 0x064B && cp <= 0x065F) || cp == 0x0670)
      expected = "";
    else if (cp == 0x064A || cp == 0x0649 || cp == 0x0626)
      expected = "\u06CC";
    else if (cp == 0x0643)
      expected = "\u06A9";
    else if (cp == 0x0623 || cp == 0x0625 || cp == 0x0671)
      expected = "\u0627";
    else if (cp == 0x0624)
      expected = "\u0648";
    else if (cp == 0x0629)
      expected = "\u0647";
    else
      expected = ch;
    SCOPED_TRACE(static_cast<unsigned>(cp));
    EXPECT_EQ(search_key(ch), expected);
    EXPECT_EQ(search_key("\u0628" + ch + "\u0628"), "\u0628" + expected + "\u0628");
  }
}

// SQLite lets only deterministic functions into an index expression.
TEST_F(CashflowSqlFunctions, AreDeterministic) {
  conn().execute_batch("CREATE TEMP TABLE probe (x TEXT)");
  for (const char* call : {"search_key(x)", "search_key_has(x, 'a')", "record_day(x)", "record_jalali_day(x)"}) {
    const std::string name = std::string(call).substr(0, std::string(call).find('('));
    EXPECT_NO_THROW(conn().execute_batch("CREATE INDEX temp.probe_" + name + " ON probe (" + call + ")")) << call;
  }
}

class CashflowPageTest : public testing::LedgerBookTest {
 protected:
  void SetUp() override {
    LedgerBookTest::SetUp();
    transport_ = category("Transport", std::nullopt);
    taxi_ = category("Taxi", transport_);
    office_ = category("Office", std::nullopt);
    expense(1, "1403/12/30", taxi_, "Ali Reza", "Fare ۱۲۳", "cash", "paid", 100);
    expense(2, "2025-03-21T08:30:00", office_, nullptr, "ABC paper", "card", "pending", 200);
    expense(3, "2025-03-21", transport_, "شرکت ۴۵", nullptr, "cheque", "pending", 300);
    expense(4, "not a date", office_, nullptr, "abc", "cash", "cancelled", 400);
    expense(5, "۱۴۰۴/۱/۱", taxi_, "ALI", nullptr, "cash", "paid", 500);
    {
      ForeignKeysOff unchecked(conn());
      expense(6, "2025-03-19", 9999, "Ali", "no category row", "cash", "pending", 600);
    }
    expense(7, "1404/12/30", office_, nullptr, "x", "cash", "paid", 700);
  }

  int64_t category(const char* name, std::optional<int64_t> parent) {
    conn().execute("INSERT INTO expense_categories (name, parent_id, sort_order) VALUES (?1, ?2, 99)", {name, parent});
    return conn().last_insert_rowid();
  }
  void expense(int64_t id, const char* date, int64_t category, const char* supplier, const char* description,
               const char* method, const char* status, int64_t total) {
    conn().execute(
        "INSERT INTO expenses (id, expense_number, expense_date, category_id, amount, total_amount, "
        "supplier_name, description, payment_method, payment_status) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?5, ?6, ?7, ?8, ?9)",
        {id, "EXP-00000" + std::to_string(id), date, category, total, supplier ? SqlValue(supplier) : SqlValue(),
         description ? SqlValue(description) : SqlValue(), method, status});
  }

  // The page as the command answers it on a channel of that key order.
  std::string page_in(KeyOrder order, CashflowKind kind, const CashflowQuery& q) {
    const AnswerKeyOrderScope key_order(order);
    return cashflow_page_text(app_, kind, q).text;
  }

  // The page the query should answer: the whole list's rows with those ids, in list order, cut by
  // the query's offset and limit, in the same key order.
  std::string expected_page(CashflowKind kind, const std::set<int64_t>& ids, const CashflowQuery& q,
                            KeyOrder order = KeyOrder::Declared) {
    const AnswerKeyOrderScope key_order(order);
    const Json list = Json::parse(list_cashflow_text(app_, kind).text);
    Json matching = Json::array();
    for (const Json& row : list) {
      if (ids.count(row["id"].get<int64_t>())) matching.push_back(row);
    }
    Json rows = Json::array();
    const size_t from = static_cast<size_t>(q.offset.value_or(0));
    for (size_t i = from; i < matching.size() && (!q.limit || i < from + static_cast<size_t>(*q.limit)); ++i)
      rows.push_back(matching[i]);
    return Json{{"rows", rows}, {"total", matching.size()}}.dump();
  }

  int64_t transport_ = 0, taxi_ = 0, office_ = 0;
};

CashflowQuery search_for(const char* text, bool match_date = false) {
  CashflowQuery q;
  q.search = text;
  q.match_date = match_date;
  return q;
}

TEST_F(CashflowPageTest, EachFilterAloneAndCombined) {
  struct Case {
    const char* what;
    CashflowQuery query;
    std::set<int64_t> ids;
  };
  auto with = [](auto set) {
    CashflowQuery q;
    set(q);
    return q;
  };
  const std::set<int64_t> all = {1, 2, 3, 4, 5, 7};  // 6's category row is missing
  const Case cases[] = {
      {"nothing", {}, all},
      {"empty search", search_for(""), all},
      {"blank search", search_for(" \t "), all},
      {"party, any case", search_for("ali"), {1, 5}},
      {"trimmed", search_for("  ALI  "), {1, 5}},
      {"description, either case", search_for("ABC"), {2, 4}},
      {"description, lower case", search_for("abc"), {2, 4}},
      {"Persian digits stored, Latin typed", search_for("123"), {1}},
      {"Persian digits typed", search_for("۱۲۳"), {1}},
      {"Arabic-Indic digits typed", search_for("٤٥"), {3}},
      {"Persian party", search_for("شرکت"), {3}},
      {"number", search_for("exp-000003"), {3}},
      {"category label with parent", search_for("transport / taxi"), {1, 5}},
      {"parent's name", search_for("Transport"), {1, 3, 5}},
      {"no match", search_for("zzz"), {}},
      {"a day without match_date", search_for("1403/12/30"), {}},
      {"a day with match_date", search_for("1403/12/30", true), {1}},
      {"a Jalali month", search_for("1404/01", true), {2, 3, 5}},
      {"a day in Persian digits", search_for("۱۴۰۴/۰۱/۰۱", true), {2, 3, 5}},
      {"text with match_date", search_for("ali", true), {1, 5}},
      {"a day's digits beside text", search_for("1403 ali", true), {}},
      {"category", with([&](CashflowQuery& q) { q.category_ids = std::vector<int64_t>{taxi_}; }), {1, 5}},
      {"category with its child",
       with([&](CashflowQuery& q) {
         q.category_ids = std::vector<int64_t>{transport_, taxi_};
       }),
       {1, 3, 5}},
      {"no category", with([](CashflowQuery& q) { q.category_ids = std::vector<int64_t>{}; }), {}},
      {"a category without its row", with([](CashflowQuery& q) { q.category_ids = std::vector<int64_t>{9999}; }), {}},
      {"method", with([](CashflowQuery& q) { q.payment_method = "card"; }), {2}},
      {"status", with([](CashflowQuery& q) { q.payment_status = "pending"; }), {2, 3}},
      {"status and method",
       with([](CashflowQuery& q) {
         q.payment_status = "pending";
         q.payment_method = "cheque";
       }),
       {3}},
      {"from", with([](CashflowQuery& q) { q.date_from = "2025-03-21"; }), {2, 3, 5}},
      {"to", with([](CashflowQuery& q) { q.date_to = "2025-03-20"; }), {1}},
      {"one day",
       with([](CashflowQuery& q) {
         q.date_from = "2025-03-21";
         q.date_to = "2025-03-21";
       }),
       {2, 3, 5}},
      {"after every day", with([](CashflowQuery& q) { q.date_from = "2025-03-22"; }), {}},
      {"everything at once",
       with([&](CashflowQuery& q) {
         q.search = "ali";
         q.category_ids = std::vector<int64_t>{transport_, taxi_};
         q.payment_status = "paid";
         q.date_from = "2025-03-21";
         q.date_to = "2025-12-31";
       }),
       {5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (KeyOrder order : {KeyOrder::Declared, KeyOrder::Ascending}) {
      EXPECT_EQ(page_in(order, kExpense, c.query), expected_page(kExpense, c.ids, c.query, order));
    }
  }
}

TEST_F(CashflowPageTest, OffsetAndLimitCutThePage) {
  struct Case {
    std::optional<int64_t> offset, limit;
  };
  const Case cases[] = {
      {0, 1},           {0, 2}, {2, 2}, {5, 2}, {5, std::nullopt}, {6, 1}, {100, std::nullopt}, {std::nullopt, 1000},
      {3, std::nullopt}};
  const std::set<int64_t> all = {1, 2, 3, 4, 5, 7};
  for (const Case& c : cases) {
    CashflowQuery q;
    q.offset = c.offset;
    q.limit = c.limit;
    SCOPED_TRACE(std::to_string(c.offset.value_or(-1)) + " " + std::to_string(c.limit.value_or(-1)));
    for (KeyOrder order : {KeyOrder::Declared, KeyOrder::Ascending})
      EXPECT_EQ(page_in(order, kExpense, q), expected_page(kExpense, all, q, order));
  }
}

TEST_F(CashflowPageTest, RefusesBadBoundsAndCuts) {
  struct Case {
    Json query;
    std::string refusal;
  };
  const std::string bad_date = "تاریخ معتبر نیست";
  const Case cases[] = {
      {{{"date_from", "2025-02-30"}}, bad_date},
      {{{"date_to", "1403/01/01"}}, bad_date},
      {{{"date_from", "2025-3-1"}}, bad_date},
      {{{"date_to", ""}}, bad_date},
      {{{"date_from", "2025-03-01T00:00:00"}}, bad_date},
      {{{"offset", -1}}, without_zwnj(kNegativeOffsetText)},
      {{{"limit", 0}}, without_zwnj(kPageLimitText)},
      {{{"limit", -1}}, without_zwnj(kPageLimitText)},
      {{{"limit", 1001}}, without_zwnj(kPageLimitText)},
      {{{"offset", "1"}},
       "invalid args `query` for command `get_expenses_page`: invalid type: string \"1\", expected i64"},
      {{{"category_ids", 3}},
       "invalid args `query` for command `get_expenses_page`: invalid type: integer `3`, expected a sequence"},
  };
  for (const Case& c : cases) {
    const Reply r = run_command_blocking(app_, "get_expenses_page", Json{{"query", c.query}});
    EXPECT_FALSE(r.ok) << c.query.dump();
    EXPECT_EQ(without_zwnj(r.error), c.refusal) << c.query.dump();
  }
}

TEST_F(CashflowPageTest, CommandsAnswerThePageAndSingleRecords) {
  const Reply page = run_command_blocking(app_, "get_expenses_page",
                                          Json{{"query", {{"search", "ali"}, {"limit", 1}, {"offset", 1}}}});
  ASSERT_TRUE(page.ok) << page.error;
  ASSERT_TRUE(page.text.has_value());
  CashflowQuery q = search_for("ali");
  q.limit = 1;
  q.offset = 1;
  EXPECT_EQ(page.text->text, expected_page(kExpense, {1, 5}, q));

  const Json list = Json::parse(list_cashflow_text(app_, kExpense).text);
  for (const Json& row : list) {
    const Reply one = run_command_blocking(app_, "get_expense", Json{{"id", row["id"]}});
    ASSERT_TRUE(one.ok && one.text.has_value()) << one.error;
    EXPECT_EQ(one.text->text, row.dump());
  }
  for (int64_t missing : {int64_t{6}, int64_t{8}, std::numeric_limits<int64_t>::max()}) {
    const Reply none = run_command_blocking(app_, "get_expense", Json{{"id", missing}});
    ASSERT_TRUE(none.ok && none.text.has_value()) << none.error;
    EXPECT_EQ(none.text->text, "null") << missing;
  }
}

TEST_F(CashflowPageTest, IncomesSearchTheirOwnParty) {
  conn().execute("INSERT INTO income_categories (name) VALUES ('Fees')");
  const int64_t fees = conn().last_insert_rowid();
  conn().execute(
      "INSERT INTO incomes (id, income_number, income_date, category_id, amount, total_amount, "
      "customer_name) VALUES (1, 'INC-000001', '1403/05/09', ?1, 10, 10, 'Sara'), "
      "(2, 'INC-000002', '2024-07-31', ?1, 20, 20, 'Omid')",
      {fees});
  CashflowQuery q = search_for("SARA");
  EXPECT_EQ(cashflow_page_text(app_, kIncome, q).text, expected_page(kIncome, {1}, q));
  q = search_for("1403/05/10", true);
  EXPECT_EQ(page_in(KeyOrder::Ascending, kIncome, q), expected_page(kIncome, {2}, q, KeyOrder::Ascending));
  EXPECT_EQ(cashflow_record_text(app_, kIncome, 2).text, Json::parse(list_cashflow_text(app_, kIncome).text)[0].dump());
}

// The unfiltered first page walks the date index in the list's order and stops after its rows: no
// sort of the whole table. Every statement the page runs is traced with the number of sorts it made.
TEST_F(CashflowPageTest, UnfilteredFirstPageSortsNothing) {
  struct Traced {
    std::vector<std::pair<std::string, int>> statements;  // its SQL, its sort count
  } traced;
  auto on_profile = [](unsigned, void* context, void* statement, void*) -> int {
    auto* stmt = static_cast<sqlite3_stmt*>(statement);
    static_cast<Traced*>(context)->statements.emplace_back(sqlite3_sql(stmt),
                                                           sqlite3_stmt_status(stmt, SQLITE_STMTSTATUS_SORT, 0));
    return 0;
  };
  sqlite3_trace_v2(conn().handle(), SQLITE_TRACE_PROFILE, on_profile, &traced);
  CashflowQuery q;
  q.limit = 20;
  cashflow_page_text(app_, kExpense, q);
  sqlite3_trace_v2(conn().handle(), 0, nullptr, nullptr);
  int pages = 0;
  for (const auto& [sql, sorts] : traced.statements) {
    if (sql.find(" LIMIT ") == std::string::npos) continue;
    ++pages;
    EXPECT_EQ(sorts, 0) << sql;
  }
  EXPECT_EQ(pages, 1);
}

// The filters by day answer the same whether a record's day is stored or, as for the rows above
// (written without it), still to be worked out from its date; and a mix of both.
TEST_F(CashflowPageTest, StoredDaysAnswerAsTheDatesDo) {
  auto with = [](auto set) {
    CashflowQuery q;
    set(q);
    return q;
  };
  const struct {
    const char* what;
    CashflowQuery query;
    std::set<int64_t> ids;
  } cases[] = {
      {"from", with([](CashflowQuery& q) { q.date_from = "2025-03-20"; }), {1, 2, 3, 5}},
      {"to", with([](CashflowQuery& q) { q.date_to = "2025-03-21"; }), {1, 2, 3, 5}},
      {"before every day", with([](CashflowQuery& q) { q.date_to = "2025-03-19"; }), {}},
      {"a single day",
       with([](CashflowQuery& q) {
         q.date_from = "2025-03-20";
         q.date_to = "2025-03-20";
       }),
       {1}},
      {"a Jalali year", search_for("1403", true), {1}},
      {"a Jalali month", search_for("1404/01", true), {2, 3, 5}},
      {"a Jalali month, its tens", search_for("1404/0", true), {2, 3, 5}},
      {"a day in Persian digits", search_for("۱۴۰۴/۰۱/۰۱", true), {2, 3, 5}},
      {"a month and a day", search_for("12/30", true), {1}},
      {"a day's digits", search_for("/01", true), {2, 3, 5}},
      {"a month without days", search_for("1404/13", true), {}},
  };
  auto check_all = [&](const char* state) {
    SCOPED_TRACE(state);
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      EXPECT_EQ(cashflow_page_text(app_, kExpense, c.query).text, expected_page(kExpense, c.ids, c.query));
    }
  };
  check_all("no day stored");
  conn().execute("UPDATE expenses SET expense_day = COALESCE(record_day(expense_date), '') WHERE id IN (1, 2, 4)");
  check_all("some days stored");
  conn().execute("UPDATE expenses SET expense_day = COALESCE(record_day(expense_date), '')");
  check_all("every day stored");
}

// Recording and editing store each record's day beside its date, so the filter by day finds an
// edited record on its new day and no longer on its old one.
TEST_F(CashflowPageTest, WritersKeepTheDayOfTheDate) {
  CashflowInput in;
  in.date = " 1403/05/09 ";
  in.category_id = office_;
  in.amount = 10;
  in.payment_status = "pending";
  const int64_t expense = add_cashflow(app_, kExpense, in, std::nullopt);
  in.category_id = conn().query_integer("SELECT MIN(id) FROM income_categories");
  const int64_t income = add_cashflow(app_, kIncome, in, std::nullopt);
  auto day_of = [&](const char* table, const char* column, int64_t id) {
    return conn().query_row(std::string("SELECT ") + column + " FROM " + table + " WHERE id = ?1", {id},
                            [](const Row& r) { return r.opt_text(0); });
  };
  EXPECT_EQ(day_of("expenses", "expense_day", expense), "2024-07-30");
  EXPECT_EQ(day_of("incomes", "income_day", income), "2024-07-30");

  in.number = "EXP-000100";
  in.date = "۱۴۰۴/۱/۱";
  update_cashflow(app_, kExpense, expense, in);
  EXPECT_EQ(day_of("expenses", "expense_day", expense), "2025-03-21");
  in.date = "no day";
  update_cashflow(app_, kIncome, income, in);
  EXPECT_EQ(day_of("incomes", "income_day", income), "");

  CashflowQuery old_day;
  old_day.date_from = old_day.date_to = "2024-07-30";
  EXPECT_EQ(Json::parse(cashflow_page_text(app_, kExpense, old_day).text)["total"], 0);
  CashflowQuery new_day;
  new_day.date_from = new_day.date_to = "2025-03-21";
  EXPECT_EQ(cashflow_page_text(app_, kExpense, new_day).text, expected_page(kExpense, {2, 3, 5, expense}, new_day));
}

// The steps of a statement's plan, its parameters left unbound.
std::string query_plan(Connection& conn, const std::string& sql) {
  std::string plan;
  sqlite3_stmt* explain = nullptr;
  if (sqlite3_prepare_v2(conn.handle(), ("EXPLAIN QUERY PLAN " + sql).c_str(), -1, &explain, nullptr) != SQLITE_OK) {
    return "<no plan: " + std::string(sqlite3_errmsg(conn.handle())) + ">";
  }
  while (sqlite3_step(explain) == SQLITE_ROW)
    plan += reinterpret_cast<const char*>(sqlite3_column_text(explain, 3)) + std::string("\n");
  sqlite3_finalize(explain);
  return plan;
}

// The statements `run` makes on the connection, as their text.
std::vector<std::string> statements_run(Connection& conn, const std::function<void()>& run) {
  std::vector<std::string> statements;
  auto on_statement = [](unsigned, void* context, void* statement, void*) -> int {
    static_cast<std::vector<std::string>*>(context)->push_back(sqlite3_sql(static_cast<sqlite3_stmt*>(statement)));
    return 0;
  };
  sqlite3_trace_v2(conn.handle(), SQLITE_TRACE_PROFILE, on_statement, &statements);
  run();
  sqlite3_trace_v2(conn.handle(), 0, nullptr, nullptr);
  return statements;
}

// A filter by period reads the day index, for the count and for the page (of a period that most
// records lie after): no statement of it scans the whole table.
TEST_F(CashflowPageTest, PeriodFilterReadsTheDayIndex) {
  for (CashflowKind kind : {kExpense, kIncome}) {
    SCOPED_TRACE(kind == kExpense ? "expenses" : "incomes");
    CashflowQuery q;
    q.date_from = "2024-07-22";
    q.date_to = "2024-08-21";
    q.limit = 20;
    int reads = 0;
    for (const std::string& sql : statements_run(conn(), [&] { cashflow_page_text(app_, kind, q); })) {
      if (sql.rfind("SELECT", 0) != 0) continue;
      ++reads;
      const std::string plan = query_plan(conn(), sql);
      EXPECT_NE(plan.find(kind == kExpense ? "INDEX idx_expenses_day " : "INDEX idx_incomes_day "), std::string::npos)
          << sql << "\n"
          << plan;
      EXPECT_EQ(plan.find("SCAN e"), std::string::npos) << sql << "\n" << plan;
    }
    EXPECT_EQ(reads, 3);  // the count, the period's place among the days, the page
  }
}

// A page of a period that fewer records lie after than in it walks the date index from the newest
// record, as the unfiltered page does, and sorts nothing; one that most records lie after reads the
// day index. Both answer the page the whole list gives.
TEST_F(CashflowPageTest, PeriodPageWalksTheDatesWhenFewRecordsLieAfterIt) {
  conn().execute("UPDATE expenses SET expense_day = COALESCE(record_day(expense_date), '')");
  struct Case {
    const char* from;
    const char* to;
    std::set<int64_t> ids;
    bool sorted;
  };
  // Days: 1 on 2025-03-20, 2, 3 and 5 on 2025-03-21; 4 and 7 have none.
  const Case cases[] = {{"2025-03-21", nullptr, {2, 3, 5}, false}, {nullptr, "2025-03-20", {1}, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from ? c.from : c.to);
    CashflowQuery q;
    if (c.from) q.date_from = c.from;
    if (c.to) q.date_to = c.to;
    q.limit = 20;
    std::vector<int> sorts;  // of each page statement
    auto on_profile = [](unsigned, void* context, void* statement, void*) -> int {
      auto* stmt = static_cast<sqlite3_stmt*>(statement);
      if (std::string(sqlite3_sql(stmt)).find(" ORDER BY ") != std::string::npos)
        static_cast<std::vector<int>*>(context)->push_back(sqlite3_stmt_status(stmt, SQLITE_STMTSTATUS_SORT, 0));
      return 0;
    };
    sqlite3_trace_v2(conn().handle(), SQLITE_TRACE_PROFILE, on_profile, &sorts);
    const std::string page = cashflow_page_text(app_, kExpense, q).text;
    sqlite3_trace_v2(conn().handle(), 0, nullptr, nullptr);
    EXPECT_EQ(page, expected_page(kExpense, c.ids, q));
    ASSERT_EQ(sorts.size(), 1u);
    EXPECT_EQ(sorts[0] > 0, c.sorted);
  }
}

// The choice between the two ways to a period's page is the one the count of every record from the
// period's first day on gave (fewer records after the period than in it: walk the dates), on periods
// before, inside, across and after the records, inverted and open at either end, with records
// whose day is not stored among them; each page is the first rows of the period's whole list. The
// records after the period are counted no further than the period's own count: a period of one day
// with sixty records after it costs its choice about what a period with none after it does.
TEST_F(CashflowPageTest, PeriodPageChoosesAsTheWholeCountDidCountingLess) {
  // Sixty more records, one a day through April and May 2025 (to the 30th); the days of the even
  // ids are stored: the odd days of both months.
  for (int i = 0; i < 60; ++i) {
    char date[11];
    std::snprintf(date, sizeof date, "2025-%02d-%02d", 4 + i / 30, 1 + i % 30);
    expense(100 + i, date, office_, nullptr, "day", "cash", "paid", 1000 + i);
  }
  conn().execute("UPDATE expenses SET expense_day = record_day(expense_date) WHERE id % 2 = 0");
  auto counted_choice = [&](const std::string& from, const std::string& to) {
    const auto [from_first, after] = conn().query_row(
        "SELECT COUNT(*), COUNT(CASE WHEN expense_day > ?2 THEN 1 END) FROM expenses WHERE expense_day >= ?1",
        {from, to}, [](const Row& r) {
          return std::pair{r.integer(0), r.integer(1)};
        });
    return after < from_first - after;
  };
  struct Read {
    std::string page;
    bool sorted = false;
    int choice_steps = 0;  // of the statements that are neither the count nor the page
  };
  auto read = [&](const CashflowQuery& q) {
    Read r;
    auto on_profile = [](unsigned, void* context, void* statement, void*) -> int {
      auto* stmt = static_cast<sqlite3_stmt*>(statement);
      auto* into = static_cast<Read*>(context);
      const std::string sql = sqlite3_sql(stmt);
      const int steps = sqlite3_stmt_status(stmt, SQLITE_STMTSTATUS_VM_STEP, 1);
      if (sql.find(" ORDER BY ") != std::string::npos)
        into->sorted = sqlite3_stmt_status(stmt, SQLITE_STMTSTATUS_SORT, 1) > 0;
      else if (sql.find(" INNER JOIN ") == std::string::npos)
        into->choice_steps += steps;
      return 0;
    };
    sqlite3_trace_v2(conn().handle(), SQLITE_TRACE_PROFILE, on_profile, &r);
    r.page = cashflow_page_text(app_, kExpense, q).text;
    sqlite3_trace_v2(conn().handle(), 0, nullptr, nullptr);
    return r;
  };
  const std::pair<const char*, const char*> periods[] = {
      {"2025-05-20", nullptr},      {nullptr, "2025-03-20"},      {"2025-04-01", "2025-04-10"},
      {"2025-04-20", "2025-05-30"}, {"2025-03-21", "2025-04-02"}, {"2025-04-15", "2025-04-15"},
      {"2026-01-01", nullptr},      {nullptr, "2024-01-01"},      {"2025-05-01", "2025-04-01"},
  };
  for (const auto& [from, to] : periods) {
    SCOPED_TRACE(std::string(from ? from : "…") + " to " + (to ? to : "…"));
    CashflowQuery whole;
    if (from) whole.date_from = from;
    if (to) whole.date_to = to;
    CashflowQuery page = whole;
    page.limit = 5;
    Json expected = Json::parse(read(whole).page);
    Json& rows = expected["rows"];
    if (rows.size() > 5) rows.erase(rows.begin() + 5, rows.end());
    const Read r = read(page);
    EXPECT_EQ(r.page, expected.dump());
    EXPECT_EQ(!r.sorted, counted_choice(from ? from : "0000-01-01", to ? to : "9999-12-31"));
  }
  CashflowQuery first_of_many_after;  // one stored day, 2025-04-01, then 29 stored days after it
  first_of_many_after.date_from = first_of_many_after.date_to = "2025-04-01";
  first_of_many_after.limit = 5;
  CashflowQuery last_day = first_of_many_after;  // one stored day, 2025-05-29, and none after it
  last_day.date_from = last_day.date_to = "2025-05-29";
  EXPECT_LT(read(first_of_many_after).choice_steps, 2 * read(last_day).choice_steps);
}

TEST_F(CashflowPageTest, PendingTotalCountsEveryPendingExpenseAndSaturates) {
  // 2, 3 and 6 (whose category row is missing) are pending.
  Reply r = run_command_blocking(app_, "get_pending_expense_total", Json::object());
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.value.dump(), R"({"count":3,"total":1100})");
  // It reads the pending rows alone, from the index of their amounts.
  const std::vector<std::string> statements =
      statements_run(conn(), [&] { EXPECT_EQ(pending_expense_total(app_).count, 3); });
  ASSERT_EQ(statements.size(), 1u);
  EXPECT_NE(query_plan(conn(), statements[0]).find("COVERING INDEX idx_expenses_pending"), std::string::npos)
      << query_plan(conn(), statements[0]);

  const int64_t max = std::numeric_limits<int64_t>::max();
  expense(8, "2025-04-01", office_, nullptr, nullptr, "cash", "pending", max);
  expense(9, "2025-04-02", office_, nullptr, nullptr, "cash", "pending", max);
  const PendingExpenseTotal total = pending_expense_total(app_);
  EXPECT_EQ(total.count, 5);
  EXPECT_EQ(total.total, max);
}

}  // namespace
}  // namespace varqesh
