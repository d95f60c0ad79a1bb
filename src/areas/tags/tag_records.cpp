// The tag records: the tag's field table, the field table of ContactTagInput and the contact tag reader.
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

const InputTable<ContactTagInput>& ContactTagInput::fields() {
  using T = ContactTagInput;
  static const InputTable<T> table({
      input<&T::contact_id>("contact_id"),
      input<&T::tag_ids>("tag_ids"),
  });
  return table;
}

int64_t map_contact_tag_id_row(const Row& r) { return first_integer(r); }

}  // namespace varqesh
