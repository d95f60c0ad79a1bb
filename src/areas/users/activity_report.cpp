// The activity report: seven figures per account, each its own query on the account's id.
#include "areas/users/activity_report.h"

#include "app/app.h"
#include "areas/auth/access_control.h"
#include "areas/users/users_rows.h"
#include "util/error.h"

namespace varqesh {

namespace {

struct Figure {
  const char* sql;
  int64_t UserActivity::*field;
};

// The recent window compares texts: a `created_at` of the start date, at any time, sorts after the
// bare date.
const Figure kFigures[] = {
    {"SELECT COUNT(*) FROM expenses WHERE created_by = ?1", &UserActivity::expense_count},
    {"SELECT COALESCE(SUM(total_amount), 0) FROM expenses WHERE created_by = ?1", &UserActivity::expense_total},
    {"SELECT COUNT(*) FROM incomes WHERE created_by = ?1", &UserActivity::income_count},
    {"SELECT COALESCE(SUM(total_amount), 0) FROM incomes WHERE created_by = ?1", &UserActivity::income_total},
    {"SELECT COUNT(*) FROM contacts WHERE created_by = ?1", &UserActivity::contact_count},
    {"SELECT COUNT(*) FROM expenses WHERE created_by = ?1 AND created_at >= date('now', '-30 days')",
     &UserActivity::recent_expense_count},
    {"SELECT COALESCE(SUM(total_amount), 0) FROM expenses "
     "WHERE created_by = ?1 AND created_at >= date('now', '-30 days')",
     &UserActivity::recent_expense_total},
};

}  // namespace

std::vector<UserActivity> build_activity_report(AppHandle& app) {
  auto db = app.lock_db();
  Connection& conn = db.conn();
  require_user_management(conn);
  std::vector<UserActivity> report;
  for (const ActivityReportUser& user : collect_activity_report_users(conn)) {
    UserActivity row;
    row.username = user.username;
    row.full_name = user.full_name;
    for (const Figure& figure : kFigures) {
      try {
        row.*figure.field = conn.query_integer(figure.sql, {user.id});
      } catch (const AppError&) {
        // A figure that cannot be read is left at 0; the report goes on.
      }
    }
    report.push_back(std::move(row));
  }
  return report;
}

}  // namespace varqesh
