// Records of the areas not built yet (CRM) that the row readers of records/readers.h fill: result
// records for the page. Each moves into its area's folder when the area is built. A result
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

}  // namespace varqesh
