// The money ceiling every command that takes an amount applies: amounts are int64_t, but the page
// holds numbers exactly only up to 2^53 - 1, so a larger amount is refused before the book is
// touched rather than stored and shown wrong.
#pragma once

#include <cstdint>
#include <optional>

#include "util/error.h"

namespace varqesh {

inline constexpr int64_t kMaxMoneyAmount = 9007199254740991;
inline constexpr const char* kAmountTooLargeText = "مبلغ بیش از حد مجاز است";

// Throws AppError(kAmountTooLargeText) when `amount` is above kMaxMoneyAmount; otherwise does nothing.
inline void check_money_ceiling(int64_t amount) {
  if (amount > kMaxMoneyAmount) throw AppError(kAmountTooLargeText);
}

// The same for an optional amount; an absent one passes.
inline void check_money_ceiling(const std::optional<int64_t>& amount) {
  if (amount) check_money_ceiling(*amount);
}

}  // namespace varqesh
