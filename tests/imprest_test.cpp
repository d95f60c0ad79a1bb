// Imprest periods over a real book: totals computed from the linked records, the list order, the
// number issued on add, and the lifecycle guards with their exact refusal texts.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "areas/imprest/imprest.h"
#include "dispatch/dispatcher.h"
#include "dispatch/registry.h"
#include "support/temp_home.h"
#include "support/texts.h"
#include "util/error.h"
#include "util/money.h"

using namespace varqesh;
using varqesh::testing::BookTest;
using varqesh::testing::without_zwnj;

namespace {

// Runs f and hands back the text of the AppError it throws. A call that succeeds gives "(no
// error)", which then fails the comparison with the expected refusal. Exceptions of other types
// pass through and fail the test themselves.
template <class F>
std::string error_of(F&& f) {
  try {
    f();
  } catch (const AppError& e) {
    // The expected texts in these tests are written without zero-width non-joiners, so the message
    // has to be brought to the same form before comparing.
    return without_zwnj(e.what());
  }
  return "(no error)";
}

// Fills in what a valid period needs. The cap is left at its default, which is stored as 0, and
// the number is left out, so one is issued on add.
ImprestPeriodInput fields(const std::string& title, const std::string& start, int64_t opening = 0) {
  ImprestPeriodInput f;
  f.title = title;
  f.start_date = start;
  f.opening_amount = opening;
  return f;
}

}  // namespace

// Fixture whose periods go through the real add function, while expenses and incomes are inserted
// by plain SQL. A test can thus link records of any status, amount or period without going through
// the functions that normally write them.
class ImprestTest : public BookTest {
 protected:
  int64_t add(const std::string& title, const std::string& start, int64_t opening = 0) {
    return add_imprest_period(app_, fields(title, start, opening));
  }
  int64_t expense_category() {
    conn().execute("INSERT OR IGNORE INTO expense_categories (name, parent_id) VALUES ('test-exp', NULL)");
    // "IS NULL" is needed here, because in SQL "parent_id = NULL" matches no row.
    return conn().query_row("SELECT id FROM expense_categories WHERE name = 'test-exp' AND parent_id IS NULL", {},
                            [](const Row& r) { return r.integer(0); });
  }
  int64_t income_category() {
    conn().execute("INSERT OR IGNORE INTO income_categories (name, parent_id) VALUES ('test-inc', NULL)");
    return conn().query_row("SELECT id FROM income_categories WHERE name = 'test-inc' AND parent_id IS NULL", {},
                            [](const Row& r) { return r.integer(0); });
  }
  // Inserts one expense and returns its id. A period of nullopt is stored as NULL, which makes the
  // record unlinked, and ?4 is bound once but fills both amount and total_amount.
  int64_t link_expense(std::optional<int64_t> period, int64_t total, const std::string& status = "paid",
                       const std::string& date = "2024-03-01") {
    const int64_t n = ++records_;
    conn().execute(
        "INSERT INTO expenses (expense_number, expense_date, category_id, amount, total_amount, payment_method, "
        "payment_status, imprest_period_id) VALUES (?1, ?2, ?3, ?4, ?4, 'cash', ?5, ?6)",
        {"EXP-T" + std::to_string(n), date, expense_category(), total, status, period});
    // Still the id of the expense: expense_category() may insert a row too, but it runs while the
    // arguments are built, before the expense is inserted.
    return conn().last_insert_rowid();
  }
  // The income twin of link_expense. The default status differs, "received" instead of "paid", and
  // the number comes from the same counter.
  int64_t link_income(std::optional<int64_t> period, int64_t total, const std::string& status = "received",
                      const std::string& date = "2024-03-01") {
    const int64_t n = ++records_;
    conn().execute(
        "INSERT INTO incomes (income_number, income_date, category_id, amount, total_amount, payment_method, "
        "payment_status, imprest_period_id) VALUES (?1, ?2, ?3, ?4, ?4, 'cash', ?5, ?6)",
        {"INC-T" + std::to_string(n), date, income_category(), total, status, period});
    return conn().last_insert_rowid();
  }
  int64_t count(const char* sql) {
    return conn().query_row(sql, {}, [](const Row& r) { return r.integer(0); });
  }

 private:
  // Counts expenses and incomes together, so the numbers within a test do not repeat: an expense
  // followed by an income gives EXP-T1 and INC-T2.
  int64_t records_ = 0;
};

TEST_F(ImprestTest, TotalsComeFromEveryLinkedRecordWhateverItsStatus) {
  struct Case {
    const char* name;
    int64_t opening;
    std::vector<std::pair<int64_t, const char*>> expenses;
    std::vector<std::pair<int64_t, const char*>> incomes;
    int64_t spent, charged, remaining, expense_count;
  };
  // The remaining amount is opening plus charged minus spent. In the second case spent is 300 +
  // 200 + 100 = 600 and charged is 500 + 50 + 25 = 575, so 1000 + 575 - 600 leaves 975. In the
  // third, 100 + 200 - 700 gives -400, which is not cut off at 0.
  const std::vector<Case> cases = {
      {"nothing linked", 5000, {}, {}, 0, 0, 5000, 0},
      {"every status counts",
       1000,
       {{300, "paid"}, {200, "cancelled"}, {100, "pending"}},
       {{500, "received"}, {50, "cancelled"}, {25, "pending"}},
       600,
       575,
       975,
       3},
      {"overspent goes negative", 100, {{700, "paid"}}, {{200, "received"}}, 700, 200, -400, 1},
  };
  // A record of another period and an unlinked one must not leak into any total.
  const int64_t other = add("other", "2020-01-01");
  link_expense(other, 99999);
  link_income(other, 88888);
  link_expense(std::nullopt, 77777);

  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The periods of earlier cases stay in the book, so each later case also shows that their
    // records are not mixed in.
    const int64_t id = add(c.name, "2024-01-01", c.opening);
    for (const auto& [total, status] : c.expenses) link_expense(id, total, status);
    for (const auto& [total, status] : c.incomes) link_income(id, total, status);
    const ImprestPeriod p = get_imprest_period(app_, id);
    EXPECT_EQ(p.spent_amount, c.spent);
    EXPECT_EQ(p.charged_amount, c.charged);
    EXPECT_EQ(p.remaining_amount, c.remaining);
    EXPECT_EQ(p.expense_count, c.expense_count);
    // Without this flag the loop below would pass when the period is absent from the list, as its
    // comparison would never run.
    bool listed = false;
    for (const auto& q : get_imprest_periods(app_)) {
      if (q.id != id) continue;
      listed = true;
      // The list and the single read must agree on the whole record, totals included, so a change
      // to one query has to be made in the other.
      EXPECT_EQ(q.to_json(), p.to_json());
    }
    EXPECT_TRUE(listed);
  }
}

// Totals of records written before the ceiling may pass 64 bits: they are worked out exactly and
// answered saturated for that period alone; every other period reads as usual.
TEST_F(ImprestTest, TotalsPast64BitsAreSaturatedForTheirPeriodOnly) {
  constexpr int64_t kMax = INT64_MAX;
  constexpr int64_t kMin = INT64_MIN;
  struct Case {
    const char* name;
    int64_t opening;
    std::vector<int64_t> expenses, incomes;
    int64_t spent, charged, remaining;
  };
  // The remaining amount comes from the exact sums, not from the saturated ones. In the second
  // case 0 - 2 * kMax lies far below the range and gives kMin, whereas 0 minus the saturated kMax
  // would be kMin + 1. In the third, 7 + 2 * kMax - 2 * kMax is 7 again, although the sums on the
  // way pass 64 bits. In the last, subtracting a negative sum goes above the range and gives kMax.
  const std::vector<Case> cases = {
      {"remaining above", kMax, {}, {1}, 0, 1, kMax},
      {"spent above, remaining below", 0, {kMax, kMax}, {}, kMax, 0, kMin},
      {"both sums above, remaining exact", 7, {kMax, kMax}, {kMax, kMax}, kMax, kMax, 7},
      {"negative records below", 0, {kMin, kMin}, {}, kMin, 0, kMax},
  };
  // The unaffected neighbour: 100 + 5 - 30 leaves 75, checked again after each extreme period is
  // added.
  const int64_t plain_id = add("plain", "2024-01-01", 100);
  link_expense(plain_id, 30);
  link_income(plain_id, 5);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int64_t id = add(c.name, "2024-01-01");
    // Written by SQL because add_imprest_period refuses an opening amount as large as kMax.
    conn().execute("UPDATE imprest_periods SET opening_amount = ?1 WHERE id = ?2", {c.opening, id});
    for (int64_t total : c.expenses) link_expense(id, total);
    for (int64_t total : c.incomes) link_income(id, total);
    const ImprestPeriod p = get_imprest_period(app_, id);
    EXPECT_EQ(p.spent_amount, c.spent);
    EXPECT_EQ(p.charged_amount, c.charged);
    EXPECT_EQ(p.remaining_amount, c.remaining);
    bool listed = false;
    for (const auto& q : get_imprest_periods(app_)) {
      if (q.id == plain_id) {
        // One period with saturated totals must neither break the list nor change the figures of
        // another.
        EXPECT_EQ(q.remaining_amount, 75);
      }
      if (q.id != id) continue;
      listed = true;
      EXPECT_EQ(q.to_json(), p.to_json());
    }
    EXPECT_TRUE(listed);
    // Its proposed settlement cannot be held: refused for it alone, while a given amount settles it.
    if (!c.expenses.empty()) {
      EXPECT_EQ(error_of([&] { settle_imprest_period(app_, id, "2024-02-01", std::nullopt); }),
                "مبلغ بیش از حد مجاز است");
      EXPECT_EQ(get_imprest_period(app_, id).status, "open");
      // With an amount given, the spent total is not proposed and its size does not matter, so the
      // same period now settles.
      settle_imprest_period(app_, id, "2024-02-01", 10);
      EXPECT_EQ(get_imprest_period(app_, id).settlement_amount, 10);
    }
  }
  // The saturated figures must also get through the command's JSON reply, with all the extreme
  // periods in the book at once.
  const Reply listed = run_command_blocking(app_, "get_imprest_periods", Json::object());
  EXPECT_TRUE(listed.ok) << listed.error;
  settle_imprest_period(app_, plain_id, "2024-02-01", std::nullopt);
  EXPECT_EQ(get_imprest_period(app_, plain_id).settlement_amount, 30);
}

TEST_F(ImprestTest, ProposedSettlementAboveTheCeilingIsRefused) {
  const int64_t id = add("big", "2024-01-01");
  // Each record is within the ceiling, but together they are one above it. It is the proposed sum
  // that gets refused, not a single record.
  link_expense(id, kMaxMoneyAmount);
  link_expense(id, 1);
  EXPECT_EQ(error_of([&] { settle_imprest_period(app_, id, "2024-02-01", std::nullopt); }), "مبلغ بیش از حد مجاز است");
  EXPECT_EQ(get_imprest_period(app_, id).status, "open");
}

// Expected order: the two open periods starting on 2024-05-01, higher id first, then the open one
// from 2023, then the settled ones. "settled new" has the latest start of all and still comes
// after the open periods, so the status outranks the date.
TEST_F(ImprestTest, OpenPeriodsComeFirstThenLatestStartThenHighestId) {
  const int64_t settled_old = add("settled old", "2023-01-01");
  const int64_t open_old = add("open old", "2023-06-01");
  const int64_t open_new_a = add("open new a", "2024-05-01");
  const int64_t open_new_b = add("open new b", "2024-05-01");
  const int64_t settled_new = add("settled new", "2024-09-01");
  settle_imprest_period(app_, settled_old, "2023-02-01", 0);
  settle_imprest_period(app_, settled_new, "2024-10-01", 0);

  std::vector<int64_t> order;
  for (const auto& p : get_imprest_periods(app_)) order.push_back(p.id);
  EXPECT_EQ(order, (std::vector<int64_t>{open_new_b, open_new_a, open_old, settled_new, settled_old}));
}

TEST_F(ImprestTest, PeriodRecordsAreListedOldestFirstAndSurviveTheirPeriod) {
  const int64_t id = add("p", "2024-01-01");
  // The latest date is inserted first, so ordering by id alone would fail. The two records that
  // share a date then show that the lower id breaks the tie.
  const int64_t e_late = link_expense(id, 10, "paid", "2024-03-05");
  const int64_t e_a = link_expense(id, 10, "paid", "2024-03-01");
  const int64_t e_b = link_expense(id, 10, "paid", "2024-03-01");
  const int64_t i_late = link_income(id, 10, "received", "2024-04-02");
  const int64_t i_a = link_income(id, 10, "received", "2024-04-01");
  const int64_t i_b = link_income(id, 10, "received", "2024-04-01");

  std::vector<int64_t> expenses, incomes;
  for (const auto& e : get_imprest_period_expenses(app_, id)) expenses.push_back(e.id);
  for (const auto& i : get_imprest_period_incomes(app_, id)) incomes.push_back(i.id);
  EXPECT_EQ(expenses, (std::vector<int64_t>{e_a, e_b, e_late}));
  EXPECT_EQ(incomes, (std::vector<int64_t>{i_a, i_b, i_late}));

  // An unknown period gives empty lists here, not an error, unlike get_imprest_period.
  EXPECT_TRUE(get_imprest_period_expenses(app_, 424242).empty());
  EXPECT_TRUE(get_imprest_period_incomes(app_, 424242).empty());

  // A period linked only to incomes may go; its incomes keep pointing at the old id.
  const int64_t income_only = add("income only", "2024-01-01");
  link_income(income_only, 70);
  delete_imprest_period(app_, income_only);
  // An ASSERT, because the next line indexes the result and must not run on an empty list.
  ASSERT_EQ(get_imprest_period_incomes(app_, income_only).size(), 1u);
  EXPECT_EQ(get_imprest_period_incomes(app_, income_only)[0].total_amount, 70);
}

// The keys are compared as a sequence, and the expected order is not alphabetical. Json must
// therefore keep insertion order, and a key added to to_json in the middle changes what this test
// has to expect.
TEST_F(ImprestTest, RecordJsonKeepsEveryKeyInOrderWithNulls) {
  const int64_t id = add("json", "2024-01-01", 10);
  const Json j = get_imprest_period(app_, id).to_json();
  std::vector<std::string> keys;
  for (const auto& [key, value] : j.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "period_number", "title", "holder_contact_id", "holder_name",
                                            "account_id", "start_date", "end_date", "cap_amount", "opening_amount",
                                            "status", "settled_at", "settlement_amount", "notes", "created_at",
                                            "spent_amount", "charged_amount", "remaining_amount", "expense_count"}));
  // A field without a value stays in the record as null and is not left out. The settlement amount
  // is the exception: on an open period it is 0, not null.
  EXPECT_TRUE(j["holder_name"].is_null());
  EXPECT_TRUE(j["settled_at"].is_null());
  EXPECT_EQ(j["settlement_amount"], 0);
  EXPECT_EQ(j["status"], "open");

  link_expense(id, 5);
  const Json e = get_imprest_period_expenses(app_, id).at(0).to_json();
  keys.clear();
  for (const auto& [key, value] : e.items()) keys.push_back(key);
  EXPECT_EQ(keys,
            (std::vector<std::string>{"id", "expense_number", "expense_date", "category_name", "amount", "total_amount",
                                      "description", "supplier_name", "payment_method", "payment_status"}));
  EXPECT_TRUE(e["supplier_name"].is_null());
  EXPECT_EQ(e["category_name"], "test-exp");
}

TEST_F(ImprestTest, MissingPeriodReadsAsNoRows) {
  // Reading passes on the database layer's own message, while edit, reopen and delete answer an
  // unknown id with a sentence for the user.
  EXPECT_EQ(error_of([&] { get_imprest_period(app_, 99); }), "Query returned no rows");
}

// The next number is the larger of the row count and the highest issued number, plus one, padded
// to six digits. A lone "IMP-000010" has count 1 and highest 10, so 11 follows. After 999999 the
// number simply grows to seven digits. "imp-000050", "IMP-00007a" and "X-IMP-000090" do not count
// as issued numbers, so just the count of 3 matters and 4 follows.
TEST_F(ImprestTest, IssuedNumberFollowsTheLargerOfCountAndHighestNumber) {
  struct Case {
    const char* name;
    std::vector<std::string> stored;  // numbers of the periods already there
    std::string next;
  };
  std::vector<std::string> forty_one;
  for (int i = 0; i < 41; ++i) forty_one.push_back("U-" + std::to_string(i));
  const std::vector<Case> cases = {
      {"empty book", {}, "IMP-000001"},
      {"41 periods of the user's own numbers", forty_one, "IMP-000042"},
      {"issued numbers in sequence", {"IMP-000001", "IMP-000002", "IMP-000003"}, "IMP-000004"},
      {"highest beats the count", {"IMP-000010"}, "IMP-000011"},
      {"more digits are kept", {"IMP-999999"}, "IMP-1000000"},
      {"other prefixes and non-digits are not numbers", {"imp-000050", "IMP-00007a", "X-IMP-000090"}, "IMP-000004"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the book by SQL, since rows left over from the case before would raise both the count
    // and the highest number.
    conn().execute("DELETE FROM imprest_periods");
    for (const auto& n : c.stored) {
      ImprestPeriodInput f = fields("t", "2024-01-01");
      f.period_number = n;
      add_imprest_period(app_, f);
    }
    const int64_t id = add("issued", "2024-01-01");
    EXPECT_EQ(get_imprest_period(app_, id).period_number.value_or(""), c.next);
  }
}

TEST_F(ImprestTest, NumberingGoesOnAfterANumberTypedJustBelowTheIntegerLimit) {
  ImprestPeriodInput f = fields("t", "2024-01-01");
  // One below the largest 64-bit integer. The next number is that limit itself, and beyond it
  // there is nothing higher to issue, so numbering goes on from the count: two stored periods give
  // IMP-000003, three give IMP-000004.
  f.period_number = "IMP-9223372036854775806";
  add_imprest_period(app_, f);
  for (const char* next : {"IMP-9223372036854775807", "IMP-000003", "IMP-000004"})
    EXPECT_EQ(get_imprest_period(app_, add("issued", "2024-01-01")).period_number.value_or(""), next);
}

TEST_F(ImprestTest, NumberingKeepsWorkingAfterADeletion) {
  const int64_t first = add("a", "2024-01-01");
  add("b", "2024-01-01");
  add("c", "2024-01-01");
  // Removes the first period rather than the last, so the count drops to 2 while the highest
  // issued number stays 3.
  delete_imprest_period(app_, first);
  // The count alone would issue IMP-000003, which is taken.
  const int64_t next = add("d", "2024-01-01");
  EXPECT_EQ(get_imprest_period(app_, next).period_number.value_or(""), "IMP-000004");
}

TEST_F(ImprestTest, GivenNumberIsTrimmedBlankIsIssuedDuplicateIsRefused) {
  ImprestPeriodInput f = fields("t", "2024-01-01");
  f.period_number = "  MY-7 ";
  EXPECT_EQ(get_imprest_period(app_, add_imprest_period(app_, f)).period_number.value_or(""), "MY-7");
  f.period_number = " \t ";
  // A number of blanks is treated as not given. "MY-7" is not an issued number but its row counts,
  // so the count of 1 leads to IMP-000002.
  EXPECT_EQ(get_imprest_period(app_, add_imprest_period(app_, f)).period_number.value_or(""), "IMP-000002");
  f.period_number = "MY-7";
  // Duplicates are caught by the database's unique constraint, so the text is SQLite's own. The
  // count below shows that the refused add left no row.
  EXPECT_EQ(error_of([&] { add_imprest_period(app_, f); }), "UNIQUE constraint failed: imprest_periods.period_number");
  EXPECT_EQ(count("SELECT COUNT(*) FROM imprest_periods"), 2);
}

TEST_F(ImprestTest, AddRefusesBadInputAndWritesNothing) {
  struct Case {
    const char* name;
    ImprestPeriodInput input;
    std::string error;
  };
  // Starts from input that is valid apart from outer blanks and applies one change, so each
  // refusal can be put down to that change alone.
  auto with = [](auto change) {
    ImprestPeriodInput f = fields(" title ", " 2024-01-01 ");
    change(f);
    return f;
  };
  // The title case holds U+3000, the ideographic space, so blank means more than ASCII blanks.
  // 9007199254740992 is 2^53, one past the largest whole number a page's script can count up to
  // exactly, and is refused for the cap and, on both sides of zero, for the opening amount. The
  // last two cases are caught by the database's foreign keys.
  const std::vector<Case> cases = {
      {"blank title", with([](auto& f) { f.title = " \u3000 "; }), "عنوان دوره الزامی است"},
      {"blank start", with([](auto& f) { f.start_date = "  "; }), "تاریخ شروع الزامی است"},
      {"negative cap", with([](auto& f) { f.cap_amount = -1; }), "سقف تنخواه نمیتواند منفی باشد"},
      {"cap above the page's range", with([](auto& f) { f.cap_amount = 9007199254740992; }), "مبلغ بیش از حد مجاز است"},
      {"opening above the page's range", with([](auto& f) { f.opening_amount = 9007199254740992; }),
       "مبلغ بیش از حد مجاز است"},
      {"opening below the page's range", with([](auto& f) { f.opening_amount = -9007199254740992; }),
       "مبلغ بیش از حد مجاز است"},
      {"opening far below zero", with([](auto& f) { f.opening_amount = INT64_MIN; }), "مبلغ بیش از حد مجاز است"},
      {"unknown account", with([](auto& f) { f.account_id = 999; }), "FOREIGN KEY constraint failed"},
      {"unknown holder", with([](auto& f) { f.holder_contact_id = 999; }), "FOREIGN KEY constraint failed"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(error_of([&] { add_imprest_period(app_, c.input); }), c.error) << c.name;
  }
  // Checked after all the refusals together, so a row written by any one of them would show.
  EXPECT_EQ(count("SELECT COUNT(*) FROM imprest_periods"), 0);

  // The edges that are allowed: a cap of 0 and a negative opening amount; texts stored trimmed.
  ImprestPeriodInput ok = with([](auto& f) {
    f.opening_amount = -50;
    f.holder_name = "  ";
    f.notes = " n ";
  });
  const ImprestPeriod p = get_imprest_period(app_, add_imprest_period(app_, ok));
  EXPECT_EQ(p.title, "title");
  EXPECT_EQ(p.start_date, "2024-01-01");
  EXPECT_EQ(p.opening_amount, -50);
  EXPECT_EQ(p.cap_amount, 0);
  // An optional text of blanks is stored as no value, not as an empty text.
  EXPECT_FALSE(p.holder_name.has_value());
  EXPECT_EQ(p.notes.value_or(""), "n");
}

TEST_F(ImprestTest, EditReplacesFieldsOfAnOpenPeriodOnly) {
  ImprestPeriodInput f = fields("old", "2024-01-01", 500);
  // Notes and end date are set here so that the edit, which leaves them out, can show that it
  // replaces the record instead of merging: both are gone afterwards.
  f.notes = "keep?";
  f.end_date = "2024-02-01";
  const int64_t id = add_imprest_period(app_, f);

  ImprestPeriodInput edit = fields(" new ", "2024-01-05");
  // An opening amount left out of an edit becomes 0, and the earlier 500 is not kept.
  edit.opening_amount.reset();
  // An edit ignores the number, so the period keeps the IMP-000001 it was issued on add.
  edit.period_number = "IGNORED-1";
  edit.cap_amount = -3;
  update_imprest_period(app_, id, edit);
  ImprestPeriod p = get_imprest_period(app_, id);
  EXPECT_EQ(p.title, "new");
  EXPECT_EQ(p.opening_amount, 0);
  EXPECT_EQ(p.cap_amount, -3);
  EXPECT_FALSE(p.notes.has_value());
  EXPECT_FALSE(p.end_date.has_value());
  EXPECT_EQ(p.period_number.value_or(""), "IMP-000001");

  // Id 777 does not exist in either call, which shows the order of the checks: a blank title is
  // reported first, and the missing period only once the title is good.
  EXPECT_EQ(error_of([&] { update_imprest_period(app_, 777, fields(" ", "x")); }), "عنوان دوره الزامی است");
  EXPECT_EQ(error_of([&] { update_imprest_period(app_, 777, fields("t", "x")); }), "دوره یافت نشد");
  ImprestPeriodInput bad_account = edit;
  bad_account.account_id = 999;
  EXPECT_EQ(error_of([&] { update_imprest_period(app_, id, bad_account); }), "FOREIGN KEY constraint failed");

  settle_imprest_period(app_, id, "2024-03-01", std::nullopt);
  EXPECT_EQ(error_of([&] { update_imprest_period(app_, id, edit); }), "دوره تسویهشده قابل ویرایش نیست");
  // Reopening is the way back to an editable period, as the same function accepts changes again
  // afterwards.
  reopen_imprest_period(app_, id);
  update_imprest_period(app_, id, fields("after reopen", "2024-01-05"));
  EXPECT_EQ(get_imprest_period(app_, id).title, "after reopen");
}

TEST_F(ImprestTest, SettleProposesSpentAmountAndReopenClearsTheSettlement) {
  const int64_t id = add("p", "2024-01-01", 1000);
  link_expense(id, 400, "paid");
  link_expense(id, 150, "cancelled");
  link_expense(id, 50, "pending");
  link_income(id, 300);

  // Leaves the amount out, so the spent total is proposed: 400 + 150 + 50 = 600, the cancelled and
  // the pending expense included. The date is trimmed and stored both as the settlement date and
  // as the end date.
  settle_imprest_period(app_, id, "  2024-06-30 ", std::nullopt);
  ImprestPeriod p = get_imprest_period(app_, id);
  EXPECT_EQ(p.status, "settled");
  EXPECT_EQ(p.settlement_amount, 600);
  EXPECT_EQ(p.settled_at.value_or(""), "2024-06-30");
  EXPECT_EQ(p.end_date.value_or(""), "2024-06-30");
  // A settled period cannot be settled again. The refusal is the same one an unknown id gets,
  // since the search is for an open period.
  EXPECT_EQ(error_of([&] { settle_imprest_period(app_, id, "2024-07-01", 1); }), "دوره باز پیدا نشد");

  // Takes back all that settling wrote: status, both dates and the amount. The totals come from
  // the linked records and are unaffected, so 1000 + 300 - 600 still leaves 700.
  reopen_imprest_period(app_, id);
  p = get_imprest_period(app_, id);
  EXPECT_EQ(p.status, "open");
  EXPECT_FALSE(p.settled_at.has_value());
  EXPECT_FALSE(p.end_date.has_value());
  EXPECT_EQ(p.settlement_amount, 0);
  EXPECT_EQ(p.spent_amount, 600);
  EXPECT_EQ(p.charged_amount, 300);
  EXPECT_EQ(p.remaining_amount, 700);
  reopen_imprest_period(app_, id);  // reopening an open period is allowed

  struct Case {
    std::optional<int64_t> given;
    int64_t stored;
  };
  // A given 0 is an amount of its own and must not be taken for a missing one, which would store
  // the proposed 600. A negative amount is stored as given.
  for (const Case& c : std::vector<Case>{{0, 0}, {-25, -25}, {123, 123}}) {
    settle_imprest_period(app_, id, "2024-06-30", c.given);
    EXPECT_EQ(get_imprest_period(app_, id).settlement_amount, c.stored);
    // Needed before the next case, because settling works on an open period.
    reopen_imprest_period(app_, id);
  }
  const int64_t empty = add("empty", "2024-01-01");
  settle_imprest_period(app_, empty, "2024-02-01", std::nullopt);
  // With no expenses linked the proposal is 0, not a null or an error.
  EXPECT_EQ(get_imprest_period(app_, empty).settlement_amount, 0);
}

TEST_F(ImprestTest, LifecycleRefusals) {
  const int64_t id = add("p", "2024-01-01");
  link_expense(id, 10, "paid");
  link_expense(id, 10, "cancelled");
  // The third linked expense. The refusal to delete further down names 3, so cancelled and pending
  // records hold the period back as well as paid ones.
  link_expense(id, 10, "pending");
  struct Case {
    const char* name;
    std::function<void()> run;
    std::string error;
  };
  // All cases but the unknown ids share one period. Each call is refused, so none changes the
  // state the next one relies on, and the period is still open at the end.
  const std::vector<Case> cases = {
      {"settle without a date", [&] { settle_imprest_period(app_, id, " \n", 5); }, "تاریخ تسویه الزامی است"},
      {"settle an unknown id", [&] { settle_imprest_period(app_, 404, "2024-01-01", 5); }, "دوره باز پیدا نشد"},
      {"settle above the page's range", [&] { settle_imprest_period(app_, id, "2024-01-01", 9007199254740992); },
       "مبلغ بیش از حد مجاز است"},
      {"settle far below zero", [&] { settle_imprest_period(app_, id, "2024-01-01", INT64_MIN); },
       "مبلغ بیش از حد مجاز است"},
      {"edit with an opening far below zero",
       [&] { update_imprest_period(app_, id, fields("p", "2024-01-01", INT64_MIN)); }, "مبلغ بیش از حد مجاز است"},
      {"edit with a cap far below zero",
       [&] {
         ImprestPeriodInput f = fields("p", "2024-01-01");
         f.cap_amount = INT64_MIN;
         update_imprest_period(app_, id, f);
       },
       "مبلغ بیش از حد مجاز است"},
      {"edit with a blank title and a cap far below zero: the title first",
       [&] {
         // Two faults at once fix the order of the checks: the title is reported before the
         // amount.
         ImprestPeriodInput f = fields(" ", "2024-01-01");
         f.cap_amount = INT64_MIN;
         update_imprest_period(app_, id, f);
       },
       "عنوان دوره الزامی است"},
      {"reopen an unknown id", [&] { reopen_imprest_period(app_, 404); }, "دوره یافت نشد"},
      {"delete an unknown id", [&] { delete_imprest_period(app_, 404); }, "دوره یافت نشد"},
      {"delete with linked expenses", [&] { delete_imprest_period(app_, id); },
       "این دوره 3 هزینه دارد و قابل حذف نیست"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(c.run), c.error) << c.name;
  EXPECT_EQ(get_imprest_period(app_, id).status, "open");
}

TEST_F(ImprestTest, FailingGuardQueriesRefuseInsteadOfGuessing) {
  const int64_t id = add("p", "2024-01-01");
  link_expense(id, 10);
  // Makes the queries on expenses fail while the period itself stays in place. The database's
  // error must come through as the refusal.
  conn().execute("ALTER TABLE expenses RENAME TO expenses_away");
  // A failed count must not let the delete orphan the linked expense, nor a failed sum settle at 0.
  EXPECT_EQ(error_of([&] { delete_imprest_period(app_, id); }), "no such table: expenses");
  EXPECT_EQ(error_of([&] { settle_imprest_period(app_, id, "2024-02-01", std::nullopt); }), "no such table: expenses");
  // Read by plain SQL, because get_imprest_period totals the expenses from the table that was just
  // renamed.
  EXPECT_EQ(count("SELECT COUNT(*) FROM imprest_periods WHERE status = 'open'"), 1);
}

TEST_F(ImprestTest, PeriodsNeverTouchTheLedger) {
  // Joins the number of ledger entries and the sum of all account balances into one text, so a
  // change in either shows. COALESCE is needed because SUM over no rows is NULL, and joining a
  // NULL would make the whole text NULL.
  const auto snapshot = [&] {
    return conn().query_row(
        "SELECT (SELECT COUNT(*) FROM account_ledger_entries) || '/' || "
        "(SELECT COALESCE(SUM(balance), 0) FROM financial_accounts)",
        {}, [](const Row& r) { return r.text(0); });
  };
  const std::string before = snapshot();
  ImprestPeriodInput f = fields("p", "2024-01-01", 5000);
  // Ties the period to a real account. Without one there would be no balance that a wrong posting
  // could move.
  f.account_id = conn().query_row("SELECT id FROM financial_accounts ORDER BY id LIMIT 1", {},
                                  [](const Row& r) { return r.integer(0); });
  f.cap_amount = 9000;
  const int64_t id = add_imprest_period(app_, f);
  update_imprest_period(app_, id, f);
  settle_imprest_period(app_, id, "2024-02-01", 4000);
  reopen_imprest_period(app_, id);
  // Allowed because no expense was linked, so the snapshot covers the whole life of a period, from
  // add to delete.
  delete_imprest_period(app_, id);
  EXPECT_EQ(snapshot(), before);
}

TEST_F(ImprestTest, CommandsRoundTripThroughTheDispatcher) {
  for (const char* name : {"get_imprest_periods", "get_imprest_period", "get_imprest_period_expenses",
                           "get_imprest_period_incomes", "add_imprest_period", "update_imprest_period",
                           "settle_imprest_period", "reopen_imprest_period", "delete_imprest_period"}) {
    const CommandEntry* entry = CommandTable::global().find(name);
    // An ASSERT, because the next line reads through the pointer.
    ASSERT_NE(entry, nullptr) << name;
    EXPECT_EQ(entry->kind, CommandKind::Async) << name;
  }
  const auto run = [&](const char* name, const Json& args) { return run_command_blocking(app_, name, args); };

  // Leaves out the period number and gives the holder as null, so both count as not given. The cap
  // must be there: the last refusal below shows what its absence gives.
  const Reply added = run("add_imprest_period", Json::parse(R"({"period": {"title": "t", "start_date": "2024-01-01",
      "cap_amount": 100, "opening_amount": 1000, "holder_name": null}})"));
  ASSERT_TRUE(added.ok) << added.error;
  ASSERT_TRUE(added.value.is_number_integer());
  const int64_t id = added.value.get<int64_t>();
  link_expense(id, 250, "pending");
  link_income(id, 40);

  // The array shape of the record works as well; its optional positions are given as null.
  const Reply second = run("add_imprest_period", Json::parse(R"({"period":
      [null, "array", null, null, null, "2024-02-01", null, 0, null, null]})"));
  ASSERT_TRUE(second.ok) << second.error;

  // The arguments use the camelCase names of the command. A null settlement amount means the same
  // as leaving it out in C++, so the pending expense of 250 is proposed.
  const Reply settled =
      run("settle_imprest_period", {{"id", id}, {"settledAt", "2024-05-01"}, {"settlementAmount", nullptr}});
  ASSERT_TRUE(settled.ok) << settled.error;
  EXPECT_TRUE(settled.value.is_null());

  const Reply one = run("get_imprest_period", {{"id", id}});
  ASSERT_TRUE(one.ok) << one.error;
  EXPECT_EQ(one.value["settlement_amount"], 250);
  // 1000 opening + 40 charged - 250 spent.
  EXPECT_EQ(one.value["remaining_amount"], 790);
  EXPECT_TRUE(one.value["holder_name"].is_null());

  const Reply list = run("get_imprest_periods", Json::object());
  ASSERT_TRUE(list.ok) << list.error;
  ASSERT_EQ(list.value.size(), 2u);
  EXPECT_EQ(list.value[0]["title"], "array");  // open before settled
  EXPECT_EQ(run("get_imprest_period_expenses", {{"id", id}}).value.size(), 1u);
  EXPECT_EQ(run("get_imprest_period_incomes", {{"id", id}}).value[0]["total_amount"], 40);

  struct Case {
    const char* name;
    Json args;
    std::string error;
  };
  // The period is settled and has one expense by now. The first two refusals come from the imprest
  // functions, the last two from reading the arguments, where the message names both the argument
  // and the command.
  const std::vector<Case> refusals = {
      {"delete_imprest_period", {{"id", id}}, "این دوره 1 هزینه دارد و قابل حذف نیست"},
      {"update_imprest_period",
       {{"id", id}, {"period", Json::parse(R"({"title": "x", "start_date": "d", "cap_amount": 0})")}},
       "دوره تسویهشده قابل ویرایش نیست"},
      {"reopen_imprest_period", Json::object(),
       "invalid args `id` for command `reopen_imprest_period`: command reopen_imprest_period missing required key id"},
      {"add_imprest_period", Json::parse(R"({"period": {"title": "x", "start_date": "d"}})"),
       "invalid args `period` for command `add_imprest_period`: missing field `cap_amount`"},
  };
  for (const auto& c : refusals) {
    const Reply r = run(c.name, c.args);
    EXPECT_FALSE(r.ok) << c.name;
    EXPECT_EQ(without_zwnj(r.error), c.error) << c.name;
  }
}
