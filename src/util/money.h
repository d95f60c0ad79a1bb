// The money ceiling every command that takes an amount applies: amounts are int64_t, but the page
// holds numbers exactly only up to 2^53 - 1, so an amount of a larger magnitude is refused before the
// book is touched rather than stored and shown wrong. Totals of many amounts are summed in 128 bits
// and answered through saturate_to_int64, so a read never fails because one total is too large.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>

#include "util/error.h"

namespace varqesh {

inline constexpr int64_t kMaxMoneyAmount = 9007199254740991;
inline constexpr const char* kAmountTooLargeText = "مبلغ بیش از حد مجاز است";
inline constexpr const char* kAmountNotPositiveText = "مبلغ باید بیشتر از صفر باشد";

// True when the magnitude of `amount` is at most kMaxMoneyAmount.
constexpr bool within_money_ceiling(__int128 amount) { return amount <= kMaxMoneyAmount && amount >= -kMaxMoneyAmount; }

// Throws AppError(kAmountTooLargeText) when the magnitude of `amount` is above kMaxMoneyAmount (far
// below zero as well as far above); otherwise does nothing.
inline void check_money_ceiling(int64_t amount) {
  if (!within_money_ceiling(amount)) throw AppError(kAmountTooLargeText);
}

// The same for an optional amount; an absent one passes.
inline void check_money_ceiling(const std::optional<int64_t>& amount) {
  if (amount) check_money_ceiling(*amount);
}

// A wide total as a 64-bit value: itself when it fits, else the nearest 64-bit value (the largest or
// the smallest). Such a total can only come from records written before the ceiling held; answering
// the limit keeps the one figure visibly out of range while every other figure reads as usual.
constexpr int64_t saturate_to_int64(__int128 total) {
  if (total > std::numeric_limits<int64_t>::max()) return std::numeric_limits<int64_t>::max();
  if (total < std::numeric_limits<int64_t>::min()) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(total);
}

}  // namespace varqesh
