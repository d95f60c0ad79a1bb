// The tag records: the tag's field table, the decoding of ContactTagInput and the contact tag reader.
#include "areas/tags/tag_records.h"

namespace varqesh {

const RecordTable<Tag>& tag_fields() {
  static const RecordTable<Tag> table({
      field<&Tag::id>("id"),
      field<&Tag::name>("name"),
      field<&Tag::created_at>("created_at"),
  });
  return table;
}

Json Tag::to_json() const { return tag_fields().to_json(*this); }
const RecordTable<Tag>& Tag::table() { return tag_fields(); }

ContactTagInput ContactTagInput::read(RecordReader& r) {
  ContactTagInput v;
  v.contact_id = r.required<int64_t>("contact_id");
  v.tag_ids = r.required<std::vector<int64_t>>("tag_ids");
  return v;
}

int64_t map_contact_tag_id_row(const Row& r) { return r.integer(0); }

}  // namespace varqesh
