// One line of a statement into the fold of its totals. The totals are Money: a sum beyond the 64-bit
// range is refused with the money ceiling's text, never wrapped.
#pragma once

#include <string_view>

#include "areas/contact_ledger/contact_ledger_records.h"
#include "util/money.h"

namespace varqesh::contact_ledger_detail {

// Its value to its flow's total, a value of 0 or less nowhere, a flow other than "debit" and
// "credit" nowhere.
inline void add_to_fold(ContactTransactionTotals& totals, std::string_view flow, Money value) {
  if (value <= 0) return;
  if (flow == "debit")
    totals.debit_total += value;
  else if (flow == "credit")
    totals.credit_total += value;
}

}  // namespace varqesh::contact_ledger_detail
