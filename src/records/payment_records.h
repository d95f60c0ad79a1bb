// Records of the contact ledger: a payment made to a contact (ManualPaymentInput) and a debt owed
// to a contact entered by hand (ManualDebtInput), as the page sends them, and the invoices a manual
// payment was spread over (InvoiceAllocation). The ledger's summary of one contact nests a Contact
// and so lives beside the contacts area (areas/contact_ledger/contact_ledger_records.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/reader.h"
#include "util/json.h"

namespace varqesh {

// The contact paid is not a field: it travels beside the record (`contactId`).
struct ManualPaymentInput {
  std::string payment_date;
  int64_t payment_amount = 0;
  std::string payment_method;
  std::optional<std::string> reference_number;
  std::optional<std::string> bank_name;
  std::optional<std::string> account_number;
  std::optional<std::string> cheque_number;
  std::optional<std::string> cheque_date;
  std::optional<std::string> description;
  std::optional<int64_t> account_id;  // none: the default account

  static constexpr std::string_view record_name = "ManualPaymentInput";
  static ManualPaymentInput read(RecordReader& r);
};

struct ManualDebtInput {
  int64_t contact_id = 0;
  int64_t amount = 0;
  std::string issue_date;
  std::optional<std::string> due_date;
  std::optional<std::string> description;

  static constexpr std::string_view record_name = "ManualDebtInput";
  static ManualDebtInput read(RecordReader& r);
};

// One invoice that part of a manual payment went to.
struct InvoiceAllocation {
  int64_t document_id = 0;
  std::optional<std::string> invoice_number;  // none when the invoice has none or is gone
  int64_t amount = 0;
  Json to_json() const;
};

// The `allocations` member of a contact-ledger row: null when the payment went to no invoice (and
// on rows of every other source), else the entries in the order the document payments were made.
Json allocations_json(const std::vector<InvoiceAllocation>& allocations);

}  // namespace varqesh
