// Sums and differences of money within the contact ledger: a result beyond the 64-bit range is
// refused with the money ceiling's text, never wrapped.
#pragma once

#include <cstdint>

#include "util/error.h"
#include "util/money.h"

namespace varqesh::contact_ledger_detail {

inline int64_t checked_add(int64_t a, int64_t b) {
  int64_t out = 0;
  if (__builtin_add_overflow(a, b, &out)) throw AppError(kAmountTooLargeText);
  return out;
}

inline int64_t checked_sub(int64_t a, int64_t b) {
  int64_t out = 0;
  if (__builtin_sub_overflow(a, b, &out)) throw AppError(kAmountTooLargeText);
  return out;
}

}  // namespace varqesh::contact_ledger_detail
