// The tag records' JSON form, field declarations and row readers.
#include "areas/tags/tag_records.h"

namespace varqesh {

Json Tag::to_json() const {
  Json j = Json::object();
  j["id"] = id;
  j["name"] = name;
  j["created_at"] = created_at;
  return j;
}

ContactTagInput ContactTagInput::read(RecordReader& r) {
  ContactTagInput v;
  v.contact_id = r.required<int64_t>("contact_id");
  v.tag_ids = r.required<std::vector<int64_t>>("tag_ids");
  return v;
}

Tag map_tag_row(const Row& r) {
  Tag t;
  t.id = r.integer(0);
  t.name = r.text(1);
  t.created_at = r.text(2);
  return t;
}

int64_t map_contact_tag_id_row(const Row& r) { return r.integer(0); }

}  // namespace varqesh
