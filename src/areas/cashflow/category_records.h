// Input records of the category trees and the imprest periods: CategoryInput (a new or changed
// expense or income category) and ImprestPeriodInput (a new or changed imprest period).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "records/reader.h"
#include "util/json.h"

namespace varqesh {

struct CategoryInput {
  std::string name;
  std::optional<std::string> description;
  std::optional<int64_t> parent_id;
  std::optional<int64_t> sort_order;
  std::optional<bool> is_active;

  static constexpr std::string_view record_name = "CategoryInput";
  static CategoryInput read(RecordReader& r);
};

struct ImprestPeriodInput {
  std::optional<std::string> period_number;
  std::string title;
  std::optional<int64_t> holder_contact_id;
  std::optional<std::string> holder_name;
  std::optional<int64_t> account_id;
  std::string start_date;
  std::optional<std::string> end_date;
  int64_t cap_amount = 0;
  std::optional<int64_t> opening_amount;
  std::optional<std::string> notes;

  static constexpr std::string_view record_name = "ImprestPeriodInput";
  static ImprestPeriodInput read(RecordReader& r);
};

}  // namespace varqesh
