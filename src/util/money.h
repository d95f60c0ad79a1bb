// Money as one type. An amount is a Money: a 64-bit integer whose sums and differences are
// checked, so a result beyond the 64-bit range is refused with the ceiling's text, never wrapped. The
// ceiling every command that takes an amount applies is narrower: the page holds numbers exactly only
// up to 2^53 - 1, so an amount of a larger magnitude is refused before the book is touched rather
// than stored and shown wrong (Money::check_ceiling). A total of many amounts is a MoneyTotal, summed
// in 128 bits, with two ways out: saturated(), for reads that never fail because one total is too
// large, and checked(), for a figure that must be exact or refused.
//
// Money costs what an int64_t costs: it holds one, is trivially copyable, and its checks are the
// compiler's overflow builtins.
#pragma once

#include <compare>
#include <cstdint>
#include <limits>
#include <optional>
#include <type_traits>

#include "util/error.h"

namespace varqesh {

inline constexpr int64_t kMaxMoneyAmount = 9007199254740991;
inline constexpr const char* kAmountTooLargeText = "مبلغ بیش از حد مجاز است";
inline constexpr const char* kAmountNotPositiveText = "مبلغ باید بیشتر از صفر باشد";

// The integer types an amount is made from without a check: every type whose values a 64-bit signed
// integer holds. A 128-bit total is none of them; it becomes money through MoneyTotal.
template <class T>
concept MoneyInteger = std::is_integral_v<T> && !std::is_same_v<T, bool> &&
                       (std::is_signed_v<T> ? sizeof(T) <= sizeof(int64_t) : sizeof(T) < sizeof(int64_t));

// An amount. An integer becomes one implicitly (a record's int64_t member, a literal 0), but it
// never turns back into an integer unasked (value()), so no sum of amounts escapes the checks.
class Money {
 public:
  constexpr Money() = default;
  template <MoneyInteger T>
  constexpr Money(T amount) : amount_(amount) {}

  constexpr int64_t value() const { return amount_; }

  // Each throws AppError(kAmountTooLargeText) when the exact result is beyond the 64-bit range.
  friend Money operator+(Money a, Money b) {
    int64_t out = 0;
    if (__builtin_add_overflow(a.amount_, b.amount_, &out)) throw AppError(kAmountTooLargeText);
    return Money(out);
  }
  friend Money operator-(Money a, Money b) {
    int64_t out = 0;
    if (__builtin_sub_overflow(a.amount_, b.amount_, &out)) throw AppError(kAmountTooLargeText);
    return Money(out);
  }
  Money operator-() const { return Money(0) - *this; }
  Money& operator+=(Money b) { return *this = *this + b; }
  Money& operator-=(Money b) { return *this = *this - b; }

  friend constexpr bool operator==(Money, Money) = default;
  friend constexpr std::strong_ordering operator<=>(Money, Money) = default;

  // True when the magnitude is at most kMaxMoneyAmount.
  constexpr bool within_ceiling() const { return amount_ <= kMaxMoneyAmount && amount_ >= -kMaxMoneyAmount; }
  // Throws AppError(kAmountTooLargeText) when the magnitude is above kMaxMoneyAmount (far below zero
  // as well as far above); otherwise does nothing.
  void check_ceiling() const {
    if (!within_ceiling()) throw AppError(kAmountTooLargeText);
  }

 private:
  int64_t amount_ = 0;
};

static_assert(std::is_trivially_copyable_v<Money> && sizeof(Money) == sizeof(int64_t));

// A sum of many amounts, exact in 128 bits: no count of 64-bit amounts a book can hold reaches its
// range, so adding to it never fails.
class MoneyTotal {
 public:
  constexpr MoneyTotal() = default;
  constexpr explicit MoneyTotal(__int128 total) : total_(total) {}

  constexpr MoneyTotal& operator+=(Money amount) {
    total_ += amount.value();
    return *this;
  }
  constexpr MoneyTotal& operator-=(Money amount) {
    total_ -= amount.value();
    return *this;
  }
  constexpr MoneyTotal& operator+=(MoneyTotal other) {
    total_ += other.total_;
    return *this;
  }
  constexpr MoneyTotal& operator-=(MoneyTotal other) {
    total_ -= other.total_;
    return *this;
  }
  friend constexpr MoneyTotal operator+(MoneyTotal a, MoneyTotal b) { return a += b; }
  friend constexpr MoneyTotal operator-(MoneyTotal a, MoneyTotal b) { return a -= b; }
  constexpr MoneyTotal operator-() const { return MoneyTotal(-total_); }
  constexpr MoneyTotal magnitude() const { return total_ < 0 ? -*this : *this; }

  constexpr __int128 wide() const { return total_; }
  // The total when it is a 64-bit value, else the nearest one (the largest or the smallest). Such a
  // total can only come from records written before the ceiling held; answering the limit keeps the
  // one figure visibly out of range while every other figure reads as usual.
  constexpr Money saturated() const {
    if (total_ > std::numeric_limits<int64_t>::max()) return Money(std::numeric_limits<int64_t>::max());
    if (total_ < std::numeric_limits<int64_t>::min()) return Money(std::numeric_limits<int64_t>::min());
    return Money(static_cast<int64_t>(total_));
  }
  // The total; throws AppError(kAmountTooLargeText) when it is beyond the 64-bit range.
  Money checked() const {
    if (!fits()) throw AppError(kAmountTooLargeText);
    return Money(static_cast<int64_t>(total_));
  }
  // True when the total is a 64-bit value.
  constexpr bool fits() const {
    return total_ <= std::numeric_limits<int64_t>::max() && total_ >= std::numeric_limits<int64_t>::min();
  }
  // True when the magnitude is at most kMaxMoneyAmount.
  constexpr bool within_ceiling() const { return total_ <= kMaxMoneyAmount && total_ >= -kMaxMoneyAmount; }

  friend constexpr bool operator==(MoneyTotal, MoneyTotal) = default;
  friend constexpr std::strong_ordering operator<=>(MoneyTotal, MoneyTotal) = default;

 private:
  __int128 total_ = 0;
};

// The ceiling's check of an amount as a command receives it (see Money::check_ceiling).
inline void check_money_ceiling(Money amount) { amount.check_ceiling(); }
inline void check_money_ceiling(int64_t amount) { Money(amount).check_ceiling(); }

// The same for an optional amount; an absent one passes.
inline void check_money_ceiling(const std::optional<int64_t>& amount) {
  if (amount) check_money_ceiling(*amount);
}

}  // namespace varqesh
