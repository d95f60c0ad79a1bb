// The JSON form of the contact ledger's summary: the contact first, then the totals.
#include "areas/contact_ledger/contact_ledger_records.h"

namespace varqesh {

Json ContactLedgerSummary::to_json() const {
  Json j = Json::object();
  j["contact"] = contact.to_json();
  j["total_sales"] = total_sales;
  j["total_purchases"] = total_purchases;
  j["total_received"] = total_received;
  j["total_paid"] = total_paid;
  j["invoice_debt"] = invoice_debt;
  j["installment_debt"] = installment_debt;
  j["manual_balance"] = manual_balance;
  j["total_receivable"] = total_receivable;
  j["total_payable"] = total_payable;
  j["net_balance"] = net_balance;
  return j;
}

}  // namespace varqesh
