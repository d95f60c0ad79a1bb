// Decoding of the category and imprest-period input records.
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

ImprestPeriodInput ImprestPeriodInput::read(RecordReader& r) {
  ImprestPeriodInput v;
  v.period_number = r.optional<std::string>("period_number");
  v.title = r.required<std::string>("title");
  v.holder_contact_id = r.optional<int64_t>("holder_contact_id");
  v.holder_name = r.optional<std::string>("holder_name");
  v.account_id = r.optional<int64_t>("account_id");
  v.start_date = r.required<std::string>("start_date");
  v.end_date = r.optional<std::string>("end_date");
  v.cap_amount = r.required<int64_t>("cap_amount");
  v.opening_amount = r.optional<int64_t>("opening_amount");
  v.notes = r.optional<std::string>("notes");
  return v;
}

}  // namespace varqesh
