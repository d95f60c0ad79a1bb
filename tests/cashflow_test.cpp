// Expenses and incomes: numbering, the posting rule, edits that move or drop a posting, deletes
// that give the money back and take the attachments along, the list, and the category trees. Every
// test ends with the balance invariant checked.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "areas/accounts/ledger.h"
#include "areas/cashflow/cashflow.h"
#include "areas/cashflow/record_numbers.h"
#include "db/schema.h"
#include "dispatch/dispatcher.h"
#include "support/ledger_invariant.h"
#include "util/money.h"

namespace varqesh {
namespace {

using testing::error_text_of;
using testing::without_zwnj;
constexpr CashflowKind kExpense = CashflowKind::Expense;
constexpr CashflowKind kIncome = CashflowKind::Income;

// Each test gets one expense category and one income category of its own, so a record from
// record() always names a category that exists. The base fixture supplies the open book, app_ and
// the account helpers.
class CashflowTest : public testing::LedgerBookTest {
 protected:
  void SetUp() override {
    LedgerBookTest::SetUp();
    conn().execute("INSERT INTO expense_categories (name, parent_id, sort_order) VALUES ('test expenses', NULL, 99)");
    // The id has to be read straight after its own insert: last_insert_rowid() reports the
    // connection's latest insert, so swapping these steps would hand the income category's id to
    // expenses.
    expense_category_ = conn().last_insert_rowid();
    conn().execute("INSERT INTO income_categories (name, parent_id, sort_order) VALUES ('test incomes', NULL, 99)");
    income_category_ = conn().last_insert_rowid();
    cash_ = cash_box_id();
  }
  // Builds the smallest input that can be added. A null status or method leaves that field unset,
  // so the code under test picks its default. Number, total and account are left unset too, which
  // makes a plain record(kExpense, 100) take a generated number and post -100 to cash_.
  CashflowInput record(CashflowKind kind, int64_t amount, const char* status = nullptr, const char* method = nullptr) {
    CashflowInput in;
    in.date = "2024-03-01";
    in.category_id = kind == kExpense ? expense_category_ : income_category_;
    in.amount = amount;
    if (status) in.payment_status = status;
    if (method) in.payment_method = method;
    return in;
  }
  // The table name is joined into the text because SQL cannot bind an identifier as a parameter.
  // Callers pass table names written in this test, not input values.
  int64_t rows(const char* table) {
    return conn().query_row(std::string("SELECT COUNT(*) FROM ") + table, {},
                            [](const Row& r) { return r.integer(0); });
  }
  // An empty optional stands for a NULL account_id. This is separate from having a ledger entry: a
  // pending record may keep an account and still post nothing, so tests check both.
  std::optional<int64_t> stored_account(const char* table, int64_t id) {
    return conn().query_row(std::string("SELECT account_id FROM ") + table + " WHERE id = ?1", {id},
                            [](const Row& r) { return r.opt_integer(0); });
  }
  // Gives (account, signed amount) pairs: an expense of 100 from the cash box is {cash_, -100}.
  // The source is the singular word, "expense" or "income", while the tables have plural names.
  // Filtering by it matters because an expense and an income can share an id.
  std::vector<std::pair<int64_t, int64_t>> entries_of(const char* source, int64_t id) {
    return conn().query_rows(
        "SELECT account_id, amount FROM account_ledger_entries WHERE source_type = ?1 AND source_id = ?2", {source, id},
        [](const Row& r) {
          return std::pair{r.integer(0), r.integer(1)};
        });
  }
  void TearDown() override {
    // Runs before the base teardown because it still reads through conn(). EXPECT is used instead
    // of ASSERT, since ASSERT would return from here on failure and skip the base teardown.
    EXPECT_TRUE(testing::cashflow_postings_follow_records(conn()));
    LedgerBookTest::TearDown();
  }
  int64_t expense_category_ = 0, income_category_ = 0, cash_ = 0;
};

TEST_F(CashflowTest, AddNumbersTheRecordOrKeepsTheTypedNumber) {
  const int64_t a = add_cashflow(app_, kExpense, record(kExpense, 100), std::nullopt);
  CashflowInput typed = record(kExpense, 100);
  // The spaces around a typed number are trimmed before storing, so the column holds "X-7".
  typed.number = "  X-7 ";
  const int64_t b = add_cashflow(app_, kExpense, typed, std::nullopt);
  CashflowInput blank = record(kExpense, 100);
  // A number of spaces alone counts as no number on an add, so one is generated.
  blank.number = "   ";
  add_cashflow(app_, kExpense, blank, std::nullopt);
  const auto numbers =
      conn().query_rows("SELECT expense_number FROM expenses ORDER BY id", {}, [](const Row& r) { return r.text(0); });
  // The third number is 3 and not 2 because the row count also takes part: "X-7" is not in the
  // series, so the highest number is 1, but two rows exist, and the larger of the two plus one is
  // 3.
  EXPECT_EQ(numbers, (std::vector<std::string>{"EXP-000001", "X-7", "EXP-000003"}));
  // Incomes count on their own: the three expenses above do not move their numbering.
  EXPECT_EQ(generate_cashflow_number(app_, kIncome), "INC-000001");
  (void)a;
  (void)b;
}

TEST_F(CashflowTest, DuplicateNumberRollsEverythingBack) {
  add_cashflow(app_, kExpense, record(kExpense, 100), std::nullopt);
  // Taken after the first add, so it already holds that record's -100. The refused 500 must leave
  // exactly this value behind.
  const int64_t balance = balance_of(cash_);
  CashflowInput dup = record(kExpense, 500);
  dup.number = "EXP-000001";
  // The text is SQLite's own constraint message, passed on unchanged. The row count, entry count
  // and balance that follow show that no part of the second add stayed.
  EXPECT_EQ(error_text_of([&] { add_cashflow(app_, kExpense, dup, std::nullopt); }),
            "UNIQUE constraint failed: expenses.expense_number");
  EXPECT_EQ(rows("expenses"), 1);
  EXPECT_EQ(entry_count(), 1);
  EXPECT_EQ(balance_of(cash_), balance);
}

TEST_F(CashflowTest, NumberingAfterADeletionNeverCollides) {
  int64_t first = 0;
  for (int i = 0; i < 3; ++i) {
    const int64_t id = add_cashflow(app_, kExpense, record(kExpense, 10), std::nullopt);
    if (i == 0) first = id;
  }
  delete_cashflow(app_, kExpense, first);
  // Two rows are left, EXP-000002 and EXP-000003. Count plus one would propose 3, which is taken,
  // so the highest number in use has to win and gives 4.
  EXPECT_EQ(generate_cashflow_number(app_, kExpense), "EXP-000004");
  add_cashflow(app_, kExpense, record(kExpense, 10), std::nullopt);
  EXPECT_EQ(rows("expenses"), 3);

  // A typed number far ahead of the count moves the numbering past it; other shapes do not count.
  for (const char* number : {"EXP-000120", "exp-999999", "EXP-12a", "EXP-99999999999999999999"}) {
    CashflowInput in = record(kExpense, 10);
    in.number = number;
    add_cashflow(app_, kExpense, in, std::nullopt);
  }
  // Seven rows are stored by now, so the highest number, 120, beats the count. The lower-case
  // prefix, the trailing letter and the twenty digits that overflow 64 bits are stored as typed
  // but ignored by the numbering.
  EXPECT_EQ(generate_cashflow_number(app_, kExpense), "EXP-000121");
}

// The rule in these cases: next is the larger of the row count and the highest usable number, plus
// one, padded to at least six digits. Near the 64-bit limit, a number whose successor cannot be
// represented or is already taken is passed over, and the next lower usable one or the count
// decides.
TEST_F(CashflowTest, EverySeriesNumbersPastItsHighestNumberInUse) {
  struct Case {
    const char* label;
    std::vector<std::string> stored;  // numbers already in the table
    const char* next;                 // for expenses; incomes and periods give the same digits
  } cases[] = {
      {"empty table", {}, "000001"},
      {"count beats the highest", {"A", "B", "EXP-000001"}, "000004"},
      {"leading zeros beyond six digits", {"EXP-0000000000000000000000041"}, "000042"},
      {"more digits are kept", {"EXP-999999"}, "1000000"},
      {"largest value that fits", {"EXP-9223372036854775806"}, "9223372036854775807"},
      {"a number without a representable next takes no part", {"EXP-9223372036854775807", "EXP-000040"}, "000041"},
      {"alone it leaves the count", {"EXP-9223372036854775807"}, "000002"},
      {"the largest value taken after the one below it: the count",
       {"EXP-9223372036854775806", "EXP-9223372036854775807"},
       "000003"},
      {"...or after the highest number that can be followed",
       {"EXP-000040", "EXP-000041", "EXP-000043", "EXP-9223372036854775806", "EXP-9223372036854775807"},
       "000044"},
      {"the largest value with leading zeros is no other number",
       {"EXP-9223372036854775806", "EXP-09223372036854775807"},
       "9223372036854775807"},
      {"runs too long for 64 bits are no numbers", {"EXP-9223372036854775808", "EXP-123456789012345678901"}, "000003"},
      {"other prefixes, cases and shapes are no numbers",
       {"exp-000050", "EXP-00007a", "X-EXP-000090", "EXP-", "EXP- 12"},
       "000006"},
  };
  // The same cases run against three tables, so the rule cannot drift apart between expenses,
  // incomes and imprest periods. Only the table, column and prefix differ.
  struct Series {
    RecordSeries series;
    const char *table, *column, *prefix;
  } series[] = {{RecordSeries::Expense, "expenses", "expense_number", "EXP-"},
                {RecordSeries::Income, "incomes", "income_number", "INC-"},
                {RecordSeries::ImprestPeriod, "imprest_periods", "period_number", "IMP-"}};
  for (const Series& s : series) {
    for (const Case& c : cases) {
      // Each case starts from an empty table, because rows left by the previous one would raise
      // the count and change the expected digits.
      conn().execute_batch(std::string("DELETE FROM ") + s.table);
      for (std::string number : c.stored) {
        // Only a leading "EXP-" is exchanged for the series' own prefix. "exp-000050" and
        // "X-EXP-000090" stay as written, so they remain foreign shapes in every series.
        if (number.rfind("EXP-", 0) == 0) number.replace(0, 4, s.prefix);
        // Rows are inserted by plain SQL, so the stored numbers reach the table without trimming
        // or checks. Periods need their own statement because their columns differ. Expenses and
        // incomes are written as pending, which means no ledger entry is expected for them.
        if (s.series == RecordSeries::ImprestPeriod)
          conn().execute(
              "INSERT INTO imprest_periods (period_number, title, start_date, cap_amount) "
              "VALUES (?1, 't', '2024-01-01', 0)",
              {number});
        else
          conn().execute(
              std::string("INSERT INTO ") + s.table + " (" + s.column + ", " +
                  (s.series == RecordSeries::Expense ? "expense_date" : "income_date") +
                  ", category_id, amount, total_amount, payment_status) VALUES (?1, '2024-01-01', ?2, 1, 1, 'pending')",
              {number, s.series == RecordSeries::Expense ? expense_category_ : income_category_});
      }
      // Calls the numbering directly, without adding a record, so a case tests the proposal alone.
      // The label and table in the message tell which of the looped combinations failed.
      EXPECT_EQ(next_record_number(conn(), s.series), std::string(s.prefix) + c.next) << s.table << ": " << c.label;
    }
    // Clears the last case's rows so that the numbered adds below start from a count of zero.
    conn().execute_batch(std::string("DELETE FROM ") + s.table);
  }
  // A number typed at the integer limit, or just below it, never stops the numbered adds that
  // follow: each proposal is free and each blank add takes it.
  for (CashflowKind kind : {kExpense, kIncome}) {
    const std::string prefix = kind == kExpense ? "EXP-" : "INC-";
    // Pending records post nothing. That matters here because the rows are later removed by a
    // plain DELETE, which would leave the ledger entries of posted records behind.
    CashflowInput last = record(kind, 10, "pending");
    last.number = prefix + "9223372036854775807";
    add_cashflow(app_, kind, last, std::nullopt);
    // The typed number is the largest a signed 64-bit integer holds, so nothing can follow it and
    // the count decides: one row, next is 2.
    EXPECT_EQ(generate_cashflow_number(app_, kind), prefix + "000002");
    add_cashflow(app_, kind, record(kind, 10, "pending"), std::nullopt);
    EXPECT_EQ(rows(kind == kExpense ? "expenses" : "incomes"), 2);

    conn().execute_batch(std::string("DELETE FROM ") + (kind == kExpense ? "expenses" : "incomes"));
    last.number = prefix + "9223372036854775806";
    add_cashflow(app_, kind, last, std::nullopt);
    // The first proposal is the typed number plus one. Once that is taken, neither of the two huge
    // numbers can be followed, so the count takes over: two rows give 3, then three rows give 4.
    for (const char* next : {"9223372036854775807", "000003", "000004"}) {
      EXPECT_EQ(generate_cashflow_number(app_, kind), prefix + next);
      add_cashflow(app_, kind, record(kind, 10, "pending"), std::nullopt);
    }
    EXPECT_EQ(rows(kind == kExpense ? "expenses" : "incomes"), 4);
  }
}

TEST_F(CashflowTest, TheHighestNumberIsReadFromTheSeriesIndexNotTheTable) {
  for (const NumberedSeries* series : {&expense_numbers(), &income_numbers(), &imprest_period_numbers()}) {
    // Column 3 of EXPLAIN QUERY PLAN is the readable detail of a step, which names the index used.
    // The query itself is not run, so empty tables are enough for this test.
    const auto plan = conn().query_rows("EXPLAIN QUERY PLAN " + highest_number_sql(*series), {},
                                        [](const Row& r) { return r.text(3); });
    // One step means a single lookup with no extra sort or subquery. It is an ASSERT because the
    // next line reads plan[0].
    ASSERT_EQ(plan.size(), 1u) << series->table;
    EXPECT_NE(plan[0].find(series->index), std::string::npos) << series->table << ": " << plan[0];
  }
}

// Every table, column and index a side's statements are built from is one the opened book has, so
// a name misspelt in a side's descriptor fails here rather than in the first statement that uses it.
TEST_F(CashflowTest, EachSidesNamesAreTheBooksTablesColumnsAndIndexes) {
  auto has = [&](const std::string& sql, const std::string& name) { return conn().query_integer(sql, {name}) > 0; };
  for (CashflowKind kind : {kExpense, kIncome}) {
    // The names come from the same descriptor that the statements are built from, not from copies
    // in this test. The index check also filters by table, so an index that belongs to the other
    // side does not pass.
    const CashflowTable& t = cashflow_side(kind).schema;
    for (const char* table : {t.table(), t.category_table})
      EXPECT_TRUE(has("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = ?1", table)) << table;
    for (const char* column :
         {t.number_column(), t.date_column, t.day_column, t.party_name, t.party_phone, t.party_address})
      EXPECT_TRUE(
          has(std::string("SELECT COUNT(*) FROM pragma_table_info('") + t.table() + "') WHERE name = ?1", column))
          << t.table() << "." << column;
    for (const char* index : {t.numbers.index, t.day_index})
      EXPECT_TRUE(has("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND tbl_name = '" +
                          std::string(t.table()) + "' AND name = ?1",
                      index))
          << index;
  }
}

// A record posts when its status reads as done and its method is not a cheque. Missing values
// count as done and as a posting method, and Persian words are recognised beside the English ones.
// Expenses lower the balance and incomes raise it.
TEST_F(CashflowTest, PostingRuleOverStatusMethodAndAccount) {
  const int64_t other = add_account_row("other");
  const int64_t inactive = add_account_row("closed", false, false);
  struct Case {
    CashflowKind kind;
    const char* status;
    const char* method;
    // With no account given, a record that posts falls back to the cash box, and one that does not
    // post keeps NULL. A given account is stored even when nothing posts. An inactive account is
    // therefore accepted on a cancelled record but refused on a paid one.
    std::optional<int64_t> account;
    bool posts;
    std::optional<int64_t> stored_account;
    const char* error;
    int64_t balance_move;  // on the posted account
  } cases[] = {
      {kExpense, nullptr, nullptr, std::nullopt, true, cash_, nullptr, -150},
      {kExpense, "paid", "card", other, true, other, nullptr, -150},
      {kExpense, " pending ", "cash", std::nullopt, false, std::nullopt, nullptr, 0},
      {kExpense, "لغو", "cash", inactive, false, inactive, nullptr, 0},
      {kExpense, "PENDING", "cash", std::nullopt, true, cash_, nullptr, -150},  // capitals: the done status
      {kExpense, "paid", "چک", other, false, other, nullptr, 0},
      {kExpense, "paid", "cash", inactive, false, std::nullopt, kAccountNotFoundText, 0},
      {kIncome, "paid", "transfer", std::nullopt, true, cash_, nullptr, 150},  // "paid" is "received"
      {kIncome, "در انتظار", "cash", std::nullopt, false, std::nullopt, nullptr, 0},
      {kIncome, nullptr, "cheque", std::nullopt, false, std::nullopt, nullptr, 0},
  };
  for (const Case& c : cases) {
    const char* table = c.kind == kExpense ? "expenses" : "incomes";
    const char* source = c.kind == kExpense ? "expense" : "income";
    const std::string label =
        std::string(table) + " " + (c.status ? c.status : "-") + " " + (c.method ? c.method : "-");
    CashflowInput in = record(c.kind, 100, c.status, c.method);
    // The total differs from the amount of 100 on purpose: the expected moves of 150 show that the
    // total is what reaches the ledger.
    in.total_amount = 150;
    in.account_id = c.account;
    const int64_t before = rows(table);
    // When no account is stored, the cash box is watched instead, since it is where a wrongly
    // posted record would land. Its balance must then stay the same.
    const int64_t target = c.stored_account.value_or(cash_);
    const int64_t balance_before = balance_of(target);
    if (c.error) {
      // The constant has its zero-width non-joiners removed to match what error_text_of gives
      // back. For the same reason, the Persian texts written out in this file have none.
      EXPECT_EQ(error_text_of([&] { add_cashflow(app_, c.kind, in, std::nullopt); }), without_zwnj(c.error)) << label;
      EXPECT_EQ(rows(table), before) << label;
      // A refused add has no id to look up, so the checks on the stored row do not apply.
      continue;
    }
    const int64_t id = add_cashflow(app_, c.kind, in, std::nullopt);
    EXPECT_EQ(stored_account(table, id), c.stored_account) << label;
    EXPECT_EQ(entries_of(source, id).size(), c.posts ? 1u : 0u) << label;
    EXPECT_EQ(balance_of(target) - balance_before, c.balance_move) << label;
  }
}

TEST_F(CashflowTest, NoActiveAccountRefusesOnlyRecordsThatPost) {
  // This switches off the cash box too, so the fallback for records without an account has nothing
  // to choose. A pending record never needs the fallback and is still added, with a NULL account.
  conn().execute("UPDATE financial_accounts SET is_active = 0");
  EXPECT_EQ(error_text_of([&] { add_cashflow(app_, kExpense, record(kExpense, 10), std::nullopt); }),
            without_zwnj(kNoActiveAccountText));
  EXPECT_EQ(rows("expenses"), 0);
  const int64_t id = add_cashflow(app_, kExpense, record(kExpense, 10, "pending"), std::nullopt);
  EXPECT_EQ(stored_account("expenses", id), std::nullopt);
}

// An add that posts writes its row once, with the account it posts to, and its number, its
// account and its writes are read and made in one transaction that holds the write lock from its
// start.
TEST_F(CashflowTest, AddWritesItsRowOnceInOneTransaction) {
  // Both ways of getting a number are traced, because generating one reads the table first. That
  // read must also fall inside the transaction, or two writers could be offered the same number.
  for (const bool numbered : {true, false}) {
    SCOPED_TRACE(numbered ? "numbered" : "number sent");
    CashflowInput in = record(kExpense, 100);
    if (!numbered) in.number = "B-" + std::to_string(rows("expenses"));
    std::vector<std::string> statements;
    // SQLite takes a plain function pointer, so the lambda captures nothing and gets the list
    // through the context argument. For a statement event, the third argument is the prepared
    // statement, and sqlite3_sql returns its text with the placeholders unfilled.
    auto on_statement = [](unsigned, void* context, void* statement, void*) -> int {
      static_cast<std::vector<std::string>*>(context)->push_back(sqlite3_sql(static_cast<sqlite3_stmt*>(statement)));
      return 0;
    };
    sqlite3_trace_v2(conn().handle(), SQLITE_TRACE_STMT, on_statement, &statements);
    const int64_t id = add_cashflow(app_, kExpense, in, std::nullopt);
    // Tracing must stop before the list goes out of scope, as the callback holds its address. It
    // also keeps the queries of the checks below out of the list, so that COMMIT is the last
    // statement.
    sqlite3_trace_v2(conn().handle(), 0, nullptr, nullptr);
    ASSERT_FALSE(statements.empty());
    EXPECT_EQ(statements.front(), "BEGIN IMMEDIATE");
    EXPECT_EQ(statements.back(), "COMMIT");
    // No UPDATE means the account was settled before the INSERT and written with it, not filled in
    // by a second write.
    EXPECT_EQ(std::count_if(statements.begin(), statements.end(),
                            [](const std::string& sql) { return sql.rfind("UPDATE expenses", 0) == 0; }),
              0);
    EXPECT_EQ(stored_account("expenses", id), cash_);
    EXPECT_EQ(entries_of("expense", id), (std::vector<std::pair<int64_t, int64_t>>{{cash_, -100}}));
  }
}

// The row's own refusals come before its account's: a number in use, a category that is not there.
TEST_F(CashflowTest, RowRefusalsComeBeforeTheAccounts) {
  const int64_t inactive = add_account_row("closed", false, false);
  add_cashflow(app_, kExpense, record(kExpense, 100), std::nullopt);
  CashflowInput taken = record(kExpense, 100);
  taken.number = "EXP-000001";
  // This input is wrong twice, with a taken number and an inactive account. The message that comes
  // back therefore shows which check runs first.
  taken.account_id = inactive;
  EXPECT_EQ(error_text_of([&] { add_cashflow(app_, kExpense, taken, std::nullopt); }),
            "UNIQUE constraint failed: expenses.expense_number");
  conn().execute("UPDATE financial_accounts SET is_active = 0");
  CashflowInput no_category = record(kExpense, 100);
  // Again two faults at once: a category that does not exist, and no active account to post to.
  // The foreign key error must win.
  no_category.category_id = 9999;
  EXPECT_EQ(error_text_of([&] { add_cashflow(app_, kExpense, no_category, std::nullopt); }),
            "FOREIGN KEY constraint failed");
  // The same add with a valid category now fails on the account. This proves the account fault was
  // really there in the case above and was only reported later.
  EXPECT_EQ(error_text_of([&] { add_cashflow(app_, kExpense, record(kExpense, 100), std::nullopt); }),
            without_zwnj(kNoActiveAccountText));
  EXPECT_EQ(rows("expenses"), 1);
}

TEST_F(CashflowTest, CommandChecksComeFirstAndInOrder) {
  CashflowInput both = record(kExpense, 0);
  // The date is blank and the amount is zero, so the date message shows that the date is checked
  // before the amount. Spaces alone count as blank.
  both.date = "  ";
  EXPECT_EQ(error_text_of([&] { add_cashflow(app_, kExpense, both, std::nullopt); }), "تاریخ هزینه الزامی است");
  EXPECT_EQ(error_text_of([&] { add_cashflow(app_, kIncome, both, std::nullopt); }), "تاریخ درآمد الزامی است");
  EXPECT_EQ(error_text_of([&] { add_cashflow(app_, kExpense, record(kExpense, -5), std::nullopt); }),
            "مبلغ باید بیشتر از صفر باشد");
  // Every amount is bounded by its magnitude; the amount itself is refused below zero first.
  for (int64_t beyond : {kMaxMoneyAmount + 1, -kMaxMoneyAmount - 1, INT64_MIN}) {
    for (int field = 0; field < 3; ++field) {
      CashflowInput huge = record(kExpense, 10);
      if (field == 0) huge.amount = beyond;
      if (field == 1) huge.total_amount = beyond;
      if (field == 2) huge.tax_amount = beyond;
      // Only the amount has a sign rule of its own. For example, -kMaxMoneyAmount - 1 is "must be
      // above zero" as an amount, but "too large" as a total or a tax.
      const std::string expected =
          field == 0 && beyond < 0 ? "مبلغ باید بیشتر از صفر باشد" : without_zwnj(kAmountTooLargeText);
      EXPECT_EQ(error_text_of([&] { add_cashflow(app_, kExpense, huge, std::nullopt); }), expected)
          << beyond << " " << field;
      // This input has no number, and an update requires one. Getting the amount message anyway
      // shows that amounts are checked before the number.
      EXPECT_EQ(error_text_of([&] { update_cashflow(app_, kIncome, 1, huge); }), expected) << beyond << " " << field;
    }
  }
  CashflowInput negative_tax = record(kExpense, 10, "pending");
  // A tax exactly at the negative limit is accepted, so the bound is inclusive and tax has no sign
  // rule. The record is pending, so deleting its row by plain SQL leaves no ledger entry behind.
  negative_tax.tax_amount = -kMaxMoneyAmount;
  EXPECT_NO_THROW(
      conn().execute("DELETE FROM expenses WHERE id = ?1", {add_cashflow(app_, kExpense, negative_tax, std::nullopt)}));
  const int64_t id = add_cashflow(app_, kExpense, record(kExpense, 10), std::nullopt);
  CashflowInput no_number = record(kExpense, 10);
  no_number.number = "  ";
  // Unlike an add, an update never generates a number: a blank one is refused.
  EXPECT_EQ(error_text_of([&] { update_cashflow(app_, kExpense, id, no_number); }), "شماره هزینه الزامی است");
  EXPECT_EQ(rows("expenses"), 1);
}

TEST_F(CashflowTest, EditMovesRemovesAndReplacesThePosting) {
  const int64_t other = add_account_row("other");
  const int64_t inactive = add_account_row("closed", false, false);
  CashflowInput in = record(kExpense, 500);
  in.description = "lunch";
  in.imprest_period_id = 3;
  in.tax_amount = 9;
  const int64_t id = add_cashflow(app_, kExpense, in, std::nullopt);
  // An update needs the number in its input, so the one the add generated is repeated here.
  in.number = "EXP-000001";

  in.amount = 700;
  // An update replaces the whole record: a field left empty is cleared, not kept. The description
  // and period become NULL and the tax becomes 0, while the account falls back to the cash box
  // because the record still posts.
  in.account_id.reset();
  in.description.reset();
  in.imprest_period_id.reset();
  in.tax_amount.reset();
  update_cashflow(app_, kExpense, id, in);
  // There is one entry of -700, not -500 with a correction of -200 beside it. The edit replaces
  // the old posting, and the balance agrees.
  EXPECT_EQ(entries_of("expense", id), (std::vector<std::pair<int64_t, int64_t>>{{cash_, -700}}));
  EXPECT_EQ(balance_of(cash_), -700);
  const auto cleared = conn().query_row("SELECT description, imprest_period_id, tax_amount FROM expenses WHERE id = ?1",
                                        {id}, [](const Row& r) {
                                          return std::tuple{r.opt_text(0), r.opt_integer(1), r.integer(2)};
                                        });
  EXPECT_EQ(cleared, std::tuple(std::optional<std::string>{}, std::optional<int64_t>{}, int64_t{0}));

  in.account_id = other;
  // Moving the record gives the 700 back to the cash box and takes it from the other account, so
  // both balances have to be checked.
  update_cashflow(app_, kExpense, id, in);
  EXPECT_EQ(balance_of(cash_), 0);
  EXPECT_EQ(balance_of(other), -700);

  in.account_id = inactive;
  // The amount changes along with the refused account. The stored 700 and the unchanged balance
  // then show that neither the row nor the ledger was partly edited.
  in.amount = 1;
  EXPECT_EQ(error_text_of([&] { update_cashflow(app_, kExpense, id, in); }), "حساب یافت نشد");
  EXPECT_EQ(balance_of(other), -700);
  EXPECT_EQ(
      conn().query_row("SELECT amount FROM expenses WHERE id = ?1", {id}, [](const Row& r) { return r.integer(0); }),
      700);

  for (const char* status : {"pending", "cancelled"}) {
    CashflowInput off = in;
    off.amount = 700;
    off.payment_status = status;
    off.account_id = other;
    update_cashflow(app_, kExpense, id, off);
    EXPECT_TRUE(entries_of("expense", id).empty()) << status;
    EXPECT_EQ(balance_of(other), 0) << status;
    EXPECT_EQ(stored_account("expenses", id), other) << status;
    // Setting the record back to paid posts it again, so the next status in the loop also has an
    // entry to remove.
    off.payment_status = "paid";
    update_cashflow(app_, kExpense, id, off);
  }
  CashflowInput by_cheque = in;
  by_cheque.amount = 700;
  by_cheque.payment_method = "cheque";
  // At this point the copied input still names the inactive account, so it is cleared. A cheque
  // posts nothing, so no fallback is applied and the column becomes NULL.
  by_cheque.account_id.reset();
  update_cashflow(app_, kExpense, id, by_cheque);
  EXPECT_TRUE(entries_of("expense", id).empty());
  EXPECT_EQ(stored_account("expenses", id), std::nullopt);

  // This input carries a number, so it gets as far as the row lookup. The income below has none
  // and is refused for that first, although its row does not exist either.
  EXPECT_EQ(error_text_of([&] { update_cashflow(app_, kExpense, 9999, by_cheque); }), "هزینه یافت نشد");
  EXPECT_EQ(error_text_of([&] { update_cashflow(app_, kIncome, 9999, record(kIncome, 5)); }), "شماره درآمد الزامی است");
}

TEST_F(CashflowTest, DeleteGivesTheMoneyBackAndRemovesAttachmentsInOneStep) {
  const int64_t id = add_cashflow(app_, kExpense, record(kExpense, 250), std::nullopt);
  const int64_t kept = add_cashflow(app_, kExpense, record(kExpense, 40), std::nullopt);
  // The attachments folder is found beside the database file, so the path is taken from the open
  // connection.
  const auto folder = std::filesystem::path(sqlite3_db_filename(conn().handle(), "main")).parent_path() / "attachments";
  std::filesystem::create_directories(folder);
  testing::write_text_file(folder / "a1.pdf", "x");
  testing::write_text_file(folder / "other.pdf", "y");
  // Four rows belong to the expense: a normal file, one whose file does not exist, one that climbs
  // out of the folder, and one that shares its file with an income. The income's row reuses the
  // same id number, so only entity_type keeps it apart.
  conn().execute_batch("INSERT INTO attachments (entity_type, entity_id, file_name, stored_name) VALUES ('expense', " +
                       std::to_string(id) + ", 'a.pdf', 'a1.pdf'), ('expense', " + std::to_string(id) +
                       ", 'gone.pdf', 'missing.pdf'), ('expense', " + std::to_string(id) +
                       ", 'evil', '../other.pdf'), ('expense', " + std::to_string(id) +
                       ", 'twin.pdf', 'other.pdf'), "
                       "('income', " +
                       std::to_string(id) + ", 'b.pdf', 'other.pdf');");
  EXPECT_EQ(balance_of(cash_), -290);

  // The missing file must not make the delete fail: the row goes even when there is nothing to
  // remove on disk.
  delete_cashflow(app_, kExpense, id);
  EXPECT_EQ(balance_of(cash_), -40);
  EXPECT_TRUE(entries_of("expense", id).empty());
  EXPECT_EQ(entries_of("expense", kept).size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(folder / "a1.pdf"));
  // The income still names other.pdf, so neither the expense's own row for it nor "../" removes it.
  EXPECT_TRUE(std::filesystem::exists(folder / "other.pdf"));
  // The row left is the income's, and all four of the expense's are gone.
  EXPECT_EQ(rows("attachments"), 1);
  EXPECT_EQ(rows("expenses"), 1);

  EXPECT_EQ(error_text_of([&] { delete_cashflow(app_, kExpense, id); }), "هزینه یافت نشد");
  EXPECT_EQ(error_text_of([&] { delete_cashflow(app_, kIncome, 9999); }), "درآمد یافت نشد");
}

TEST_F(CashflowTest, DeleteThatFailsLeavesTheLedgerAsItWas) {
  const int64_t id = add_cashflow(app_, kExpense, record(kExpense, 250), std::nullopt);
  // A trigger makes the final delete fail after the reversal has run.
  conn().execute_batch(
      "CREATE TEMP TRIGGER refuse BEFORE DELETE ON expenses BEGIN SELECT RAISE(ABORT, 'refused'); END;");
  EXPECT_EQ(error_text_of([&] { delete_cashflow(app_, kExpense, id); }), "refused");
  // The reversal and the row delete share one transaction, so the refused delete brings the entry
  // and the balance back together.
  EXPECT_EQ(balance_of(cash_), -250);
  EXPECT_EQ(entries_of("expense", id).size(), 1u);
}

TEST_F(CashflowTest, ListOrderAndFields) {
  conn().execute("INSERT INTO expense_categories (name, parent_id, sort_order) VALUES ('child', ?1, 0)",
                 {expense_category_});
  const int64_t child = conn().last_insert_rowid();
  CashflowInput old_in = record(kExpense, 5);
  old_in.date = "2023-12-31";
  const int64_t older = add_cashflow(app_, kExpense, old_in, std::nullopt);
  CashflowInput in = record(kExpense, 5);
  in.date = "2024-01-05";
  // The list must show the name of the record's own category, "child", and not that of the parent
  // above it.
  in.category_id = child;
  const int64_t first = add_cashflow(app_, kExpense, in, std::nullopt);
  const int64_t second = add_cashflow(app_, kExpense, in, std::nullopt);
  // A row whose category is gone (written with the foreign keys off) stays out of the list.
  conn().execute_batch(
      "PRAGMA foreign_keys = OFF; INSERT INTO expenses (expense_number, expense_date, category_id, "
      "amount, total_amount) VALUES ('orphan', '2025-01-01', 424242, 1, 1); PRAGMA foreign_keys = ON;");
  const auto list = list_cashflow(app_, kExpense);
  std::vector<int64_t> ids;
  for (const auto& r : list) ids.push_back(r.id);
  // Later dates come first, and rows of the same date are ordered by id, highest first. The orphan
  // has the latest date, so if it were listed it would be at the front.
  EXPECT_EQ(ids, (std::vector<int64_t>{second, first, older}));
  EXPECT_EQ(list[0].category_name, "child");
  EXPECT_EQ(list[0].account_id, cash_);
}

TEST_F(CashflowTest, AddThenListThroughTheDispatcher) {
  // The date is sent under the name expense_date, and the status, number, total and account are
  // left out. The reply below thus shows the defaults and the clean-up of values after a full trip
  // through JSON.
  Reply added = run_command_blocking(app_, "add_expense",
                                     Json{{"expense",
                                           {{"expense_date", "2024-02-02"},
                                            {"category_id", expense_category_},
                                            {"amount", 1200},
                                            {"description", "  taxi "},
                                            {"payment_method", "کارت به کارت"}}}});
  ASSERT_TRUE(added.ok) << added.error;
  Reply list = run_command_blocking(app_, "get_expenses", Json::object());
  ASSERT_TRUE(list.ok) << list.error;
  const Json rows = list.answer();
  ASSERT_EQ(rows.size(), 1u);
  const Json& row = rows[0];
  std::vector<std::string> keys;
  for (auto it = row.begin(); it != row.end(); ++it) keys.push_back(it.key());
  // The order of the keys is compared as well as their names, so adding or moving a field in the
  // reply has to be reflected here.
  EXPECT_EQ(keys, (std::vector<std::string>{"id",
                                            "expense_number",
                                            "expense_date",
                                            "category_id",
                                            "category_name",
                                            "amount",
                                            "total_amount",
                                            "description",
                                            "payment_method",
                                            "payment_status",
                                            "reference_number",
                                            "receipt_number",
                                            "supplier_name",
                                            "supplier_phone",
                                            "supplier_address",
                                            "tax_amount",
                                            "notes",
                                            "created_at",
                                            "imprest_period_id",
                                            "account_id"}));
  // The add answers with the new row's id, which is the same id the list reports.
  EXPECT_EQ(row["id"], added.value);
  EXPECT_EQ(row["expense_number"], "EXP-000001");
  EXPECT_EQ(row["description"], "taxi");
  // The Persian wording for a card transfer is stored as the plain word "card", so later reads see
  // a single spelling.
  EXPECT_EQ(row["payment_method"], "card");
  EXPECT_EQ(row["payment_status"], "paid");
  EXPECT_EQ(row["total_amount"], 1200);
  EXPECT_EQ(row["tax_amount"], 0);
  EXPECT_TRUE(row["notes"].is_null());
  EXPECT_EQ(row["account_id"], cash_);

  // While this object lives, answers are written with their keys in ascending order. The same row
  // then begins with account_id but still has all 20 fields.
  const AnswerKeyOrderScope lan_order(KeyOrder::Ascending);
  const Json lan = Json::parse(list_cashflow_text(app_, kExpense).text).at(0);
  EXPECT_EQ(lan.begin().key(), "account_id");
  EXPECT_EQ(lan.size(), 20u);

  // An array sent where the record is expected is read as a sequence of fields, so the refusal
  // speaks of its length, 1, instead of a wrong type.
  Reply bad = run_command_blocking(app_, "add_income", Json{{"income", Json::array({nullptr})}});
  EXPECT_EQ(
      bad.error,
      "invalid args `income` for command `add_income`: invalid length 1, expected struct IncomeInput with 17 elements");
}

// Starts every test with no expense categories, so positions and list order depend on nothing but
// the rows the test adds. Sub-categories are deleted first so that no parent is removed while a
// row still names it.
class CategoryTest : public testing::LedgerBookTest {
 protected:
  void SetUp() override {
    LedgerBookTest::SetUp();
    conn().execute_batch("DELETE FROM expense_categories WHERE parent_id IS NOT NULL; DELETE FROM expense_categories;");
  }
  // No parent means the top level. On an insert, no sort_order puts the category at the end of its
  // level; on an update, it keeps the position it had.
  static CategoryInput cat(const std::string& name, std::optional<int64_t> parent = std::nullopt,
                           std::optional<int64_t> sort_order = std::nullopt) {
    CategoryInput in;
    in.name = name;
    in.parent_id = parent;
    in.sort_order = sort_order;
    return in;
  }
  std::vector<std::string> names() {
    std::vector<std::string> out;
    for (const Category& c : list_categories(app_, kExpense)) out.push_back(c.name);
    return out;
  }
  int64_t position_of(int64_t id) {
    return conn().query_row("SELECT sort_order FROM expense_categories WHERE id = ?1", {id},
                            [](const Row& r) { return r.integer(0); });
  }
};

TEST_F(CategoryTest, PositionsAndListOrder) {
  const int64_t a = insert_category(app_, kExpense, cat("  A ", std::nullopt, 1));
  const int64_t b = insert_category(app_, kExpense, cat("B", std::nullopt, 0));
  insert_category(app_, kExpense, cat("A2", a, 0));
  insert_category(app_, kExpense, cat("A1", a, 0));
  // Top categories follow their positions, B at 0 and then A at 1, with the children directly
  // after their parent. A1 and A2 are both at 0, so the name decides, although A2 was added first.
  EXPECT_EQ(names(), (std::vector<std::string>{"B", "A", "A1", "A2"}));
  const int64_t c = insert_category(app_, kExpense, cat("C"));
  // The top level holds positions 0 and 1, so C goes to 2. B1 starts its own level at 0, as
  // positions are counted per parent.
  EXPECT_EQ(position_of(c), 2);
  EXPECT_EQ(position_of(insert_category(app_, kExpense, cat("B1", b))), 0);
  const auto list = list_categories(app_, kExpense);
  EXPECT_EQ(list[0].parent_name, std::nullopt);
  // The entry after B is now its child B1, which pushes A further down.
  EXPECT_EQ(list[1].parent_name, std::optional<std::string>("B"));
  EXPECT_EQ(list[1].parent_id, b);
}

TEST_F(CategoryTest, RefusalTexts) {
  const int64_t top = insert_category(app_, kExpense, cat("top"));
  const int64_t sub = insert_category(app_, kExpense, cat("sub", top));
  const int64_t other = insert_category(app_, kExpense, cat("other"));
  // Every call here is refused, so the tree stays as built and the cases do not depend on each
  // other. The "own parent" case also has a child, which shows that this check comes before the
  // one for children. A parent id of 0 is looked up like any other and is not read as "no parent".
  struct Case {
    const char* label;
    std::function<void()> run;
    const char* text;
  } cases[] = {
      {"blank name", [&] { insert_category(app_, kExpense, cat(" \n ")); }, "نام سرفصل الزامی است"},
      {"same name at the top", [&] { insert_category(app_, kExpense, cat("top")); },
       "سرفصلی با این نام در همین سطح وجود دارد"},
      {"under a sub-category", [&] { insert_category(app_, kExpense, cat("x", sub)); },
       "زیرسرفصل نمیتواند خودش زیرسرفصل داشته باشد"},
      {"under no row", [&] { insert_category(app_, kExpense, cat("x", 0)); }, "سرفصل والد پیدا نشد"},
      {"own parent", [&] { update_category(app_, kExpense, top, cat("top", top)); },
       "یک سرفصل نمیتواند والد خودش باشد"},
      {"parent with children moved", [&] { update_category(app_, kExpense, top, cat("top", other)); },
       "این سرفصل زیرسرفصل دارد و نمیتواند خودش زیرسرفصل شود"},
      {"change of no row", [&] { update_category(app_, kExpense, 9999, cat("x")); }, "سرفصل پیدا نشد"},
      {"delete with children", [&] { delete_category(app_, kExpense, top); },
       "ابتدا زیرسرفصلهای این سرفصل را حذف کنید"},
      {"delete of no row", [&] { delete_category(app_, kExpense, 9999); }, "سرفصل پیدا نشد"},
  };
  for (const Case& c : cases) EXPECT_EQ(error_text_of(c.run), c.text) << c.label;
  EXPECT_NO_THROW(insert_category(app_, kExpense, cat("top", other)));  // same name, other level
  // Names are compared with case, so "Top" may stand beside "top" on the same level.
  EXPECT_NO_THROW(insert_category(app_, kExpense, cat("Top")));

  // Three records use the category because the refusal states how many do. The 3 in the expected
  // text is that count.
  for (int i = 0; i < 3; ++i) {
    CashflowInput in;
    in.date = "2024-01-01";
    in.category_id = sub;
    in.amount = 10;
    add_cashflow(app_, kExpense, in, std::nullopt);
  }
  EXPECT_EQ(error_text_of([&] { delete_category(app_, kExpense, sub); }),
            "این سرفصل در 3 سند ثبتشده استفاده شده است و حذف نمیشود؛ میتوانید آن را غیرفعال کنید");
}

TEST_F(CategoryTest, ChangesMoveDeactivateAndReactivate) {
  const int64_t top = insert_category(app_, kExpense, cat("top"));
  const int64_t other = insert_category(app_, kExpense, cat("other"));
  const int64_t sub = insert_category(app_, kExpense, cat("sub", top, 5));

  CategoryInput off = cat("sub", top);
  off.is_active = false;
  update_category(app_, kExpense, sub, off);
  // The move leaves out sort_order, so the position of 5 is kept, whereas the missing is_active
  // does not keep the inactive state.
  update_category(app_, kExpense, sub, cat("sub", other));  // no is_active: active again
  auto find = [&](int64_t id) {
    for (const Category& c : list_categories(app_, kExpense))
      if (c.id == id) return c;
    // An id of 0 in the default Category means "not in the list". The last check of this test
    // relies on it to see that the deleted category is gone.
    return Category{};
  };
  EXPECT_TRUE(find(sub).is_active);
  EXPECT_EQ(find(sub).parent_id, other);
  EXPECT_EQ(position_of(sub), 5);
  update_category(app_, kExpense, sub, cat("sub"));  // no parent: top level
  EXPECT_EQ(find(sub).parent_id, std::nullopt);
  update_category(app_, kExpense, other, cat("other", top));  // no children: may move under another
  EXPECT_EQ(find(other).parent_id, top);
  // By now the category has a parent but no children and no records, so nothing stands in the way
  // of deleting it.
  delete_category(app_, kExpense, other);
  EXPECT_EQ(find(other).id, 0);
}

}  // namespace
}  // namespace varqesh
