// Records of the two category trees (expense and income categories share one shape): a category as
// the form sends it (CategoryInput) and as the lists answer it (Category), with its field table.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "db/record_fields.h"
#include "db/sqlite.h"
#include "records/input_fields.h"
#include "util/json.h"

namespace varqesh {

struct CategoryInput {
  std::string name;
  std::optional<std::string> description;
  std::optional<int64_t> parent_id;
  std::optional<int64_t> sort_order;
  std::optional<bool> is_active;

  static constexpr std::string_view record_name = "CategoryInput";
  // Stored: the name trimmed, the description trimmed with a blank one as NULL, the flag as 1 or 0
  // (none: active); the sort order is the statement's own (none: the next free place on an add, the
  // stored one on an edit).
  static const InputTable<CategoryInput>& fields();
};

struct Category {
  int64_t id = 0;
  std::string name;
  std::optional<std::string> description;
  std::optional<int64_t> parent_id;
  std::optional<std::string> parent_name;
  int64_t sort_order = 0;
  bool is_active = true;
  // Every key in declared order; absent values as null.
  Json to_json() const;
  static constexpr const char* ts_name = "Category";
  static const RecordTable<Category>& table();
};

// The category's fields: its JSON form and its row reader, by column name: id, name, description,
// parent_id, parent_name, sort_order and is_active (a 32-bit integer, true when not 0). The first
// column that does not read fails the whole list.
const RecordTable<Category>& category_fields();

}  // namespace varqesh
