// Sums and differences of money within the contact ledger: a result beyond the 64-bit range is
// refused with the money ceiling's text, never wrapped.
#pragma once

#include <cstdint>
#include <limits>
#include <string_view>

#include "areas/contact_ledger/contact_ledger_records.h"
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

// A total the book recorded, as money: beyond the 64-bit range it is refused, never wrapped.
inline int64_t money_of(__int128 total) {
  if (total > std::numeric_limits<int64_t>::max() || total < std::numeric_limits<int64_t>::min())
    throw AppError(kAmountTooLargeText);
  return static_cast<int64_t>(total);
}

// One line of a statement into the fold: its value to its flow's total, a value of 0 or less
// nowhere, a flow other than "debit" and "credit" nowhere.
inline void add_to_fold(ContactTransactionTotals& totals, std::string_view flow, int64_t value) {
  if (value <= 0) return;
  if (flow == "debit")
    totals.debit_total = checked_add(totals.debit_total, value);
  else if (flow == "credit")
    totals.credit_total = checked_add(totals.credit_total, value);
}

}  // namespace varqesh::contact_ledger_detail
