// The CRM tasks: keeping them, listing them by status and due date, and marking the overdue ones.
#include <iostream>
#include <string>

#include "app/app.h"
#include "areas/crm/crm.h"
#include "db/sql_text.h"
#include "util/clock.h"
#include "util/error.h"

namespace varqesh {

// Keeps the follow-up tasks and lists them by status and due date. Overdue is a stored status, not
// one worked out while reading: get_overdue_crm_tasks writes it, so get_crm_tasks may list a task
// past its date as pending until that has run. The listings build their SQL once, with the status
// texts quoted into it.
std::vector<CrmTask> get_crm_tasks(AppHandle& app) {
  static const std::string sql = std::string(kCrmTaskSelect) + " ORDER BY CASE t.status WHEN " +
                                 sql_quoted(kCrmTaskPending) + " THEN 0 WHEN " + sql_quoted(kCrmTaskOverdue) +
                                 " THEN 1 WHEN " + sql_quoted(kCrmTaskDone) + " THEN 2 ELSE 3 END, t.due_date ASC";
  auto db = app.lock_db();
  return db.conn().query_rows(sql, {}, crm_task_fields().reader());
}

int64_t add_crm_task(AppHandle& app, const CrmTaskInput& task, std::optional<int64_t> created_by) {
  NamedParams params = CrmTaskInput::fields().params(task);
  params.set("created_by", created_by);
  auto db = app.lock_db();
  db.conn().execute(CrmTaskInput::fields().insert_sql("crm_tasks", {{"created_by"}}), params);
  return db.conn().last_insert_rowid();
}

void update_crm_task(AppHandle& app, int64_t id, const CrmTaskInput& task) {
  // The status is replaced along with the other fields. A task sent as "overdue" with a later due
  // date stays overdue, since the marking only goes from pending to overdue.
  NamedParams params = CrmTaskInput::fields().params(task);
  params.set("id", id);
  auto db = app.lock_db();
  db.conn().execute(CrmTaskInput::fields().update_sql("crm_tasks", {}, "id = :id"), params);
}

void delete_crm_task(AppHandle& app, int64_t id) {
  auto db = app.lock_db();
  db.conn().execute("DELETE FROM crm_tasks WHERE id = ?1", {id});
}

std::vector<CrmTask> get_overdue_crm_tasks(AppHandle& app) {
  const std::string today = local_today();
  auto db = app.lock_db();
  try {
    // Parameters bind by number, so today is ?1 although it stands last in the statement. With
    // today "2024-03-10", a pending task due "2024-03-09" is marked and one due "2024-03-10" is
    // not.
    db.conn().execute("UPDATE crm_tasks SET status = ?2 WHERE status = ?3 AND due_date IS NOT NULL AND due_date < ?1",
                      {today, kCrmTaskOverdue, kCrmTaskPending});
  } catch (const AppError& e) {
    // The list below still tells the statuses as they stand.
    std::cerr << "[CRM] marking overdue tasks failed: " << e.what() << "\n";
  }
  // Done tasks and those with a status of the page's own drop out here. Undated tasks come first
  // because SQLite sorts NULL before text in ascending order.
  static const std::string open_tasks = std::string(kCrmTaskSelect) + " WHERE t.status IN (" +
                                        sql_quoted(kCrmTaskPending) + ", " + sql_quoted(kCrmTaskOverdue) +
                                        ") ORDER BY t.due_date ASC";
  return db.conn().query_rows(open_tasks, {}, crm_task_fields().reader());
}

}  // namespace varqesh
