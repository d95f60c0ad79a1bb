// The category records: decoding of CategoryInput, the JSON form of Category and its row reader.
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

Json Category::to_json() const {
  Json j = Json::object();
  j["id"] = id;
  j["name"] = name;
  j["description"] = json_or_null(description);
  j["parent_id"] = json_or_null(parent_id);
  j["parent_name"] = json_or_null(parent_name);
  j["sort_order"] = sort_order;
  j["is_active"] = is_active;
  return j;
}

Category map_category_row(const Row& r) {
  Category c;
  c.id = r.integer(0);
  c.name = r.text(1);
  c.description = r.opt_text(2);
  c.parent_id = r.opt_integer(3);
  c.parent_name = r.opt_text(4);
  c.sort_order = r.integer(5);
  c.is_active = r.int32(6) != 0;
  return c;
}

}  // namespace varqesh
