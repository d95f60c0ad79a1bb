// The category records: field table of CategoryInput and the field table of Category.
#include "areas/cashflow/category_records.h"

namespace varqesh {

namespace {

// An absent flag counts as active, so only an explicit false gives 0: {} and {"is_active": true}
// both store 1.
SqlValue store_category_active(const std::optional<bool>& active) { return active.value_or(true) ? 1 : 0; }

}  // namespace

const InputTable<CategoryInput>& CategoryInput::fields() {
  using C = CategoryInput;
  // Built once, on the first call, and kept until the program ends, so the returned reference
  // stays valid.
  static const InputTable<C> table({
      input<&C::name>("name", store_trimmed),
      input<&C::description>("description", store_cleaned),
      input<&C::parent_id>("parent_id"),
      input<&C::sort_order>("sort_order").unstored(),
      input<&C::is_active>("is_active", store_category_active),
  });
  return table;
}

const RecordTable<Category>& category_fields() {
  using C = Category;
  // parent_name is read and answered here but has no entry in CategoryInput, so a form cannot set
  // it.
  static const RecordTable<C> table({
      field<&C::id>("id"),
      field<&C::name>("name"),
      field<&C::description>("description"),
      field<&C::parent_id>("parent_id"),
      field<&C::parent_name>("parent_name"),
      field<&C::sort_order>("sort_order"),
      flag32_field<&C::is_active>("is_active"),
  });
  return table;
}

// JSON form and row reader share one table, so a member missing there is missing from both.
Json Category::to_json() const { return category_fields().to_json(*this); }
const RecordTable<Category>& Category::table() { return category_fields(); }

}  // namespace varqesh
