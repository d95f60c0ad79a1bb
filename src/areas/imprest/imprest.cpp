// Imprest periods: the bodies of the reads and the lifecycle commands. Each body holds the book's lock
// for its whole run; every change is a single statement, so a failed command leaves the table as it
// was. Nothing here touches the account ledger or the period links of expenses and incomes.
#include "areas/imprest/imprest.h"

#include "app/app.h"
#include "areas/cashflow/record_numbers.h"
#include "areas/imprest/period_statuses.h"
#include "util/error.h"
#include "util/money.h"
#include "util/text.h"

namespace varqesh {

namespace {

// Reads and changes the rows of imprest_periods, and lists the expenses and incomes that point at
// a period. The two period reads share this SELECT and differ only in what is appended, so its
// aliases spent, cnt and charged have to match the names that imprest_period_fields() looks up.
// Writers check their plain arguments first, then take the lock and keep it until the statement
// has run, so what they read under it still holds when they write. A change that touches no row
// becomes an error.
constexpr const char* kPeriodSelect =
    "SELECT p.id, p.period_number, p.title, p.holder_contact_id, p.holder_name, p.account_id, "
    "p.start_date, p.end_date, p.cap_amount, p.opening_amount, p.status, p.settled_at, "
    "p.settlement_amount, p.notes, p.created_at, "
    "(SELECT wide_sum(e.total_amount) FROM expenses e WHERE e.imprest_period_id = p.id) AS spent, "
    "(SELECT COUNT(*) FROM expenses e WHERE e.imprest_period_id = p.id) AS cnt, "
    "(SELECT wide_sum(i.total_amount) FROM incomes i WHERE i.imprest_period_id = p.id) AS charged "
    "FROM imprest_periods p";

std::string next_period_number(Connection& conn) { return next_record_number(conn, RecordSeries::ImprestPeriod); }

}  // namespace

// The count is written in ASCII digits, so three linked expenses give a text with "3" in it.
std::string imprest_delete_refusal_text(int64_t count) {
  return "این دوره " + std::to_string(count) + " هزینه دارد و قابل حذف نیست";
}

std::vector<ImprestPeriod> get_imprest_periods(AppHandle& app) {
  auto db = app.lock_db();
  // Ascending status puts open periods first only because "open" sorts before "settled" as text;
  // another status would take its place by spelling.
  return db.conn().query_rows(std::string(kPeriodSelect) + " ORDER BY p.status ASC, p.start_date DESC, p.id DESC", {},
                              imprest_period_fields().reader());
}

ImprestPeriod get_imprest_period(AppHandle& app, int64_t id) {
  auto db = app.lock_db();
  return db.conn().query_row(std::string(kPeriodSelect) + " WHERE p.id = ?1", {id}, imprest_period_fields().reader());
}

std::vector<ImprestPeriodExpense> get_imprest_period_expenses(AppHandle& app, int64_t id) {
  auto db = app.lock_db();
  return db.conn().query_rows(
      "SELECT e.id, e.expense_number, e.expense_date, c.name AS category_name, e.amount, e.total_amount, "
      "e.description, e.supplier_name, e.payment_method, e.payment_status "
      "FROM expenses e "
      "INNER JOIN expense_categories c ON e.category_id = c.id "
      "WHERE e.imprest_period_id = ?1 "
      "ORDER BY e.expense_date ASC, e.id ASC",
      {id}, imprest_period_expense_fields().reader());
}

std::vector<ImprestPeriodIncome> get_imprest_period_incomes(AppHandle& app, int64_t id) {
  auto db = app.lock_db();
  return db.conn().query_rows(
      "SELECT i.id, i.income_number, i.income_date, c.name AS category_name, i.amount, i.total_amount, "
      "i.description, i.payment_method, i.payment_status "
      "FROM incomes i "
      "INNER JOIN income_categories c ON i.category_id = c.id "
      "WHERE i.imprest_period_id = ?1 "
      "ORDER BY i.income_date ASC, i.id ASC",
      {id}, imprest_period_income_fields().reader());
}

// The local title and start_date serve the blank checks only; the stored values are trimmed again
// by the field table when the parameters are built.
int64_t add_imprest_period(AppHandle& app, const ImprestPeriodInput& period) {
  const std::string title = trim_unicode_whitespace(period.title);
  if (title.empty()) throw AppError(kImprestTitleRequiredText);
  const std::string start_date = trim_unicode_whitespace(period.start_date);
  if (start_date.empty()) throw AppError(kImprestStartDateRequiredText);
  if (period.cap_amount < 0) throw AppError(kImprestCapNegativeText);
  ImprestPeriodInput::fields().check_money_ceilings(period);

  auto db = app.lock_db();
  Connection& conn = db.conn();
  // A typed number is kept, while a missing or blank one is replaced by the next of the series.
  // The number is drawn under the same lock as the insert, so no other command holding that lock
  // can draw it in between.
  std::optional<std::string> number = normalize_optional_text(period.period_number);
  if (!number) number = next_period_number(conn);
  NamedParams params = ImprestPeriodInput::fields().params(period);
  // The field table marks period_number as unstored and has no status, so both are bound here and
  // named again as extra columns in insert_sql; leaving either out of one place would break the
  // pairing of columns and values.
  params.set("period_number", *number).set("status", kImprestPeriodOpen);
  conn.execute(ImprestPeriodInput::fields().insert_sql("imprest_periods", {{"period_number"}, {"status"}}), params);
  return conn.last_insert_rowid();
}

void update_imprest_period(AppHandle& app, int64_t id, const ImprestPeriodInput& period) {
  const std::string title = trim_unicode_whitespace(period.title);
  if (title.empty()) throw AppError(kImprestTitleRequiredText);
  ImprestPeriodInput::fields().check_money_ceilings(period);

  auto db = app.lock_db();
  Connection& conn = db.conn();
  std::optional<std::string> status;
  try {
    // An empty status stands for both a missing row and a failed read, so the two end in the same
    // refusal below and an unreadable state is never taken for an open one.
    status = conn.query_optional("SELECT status FROM imprest_periods WHERE id = ?1", {id}, first_text);
  } catch (const AppError&) {
    status.reset();
  }
  if (!status) throw AppError(kImprestNotFoundText);
  if (*status == kImprestPeriodSettled) throw AppError(kImprestSettledNotEditableText);

  NamedParams params = ImprestPeriodInput::fields().params(period);
  // Binds the :id of the WHERE clause, which is no field of the input. The SET list comes from the
  // field table alone, so a number sent with the form is ignored and the status stays as it is.
  params.set("id", id);
  const int64_t changed =
      conn.execute(ImprestPeriodInput::fields().update_sql("imprest_periods", {}, "id = :id"), params);
  if (changed == 0) throw AppError(kImprestNotFoundText);
}

void settle_imprest_period(AppHandle& app, int64_t id, const std::string& settled_at,
                           std::optional<int64_t> settlement_amount) {
  const std::string date = trim_unicode_whitespace(settled_at);
  if (date.empty()) throw AppError(kImprestSettleDateRequiredText);
  check_money_ceiling(settlement_amount);

  auto db = app.lock_db();
  Connection& conn = db.conn();
  // The proposed amount is what the period spent. A failing sum is reported rather than settled as 0:
  // a wrong settlement stored silently would be worse than a refusal. A sum past the money ceiling
  // cannot be stored as an amount either; the user can still settle with an amount of their own.
  if (!settlement_amount) {
    // Only expenses enter the proposed amount: with an opening amount of 500, incomes of 200 and
    // expenses of 300, the period settles at 300. The sum is taken under the same lock as the
    // update, so it matches the expenses at the moment of closing.
    const MoneyTotal spent(conn.query_row("SELECT wide_sum(total_amount) FROM expenses WHERE imprest_period_id = ?1",
                                          {id}, first_wide_integer));
    if (!spent.within_ceiling()) throw AppError(kAmountTooLargeText);
    settlement_amount = spent.checked().value();
  }
  // The status test sits in the WHERE clause, so checking and closing are one step: settling a
  // second time matches no row and leaves the first date and amount alone. The placeholders are
  // numbered by position in the list, and ?1 fills both settled_at and end_date.
  const int64_t changed = conn.execute(
      "UPDATE imprest_periods SET status = ?4, settled_at = ?1, settlement_amount = ?2, end_date = ?1 "
      "WHERE id = ?3 AND status = ?5",
      {date, *settlement_amount, id, kImprestPeriodSettled, kImprestPeriodOpen});
  if (changed == 0) throw AppError(kImprestOpenNotFoundText);
}

void reopen_imprest_period(AppHandle& app, int64_t id) {
  auto db = app.lock_db();
  // There is no test of the old status, so an open period matches too and loses an end date typed
  // in the form. The settlement amount goes back to 0, not NULL. SQLite counts matched rows even
  // when their values stay the same, so zero means that the id does not exist.
  const int64_t changed = db.conn().execute(
      "UPDATE imprest_periods SET status = ?2, settled_at = NULL, settlement_amount = 0, end_date = NULL "
      "WHERE id = ?1",
      {id, kImprestPeriodOpen});
  if (changed == 0) throw AppError(kImprestNotFoundText);
}

void delete_imprest_period(AppHandle& app, int64_t id) {
  auto db = app.lock_db();
  Connection& conn = db.conn();
  // The guard's own failure is reported: letting the delete through would orphan linked expenses.
  const int64_t linked = conn.query_integer("SELECT COUNT(*) FROM expenses WHERE imprest_period_id = ?1", {id});
  if (linked > 0) throw AppError(imprest_delete_refusal_text(linked));
  // Count and delete run under one lock, so no command that takes it can link an expense between
  // them. An id without a period normally passes the count with 0 and is caught here by the delete
  // that removed nothing.
  if (conn.execute("DELETE FROM imprest_periods WHERE id = ?1", {id}) == 0) throw AppError(kImprestNotFoundText);
}

}  // namespace varqesh
