// Imprest periods: cycles of the petty-cash fund that group the expenses paid out of it and the
// top-ups paid into it. A period is bookkeeping only: nothing here posts to the account ledger or
// moves a balance, and the spent, charged and remaining figures are summed from the linked records
// at every read, never stored. The commands are desktop commands only; the LAN channel serves none.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "areas/imprest/imprest_records.h"

namespace varqesh {

class AppHandle;

inline constexpr const char* kImprestTitleRequiredText = "عنوان دوره الزامی است";
inline constexpr const char* kImprestStartDateRequiredText = "تاریخ شروع الزامی است";
inline constexpr const char* kImprestCapNegativeText = "سقف تنخواه نمی‌تواند منفی باشد";
inline constexpr const char* kImprestNotFoundText = "دوره یافت نشد";
inline constexpr const char* kImprestSettledNotEditableText =
    "دوره تسویه‌شده قابل ویرایش نیست";
inline constexpr const char* kImprestSettleDateRequiredText = "تاریخ تسویه الزامی است";
inline constexpr const char* kImprestOpenNotFoundText = "دوره باز پیدا نشد";

// Every period with its totals: open ones first, then by start date (latest first), then by id
// (highest first).
std::vector<ImprestPeriod> get_imprest_periods(AppHandle& app);

// One period with its totals; "Query returned no rows" when no period has the id.
ImprestPeriod get_imprest_period(AppHandle& app, int64_t id);

// The expenses linked to the id, oldest first (date, then id). A linked expense whose category row
// is missing is left out of the list (the totals still count it). Any id is accepted.
std::vector<ImprestPeriodExpense> get_imprest_period_expenses(AppHandle& app, int64_t id);

// The incomes linked to the id, oldest first; same rules as the expense list.
std::vector<ImprestPeriodIncome> get_imprest_period_incomes(AppHandle& app, int64_t id);

// Opens a period and gives its id. The title and start date are trimmed and must not be blank, the
// cap must not be negative, and no amount may exceed the page's exact range; these checks run before
// the book is locked. A blank or absent number is issued ("IMP-" and six or more digits). A number
// in use, or a contact or account that does not exist, fails with the database's text and adds
// nothing.
int64_t add_imprest_period(AppHandle& app, const ImprestPeriodInput& period);

// Replaces the editable fields of an open period (the number, state and settlement stay). A blank
// title is refused before anything is read; a missing period, or one whose state cannot be read,
// gives kImprestNotFoundText; a settled one kImprestSettledNotEditableText. Nothing changes on failure.
void update_imprest_period(AppHandle& app, int64_t id, const ImprestPeriodInput& period);

// Closes an open period on the trimmed date with the given amount, or, when none is given, the sum
// of the totals of all its linked expenses. The settlement date also becomes the end date. No open
// period with the id: kImprestOpenNotFoundText.
void settle_imprest_period(AppHandle& app, int64_t id, const std::string& settled_at,
                           std::optional<int64_t> settlement_amount);

// Returns a period of either state to open, clearing the settlement and the end date.
void reopen_imprest_period(AppHandle& app, int64_t id);

// Removes a period that no expense links to; incomes linked to it keep its id. Refused with
// "این دوره N هزینه دارد و قابل حذف نیست" while N expenses link to it.
void delete_imprest_period(AppHandle& app, int64_t id);

// The refusal of a delete while `count` expenses link to the period.
std::string imprest_delete_refusal_text(int64_t count);

}  // namespace varqesh
