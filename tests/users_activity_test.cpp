// The activity report: its figures per account, the 30-day window measured on the creation time,
// rows that count for nobody, and who may read it.
#include <gtest/gtest.h>

#include <string>

#include "support/users.h"

namespace varqesh {
namespace {

using testing::add_user_row;
using testing::kAdminRole;
using testing::kCashierRole;
using testing::kViewerRole;

class ActivityReportTest : public testing::UsersBookTest {
 protected:
  // An expense (or income) of `amount` made by `user` (none: NULL), entered `days_ago` days ago.
  void add_row(const char* table, std::optional<int64_t> user, int64_t amount, int days_ago,
               const char* status = "paid") {
    const std::string sql = std::string("INSERT INTO ") + table + " (" +
                            (std::string(table) == "expenses" ? "expense_date" : "income_date") +
                            ", category_id, amount, total_amount, payment_status, created_by, created_at) "
                            "VALUES ('2020-01-01', (SELECT MIN(id) FROM " +
                            (std::string(table) == "expenses" ? "expense_categories" : "income_categories") +
                            "), ?1, ?1, ?2, ?3, datetime('now', ?4))";
    conn().execute(sql, {amount, status, user, "-" + std::to_string(days_ago) + " days"});
  }
};

TEST_F(ActivityReportTest, FiguresPerAccountInIdOrder) {
  const int64_t admin = add_user_row(conn(), "admin", {kAdminRole});
  const int64_t clerk = add_user_row(conn(), "clerk", {kCashierRole}, /*is_active=*/false);
  conn().execute("UPDATE users SET full_name = 'کارمند' WHERE id = ?1", {clerk});
  const int64_t gone = add_user_row(conn(), "gone", {kCashierRole});

  add_row("expenses", clerk, 100, 0);
  add_row("expenses", clerk, 20, 29);                // inside the window
  add_row("expenses", clerk, 3, 31);                 // outside it
  add_row("expenses", clerk, 4000, 1, "cancelled");  // every status counts
  add_row("incomes", clerk, 50000, 400);
  add_row("incomes", clerk, 600000, 0, "pending");
  conn().execute("INSERT INTO contacts (name, created_by) VALUES ('الف', ?1), ('ب', ?1)", {clerk});
  // Made with nobody signed in, or by an account deleted since: they count for nobody.
  add_row("expenses", std::nullopt, 7000000, 0);
  add_row("expenses", gone, 80000000, 0);
  conn().execute("INSERT INTO contacts (name, created_by) VALUES ('ج', NULL)");
  conn().execute("DELETE FROM users WHERE id = ?1", {gone});

  act_as(admin);
  EXPECT_EQ(run("get_activity_report"),
            R"([{"username":"admin","full_name":null,"expense_count":0,"expense_total":0,"income_count":0,)"
            R"("income_total":0,"contact_count":0,"recent_expense_count":0,"recent_expense_total":0},)"
            R"({"username":"clerk","full_name":"کارمند","expense_count":4,"expense_total":4123,"income_count":2,)"
            R"("income_total":650000,"contact_count":2,"recent_expense_count":3,"recent_expense_total":4120}])");
}

TEST_F(ActivityReportTest, TheWindowStartsAtMidnightOfThe30thDayBack) {
  const int64_t admin = add_user_row(conn(), "admin", {kAdminRole});
  // The first second of that day counts, the last second of the day before does not; an expense
  // dated long ago but entered today is recent.
  conn().execute(
      "INSERT INTO expenses (expense_date, category_id, total_amount, created_by, created_at) VALUES "
      "('1990-01-01', (SELECT MIN(id) FROM expense_categories), 1, ?1, date('now', '-30 days') || ' 00:00:00'), "
      "('1990-01-01', (SELECT MIN(id) FROM expense_categories), 10, ?1, datetime(date('now', '-30 days'), '-1 second')), "
      "('1990-01-01', (SELECT MIN(id) FROM expense_categories), 100, ?1, datetime('now'))",
      {admin});
  act_as(admin);
  const Json row = Json::parse(run("get_activity_report"))[0];
  EXPECT_EQ(row["recent_expense_count"], 2);
  EXPECT_EQ(row["recent_expense_total"], 101);
  EXPECT_EQ(row["expense_total"], 111);
}

TEST_F(ActivityReportTest, AFigureThatCannotBeReadIsZero) {
  const int64_t admin = add_user_row(conn(), "admin", {kAdminRole});
  add_row("incomes", admin, 5, 0);
  // A sum that overflows is a failed query.
  add_row("expenses", admin, INT64_MAX, 0);
  add_row("expenses", admin, 1, 0);
  act_as(admin);
  const Json row = Json::parse(run("get_activity_report"))[0];
  EXPECT_EQ(row["expense_count"], 2);
  EXPECT_EQ(row["expense_total"], 0);
  EXPECT_EQ(row["income_total"], 5);
}

TEST_F(ActivityReportTest, OnlyAUserManagerReadsIt) {
  conn().execute(
      "INSERT INTO role_permissions (role_id, permission_id) "
      "SELECT 3, id FROM permissions WHERE key = 'users.manage'");
  const int64_t manager = add_user_row(conn(), "manager", {kCashierRole});
  const int64_t viewer = add_user_row(conn(), "viewer", {kViewerRole});
  EXPECT_EQ(run("get_activity_report"), testing::refusal("لطفاً ابتدا وارد شوید"));
  act_as(viewer);
  EXPECT_EQ(run("get_activity_report"), testing::refusal("دسترسی مدیریت کاربران ندارید"));
  act_as(manager);
  EXPECT_EQ(Json::parse(run("get_activity_report")).size(), 2u);
}

}  // namespace
}  // namespace varqesh
