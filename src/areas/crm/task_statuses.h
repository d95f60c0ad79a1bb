// The statuses of the CRM tasks that carry meaning, as their status column stores them: a task is
// pending until it is done, and a pending task whose due date has passed is marked overdue when the
// overdue tasks are listed. A task may hold any other text the page sent; it is stored and listed as
// given. Books already written hold these texts, so they never change.
#pragma once

#include <array>
#include <string_view>

namespace varqesh {

inline constexpr const char* kCrmTaskPending = "pending";
inline constexpr const char* kCrmTaskOverdue = "overdue";
inline constexpr const char* kCrmTaskDone = "done";

inline constexpr std::array<std::string_view, 3> kCrmTaskStatuses{kCrmTaskPending, kCrmTaskOverdue, kCrmTaskDone};

}  // namespace varqesh
