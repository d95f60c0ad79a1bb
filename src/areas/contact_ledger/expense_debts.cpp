// Debts recorded from an expense: the expense's status and its debt kept in step, so that the
// expense's money leaves the accounts once, through the debt's payments or through the expense's
// own posting.
#include <optional>
#include <string>

#include "areas/accounts/ledger.h"
#include "areas/contact_ledger/contact_ledger.h"
#include "areas/contact_ledger/contact_ledger_rows.h"
#include "db/cashflow_statuses.h"
#include "db/record_fields.h"
#include "db/sql_text.h"
#include "util/error.h"
#include "util/jalali.h"

namespace varqesh {

namespace {

// The payable debt recorded from an expense, as the expense's change of status needs it.
struct ExpenseDebt {
  int64_t id = 0;
  int64_t amount = 0;
  int64_t remaining_amount = 0;
  std::string status;
  std::string contact_name;
  bool paid_by_payments = false;         // payments to the contact paid some of it, with money or credits
  std::optional<std::string> last_paid;  // the date of the latest of those payments
};

// The newest payable debt that names the expense; none when no debt does.
std::optional<ExpenseDebt> find_expense_debt(Connection& conn, int64_t expense_id) {
  static constexpr SelectColumns C({"id",
                                    "amount",
                                    "remaining_amount",
                                    {"status", "COALESCE(m.status, '')"},
                                    {"contact_name", "COALESCE(m.contact_name, '')"},
                                    {"paid_by_payments",
                                     "EXISTS (SELECT 1 FROM contact_payment_consumptions c WHERE c.consumed_id = m.id "
                                     "AND c.consumed_kind IN (?2, ?3))"},
                                    {"last_paid",
                                     "(SELECT MAX(p.payment_date) FROM contact_payment_consumptions c "
                                     "INNER JOIN contact_manual_payments p ON p.id = c.payment_id "
                                     "WHERE c.consumed_id = m.id AND c.consumed_kind IN (?2, ?3))"}});
  static const std::string sql =
      "SELECT " + C.list("m") +
      " FROM manual_debts m WHERE m.expense_id = ?1 AND m.debt_type = ?4 ORDER BY m.id DESC LIMIT 1";
  const auto rows = conn.query_rows(sql, {expense_id, kConsumedDebt, kCreditOnDebt, kDebtPayable}, [](const Row& r) {
    return ExpenseDebt{r.integer(C["id"]),        r.integer(C["amount"]),    r.integer(C["remaining_amount"]),
                       r.text(C["status"]),       r.text(C["contact_name"]), r.integer(C["paid_by_payments"]) != 0,
                       r.opt_text(C["last_paid"])};
  });
  if (rows.empty()) return std::nullopt;
  return rows.front();
}

// "۱۴۰۳/۰۱/۲۱"-style day of a stored date, or the stored text itself when it is no day.
std::string shown_day(const std::optional<std::string>& stored) {
  if (!stored) return "";
  if (const auto day = record_day(*stored)) return jalali_day_text(*day);
  return *stored;
}

void set_debt_open(Connection& conn, int64_t debt_id, int64_t remaining, const char* status) {
  conn.execute(
      "UPDATE manual_debts SET remaining_amount = ?1, status = ?2, updated_at = CURRENT_TIMESTAMP WHERE id = ?3",
      {remaining, status, debt_id});
}

}  // namespace

ExpenseDebtOutcome follow_expense_status_with_debt(Connection& conn, int64_t expense_id, bool done, bool pending) {
  const std::optional<ExpenseDebt> debt = find_expense_debt(conn, expense_id);
  if (!debt) return ExpenseDebtOutcome::NoDebt;
  const bool open = debt->status == kDebtActive && debt->remaining_amount > 0;
  if (debt->paid_by_payments) {
    if (!open) {
      if (done) return ExpenseDebtOutcome::PaidThroughDebt;
      throw AppError(
          "این هزینه در تاریخ " + shown_day(debt->last_paid) + " با پرداخت به طرف‌حساب «" +
          debt->contact_name +
          "» تسویه شده است؛ برای برگرداندن آن، پرداخت را در کارت طرف‌حساب لغو کنید");
    }
    if (done)
      throw AppError(
          "بخشی از این هزینه با پرداخت به طرف‌حساب «" + debt->contact_name +
          "» پرداخت شده است؛ مانده آن را از کارت همین طرف‌حساب پرداخت کنید");
    return ExpenseDebtOutcome::PostsItself;
  }
  if (done && open) set_debt_open(conn, debt->id, 0, kDebtPaid);
  // Settled by the expense itself (paid, nothing of it paid by payments): owed again whole.
  if (pending && debt->status == kDebtPaid && debt->remaining_amount == 0)
    set_debt_open(conn, debt->id, debt->amount, kDebtActive);
  return ExpenseDebtOutcome::PostsItself;
}

void mark_expense_of_paid_debt(Connection& conn, int64_t debt_id) {
  conn.execute("UPDATE expenses SET payment_status = " + sql_quoted(kCashflowPaid) + " WHERE payment_status = " +
                   sql_quoted(kCashflowPending) + " AND id = (SELECT expense_id FROM manual_debts WHERE id = ?1)",
               {debt_id});
}

void mark_expense_of_reopened_debt(Connection& conn, int64_t debt_id) {
  conn.execute("UPDATE expenses SET payment_status = " + sql_quoted(kCashflowPending) +
                   " WHERE payment_status = " + sql_quoted(kCashflowPaid) +
                   " AND id = (SELECT expense_id FROM manual_debts WHERE id = ?1) AND NOT EXISTS (SELECT 1 FROM "
                   "account_ledger_entries l WHERE l.source_type = ?2 AND l.source_id = expenses.id)",
               {debt_id, kSourceExpense});
}

}  // namespace varqesh
