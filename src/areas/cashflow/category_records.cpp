// The category records: decoding of CategoryInput and the field table of Category.
#include "areas/cashflow/category_records.h"

namespace varqesh {

CategoryInput CategoryInput::read(RecordReader& r) {
  CategoryInput v;
  v.name = r.required<std::string>("name");
  v.description = r.optional<std::string>("description");
  v.parent_id = r.optional<int64_t>("parent_id");
  v.sort_order = r.optional<int64_t>("sort_order");
  v.is_active = r.optional<bool>("is_active");
  return v;
}

const RecordTable<Category>& category_fields() {
  using C = Category;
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

Json Category::to_json() const { return category_fields().to_json(*this); }
const RecordTable<Category>& Category::table() { return category_fields(); }

}  // namespace varqesh
