// The attachment record as the commands answer it, with its JSON form (every key present, declared
// order, null for an absent value; the LAN route sorts its keys), and a new attachment as it is
// inserted.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "db/record_fields.h"
#include "util/json.h"

namespace varqesh {

// One file attached to an expense or income.
struct Attachment {
  int64_t id = 0;
  std::string entity_type;
  int64_t entity_id = 0;  // negative while the owner is not saved yet
  std::string file_name;
  std::string stored_name;
  std::optional<std::string> mime_type;
  int64_t size_bytes = 0;
  std::optional<std::string> description;
  std::optional<std::string> created_at;
  std::string full_path;  // the attachments folder joined with stored_name
  Json to_json() const;
  static constexpr const char* ts_name = "Attachment";
  static const RecordTable<Attachment>& table();
};

// The attachment's fields: its JSON form and its row reader, by column name. full_path is read from
// no column: the storage joins the folder with the stored name (attachments.h).
const RecordTable<Attachment>& attachment_fields();

// The columns of a row to insert; created_at takes the table's default.
struct NewAttachment {
  std::string entity_type;  // normalised: "expense" or "income"
  int64_t entity_id = 0;
  std::string file_name;
  std::string stored_name;
  std::optional<std::string> mime_type;
  int64_t size_bytes = 0;
  std::optional<std::string> description;
};

}  // namespace varqesh
