// The tag records: a tag as get_tags answers it, the whole tag list of one contact as
// set_contact_tags receives it, update_tag's LAN parameters, and the row readers of the two tag
// tables.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "db/record_fields.h"
#include "db/sqlite.h"
#include "records/input_fields.h"
#include "util/json.h"

namespace varqesh {

struct Tag {
  int64_t id = 0;
  std::string name;
  std::string created_at;
  Json to_json() const;
  static constexpr const char* ts_name = "Tag";
  static const RecordTable<Tag>& table();
};

// A contact's tags in slot order; an empty list removes every tag.
struct ContactTagInput {
  int64_t contact_id = 0;
  std::vector<int64_t> tag_ids;

  static constexpr std::string_view record_name = "ContactTagInput";
  static const InputTable<ContactTagInput>& fields();
};

// The tag's fields: its JSON form and its row reader (columns id, name, created_at).
const RecordTable<Tag>& tag_fields();
// Column tag_id of contact_tags.
int64_t map_contact_tag_id_row(const Row& row);

}  // namespace varqesh
