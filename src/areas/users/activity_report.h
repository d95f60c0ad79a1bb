// The activity report: per account, what it recorded (expenses, incomes and contacts whose
// `created_by` is the account, with the money of the expenses and incomes) and the expenses it
// entered in the last 30 days.
#pragma once

#include <vector>

#include "areas/users/users_records.h"

namespace varqesh {

class AppHandle;

// One row per account, by id, inactive accounts included, after the user-management check. Every
// status counts. The recent window starts at 00:00 UTC of the UTC date 30 days before today and is
// measured on the row's `created_at`, not on its own date. A figure whose query fails reads 0; rows
// made with no current user (a NULL `created_by`) or by a deleted account count for nobody.
std::vector<UserActivity> build_activity_report(AppHandle& app);

}  // namespace varqesh
