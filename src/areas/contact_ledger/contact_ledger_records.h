// The contact ledger's summary of one contact: the contact itself and the ten totals of its
// statement. The rest of the contact ledger (its bodies and commands) is not built yet; this record
// lives here already because it nests the contacts area's Contact, which the shared records layer
// below the areas cannot include.
#pragma once

#include <cstdint>

#include "areas/contacts/contact_records.h"
#include "util/json.h"

namespace varqesh {

// The answer of get_contact_ledger. Every member is always present and never null.
struct ContactLedgerSummary {
  Contact contact;
  int64_t total_sales = 0;
  int64_t total_purchases = 0;
  int64_t total_received = 0;
  int64_t total_paid = 0;
  int64_t invoice_debt = 0;
  int64_t installment_debt = 0;
  int64_t manual_balance = 0;
  int64_t total_receivable = 0;
  int64_t total_payable = 0;
  int64_t net_balance = 0;
  Json to_json() const;
};

}  // namespace varqesh
