// Expenses and incomes, and their two category trees. The two sides are twins served by one body
// each, parameterised by CashflowKind. A paid expense (a received income) that is not paid by cheque
// posts its total to the account ledger with the record as its source; an edit reverses and posts
// anew, a delete reverses. Every change of several statements runs in one transaction.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "areas/cashflow/cashflow_records.h"
#include "areas/cashflow/category_records.h"
#include "records/page_query.h"
#include "util/money.h"

namespace varqesh {

class AppHandle;
class Connection;

// "paid" ("received" for an income), "pending" or "cancelled": the trimmed text compared exactly,
// "در انتظار" also meaning pending and "لغو" cancelled; anything else, and none, is the done status.
std::string normalize_payment_status(CashflowKind kind, const std::optional<std::string>& status);
inline std::string normalize_expense_payment_status(const std::optional<std::string>& s) {
  return normalize_payment_status(CashflowKind::Expense, s);
}
inline std::string normalize_income_payment_status(const std::optional<std::string>& s) {
  return normalize_payment_status(CashflowKind::Income, s);
}

// True when a record with this method and status moves money: done status and not a cheque.
bool cashflow_posts_to_ledger(CashflowKind kind, const std::string& method, const std::optional<std::string>& status);

// The next record number: "EXP-" ("INC-") and one more than the larger of the row count and the
// highest number in use with that prefix, zero-padded to six digits.
std::string next_cashflow_number(Connection& conn, CashflowKind kind);
std::string generate_cashflow_number(AppHandle& app, CashflowKind kind);

// Every record of the side, newest date first, then highest id; records whose category row is
// missing are left out.
std::vector<CashflowRecord> list_cashflow(AppHandle& app, CashflowKind kind);
// The same list as the side's JSON text, written row by row in the answer's key order: what
// get_expenses and get_incomes answer.
JsonText list_cashflow_text(AppHandle& app, CashflowKind kind);

// One page of the side's list as the JSON text {"rows":[...],"total":N}: the records the query
// matches, in the list's order, from its offset and at most its limit of them, each written as
// list_cashflow_text writes it; `total` counts every matching record. The rows and the count are
// read in one read transaction, so they agree. A bound that is no valid day is refused with
// "تاریخ معتبر نیست", a negative offset or a limit outside 1..1000 with their own texts
// (records/page_query.h).
JsonText cashflow_page_text(AppHandle& app, CashflowKind kind, const CashflowQuery& query);
// One record as its list row writes it, or the text null when the list has no such record.
JsonText cashflow_record_text(AppHandle& app, CashflowKind kind, int64_t id);
// The pending expenses: their count and the exact total of their total_amount, saturated.
PendingExpenseTotal pending_expense_total(AppHandle& app);

inline constexpr const char* kInvalidDateText = "تاریخ معتبر نیست";

// The command's checks of an input before any body runs (date, amount, money ceiling), in order;
// gives the total to store: the larger of total_amount and amount, or amount.
int64_t check_cashflow_input(CashflowKind kind, const CashflowInput& in);

// Records a new expense or income and gives its id. `created_by` is the current user, if any.
int64_t insert_cashflow(AppHandle& app, CashflowKind kind, const CashflowInput& in, int64_t total,
                        std::optional<int64_t> created_by);
// Checks, then inserts.
int64_t add_cashflow(AppHandle& app, CashflowKind kind, const CashflowInput& in, std::optional<int64_t> created_by);

// Replaces the record whole and posts it anew. The number is required on an edit.
void update_cashflow(AppHandle& app, CashflowKind kind, int64_t id, const CashflowInput& in);

// Deletes the record with its ledger entries and attachment rows in one transaction, then removes
// the attachment files that no other row names. "هزینه یافت نشد" ("درآمد یافت نشد") when no record has the id. A full delete
// from an account's ledger comes here too (areas/accounts/account_ledger.h).
void delete_cashflow(AppHandle& app, CashflowKind kind, int64_t id);

// The category trees.
std::vector<Category> list_categories(AppHandle& app, CashflowKind kind);
int64_t insert_category(AppHandle& app, CashflowKind kind, const CategoryInput& in);
void update_category(AppHandle& app, CashflowKind kind, int64_t id, const CategoryInput& in);
void delete_category(AppHandle& app, CashflowKind kind, int64_t id);

}  // namespace varqesh
