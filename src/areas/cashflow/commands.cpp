// The cashflow area's commands: those of the expenses and their categories, their twins for
// the incomes, and the pending expenses' total. Each side's bodies are the shared bodies of
// areas/cashflow/cashflow.h bound to the side, so that every command's body is a plain function of
// its typed parameters.
#include <optional>

#include "areas/auth/current_user.h"
#include "areas/auth/permission_keys.h"
#include "areas/cashflow/cashflow.h"
#include "dispatch/command.h"

namespace varqesh {

namespace {

// The side is a template argument, not a parameter: each command name is tied to one side at
// compile time, and a caller has no argument with which to pick the other.
constexpr CashflowKind kExpense = CashflowKind::Expense;
constexpr CashflowKind kIncome = CashflowKind::Income;
using ExpenseRow = CashflowRowOf<kExpense>;
using IncomeRow = CashflowRowOf<kIncome>;

// The answer is finished JSON text, so the return type says nothing of the rows; the registration
// has to name them with answers, and the two must be kept in step by hand.
template <CashflowKind K>
JsonText list_records(AppHandle& app) {
  return list_cashflow_text(app, K);
}

template <CashflowKind K>
JsonText page_of_records(AppHandle& app, const CashflowQuery& query) {
  return cashflow_page_text(app, K, query);
}

// Registered as a row or null, so callers must be ready for null as well as a record.
template <CashflowKind K>
JsonText one_record(AppHandle& app, int64_t id) {
  return cashflow_record_text(app, K, id);
}

// Not a template, as the total exists for expenses alone and has no income twin.
PendingExpenseTotal pending_total(AppHandle& app) { return pending_expense_total(app); }

// The number goes back to the caller and nothing here hands it on to add_record: proposing and
// adding are separate commands.
template <CashflowKind K>
std::string generate_number(AppHandle& app) {
  return generate_cashflow_number(app, K);
}

template <CashflowKind K>
int64_t add_record(AppHandle& app, const CashflowInputOf<K>& record) {
  // The current user is read here, at the time of the call, and passed down explicitly; the update
  // and delete bodies pass no user.
  return add_cashflow(app, K, record, current_user_context());
}

template <CashflowKind K>
void update_record(AppHandle& app, int64_t id, const CashflowInputOf<K>& record) {
  update_cashflow(app, K, id, record);
}

// The account ledger's full delete of an existing record calls the same delete_cashflow, so a
// change of its behaviour reaches both ways of deleting.
template <CashflowKind K>
void delete_record(AppHandle& app, int64_t id) {
  delete_cashflow(app, K, id);
}

template <CashflowKind K>
std::vector<Category> categories(AppHandle& app) {
  return list_categories(app, K);
}

// Gives an integer like add_record, but takes no user context.
template <CashflowKind K>
int64_t add_category(AppHandle& app, const CategoryInput& category) {
  return insert_category(app, K, category);
}

// An edit takes the same CategoryInput as an add, so one set of field rules serves both.
template <CashflowKind K>
void update_category_of(AppHandle& app, int64_t id, const CategoryInput& category) {
  update_category(app, K, id, category);
}

template <CashflowKind K>
void delete_category_of(AppHandle& app, int64_t id) {
  delete_category(app, K, id);
}

// Constructing this namespace-scope object registers the commands; no other code here refers to
// it. The params follow each body's parameters after the AppHandle, in order: {"id": 7, "expense":
// {...}} for update_expense becomes update_record<kExpense>(app, 7, expense). Renaming a param
// changes what clients must send, and the record's key differs by side ("expense", "income") while
// categories use "category" on both. Commands that read or propose a number are lan_open; those
// that add, update or delete require kCashflowManage, and a new one should keep to that split.
const CommandRegistrar cashflow_commands(
    "cashflow",
    {
        async_command("get_expenses", &list_records<kExpense>).lan_open().answers<TsListOf<ExpenseRow>>(),
        async_command("get_incomes", &list_records<kIncome>).lan_open().answers<TsListOf<IncomeRow>>(),
        async_command("get_expenses_page", &page_of_records<kExpense>, param<CashflowQuery>("query"))
            .lan_open()
            .answers<TsPageOf<ExpenseRow>>(),
        async_command("get_incomes_page", &page_of_records<kIncome>, param<CashflowQuery>("query"))
            .lan_open()
            .answers<TsPageOf<IncomeRow>>(),
        async_command("get_expense", &one_record<kExpense>, param<int64_t>("id"))
            .lan_open()
            .answers<TsOrNull<ExpenseRow>>(),
        async_command("get_income", &one_record<kIncome>, param<int64_t>("id"))
            .lan_open()
            .answers<TsOrNull<IncomeRow>>(),
        async_command("get_pending_expense_total", &pending_total).lan_open(),
        async_command("generate_expense_number", &generate_number<kExpense>).lan_open(),
        async_command("generate_income_number", &generate_number<kIncome>).lan_open(),
        async_command("add_expense", &add_record<kExpense>, param<ExpenseInput>("expense")).lan(kCashflowManage),
        async_command("add_income", &add_record<kIncome>, param<IncomeInput>("income")).lan(kCashflowManage),
        async_command("update_expense", &update_record<kExpense>, param<int64_t>("id"), param<ExpenseInput>("expense"))
            .lan(kCashflowManage),
        async_command("update_income", &update_record<kIncome>, param<int64_t>("id"), param<IncomeInput>("income"))
            .lan(kCashflowManage),
        async_command("delete_expense", &delete_record<kExpense>, param<int64_t>("id")).lan(kCashflowManage),
        async_command("delete_income", &delete_record<kIncome>, param<int64_t>("id")).lan(kCashflowManage),

        async_command("get_expense_categories", &categories<kExpense>).lan_open(),
        async_command("get_income_categories", &categories<kIncome>).lan_open(),
        async_command("add_expense_category", &add_category<kExpense>, param<CategoryInput>("category"))
            .lan(kCashflowManage),
        async_command("add_income_category", &add_category<kIncome>, param<CategoryInput>("category"))
            .lan(kCashflowManage),
        async_command("update_expense_category", &update_category_of<kExpense>, param<int64_t>("id"),
                      param<CategoryInput>("category"))
            .lan(kCashflowManage),
        async_command("update_income_category", &update_category_of<kIncome>, param<int64_t>("id"),
                      param<CategoryInput>("category"))
            .lan(kCashflowManage),
        async_command("delete_expense_category", &delete_category_of<kExpense>, param<int64_t>("id"))
            .lan(kCashflowManage),
        async_command("delete_income_category", &delete_category_of<kIncome>, param<int64_t>("id"))
            .lan(kCashflowManage),
    });

}  // namespace

}  // namespace varqesh
