// Records of the areas not built yet (CRM, the contact ledger) that the row readers of
// records/readers.h fill: result records for the page, and small internal rows that those areas'
// bodies will use at once. Each moves into its area's folder when the area is built. A result
// record's to_json() writes every key in declared order, an absent optional value as null, flags as
// booleans and 64-bit integers as JSON integers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "util/json.h"

namespace varqesh {

// ---- Result records (sent to the page) ----

struct CrmInteraction {
  int64_t id = 0;
  int64_t contact_id = 0;
  std::optional<std::string> contact_name;
  std::string interaction_type;
  std::optional<std::string> title;
  std::optional<std::string> body;
  std::optional<std::string> next_contact_date;
  bool reminder_enabled = false;
  std::string created_at;
  std::optional<int64_t> created_by;
  Json to_json() const;
};

struct CrmTask {
  int64_t id = 0;
  std::optional<int64_t> contact_id;
  std::optional<std::string> contact_name;
  std::string title;
  std::optional<std::string> description;
  std::optional<std::string> due_date;
  std::string status;
  std::string created_at;
  std::optional<int64_t> created_by;
  Json to_json() const;
};

// ---- Internal rows used by the command bodies at once (never sent as they are) ----

struct ContactInvoiceRow {
  int64_t id = 0;
  std::string date;
  std::optional<std::string> invoice_number;
  int64_t payable_amount = 0;
  std::string payment_status;
  int64_t paid_amount = 0;
  int64_t remaining_amount = 0;
  std::string document_type;
};

}  // namespace varqesh
