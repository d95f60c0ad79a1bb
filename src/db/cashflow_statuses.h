// The payment statuses of the expenses and incomes, as their payment_status column stores them. The
// schema's index of the pending expenses and every statement that reads or writes a status name
// them from here. Books already written hold these texts, so they never change.
#pragma once

#include <array>
#include <string_view>

namespace varqesh {

inline constexpr const char* kCashflowPaid = "paid";          // an expense whose money went
inline constexpr const char* kCashflowReceived = "received";  // an income whose money came
inline constexpr const char* kCashflowPending = "pending";
inline constexpr const char* kCashflowCancelled = "cancelled";

inline constexpr std::array<std::string_view, 4> kCashflowStatuses{kCashflowPaid, kCashflowReceived, kCashflowPending,
                                                                   kCashflowCancelled};

}  // namespace varqesh
