// The attachment record's field table.
#include "areas/attachments/attachment_records.h"

namespace varqesh {

const RecordTable<Attachment>& attachment_fields() {
  using A = Attachment;
  // Built on the first call and kept for the program's life; concurrent first calls wait for that
  // one construction. A column name here must also stand in the storage's SELECT list.
  static const RecordTable<A> table({
      field<&A::id>("id"),
      field<&A::entity_type>("entity_type"),
      field<&A::entity_id>("entity_id"),
      field<&A::file_name>("file_name"),
      field<&A::stored_name>("stored_name"),
      field<&A::mime_type>("mime_type"),
      field<&A::size_bytes>("size_bytes"),
      field<&A::description>("description"),
      field<&A::created_at>("created_at"),
      computed<&A::full_path>("full_path"),
  });
  return table;
}

// Writes full_path as it stands: still empty unless attachment_reader filled it.
Json Attachment::to_json() const { return attachment_fields().to_json(*this); }
const RecordTable<Attachment>& Attachment::table() { return attachment_fields(); }

}  // namespace varqesh
