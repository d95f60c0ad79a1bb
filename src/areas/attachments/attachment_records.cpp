// The JSON form of the attachment record.
#include "areas/attachments/attachment_records.h"

namespace varqesh {

Json Attachment::to_json() const {
  Json j = Json::object();
  j["id"] = id;
  j["entity_type"] = entity_type;
  j["entity_id"] = entity_id;
  j["file_name"] = file_name;
  j["stored_name"] = stored_name;
  j["mime_type"] = json_or_null(mime_type);
  j["size_bytes"] = size_bytes;
  j["description"] = json_or_null(description);
  j["created_at"] = json_or_null(created_at);
  j["full_path"] = full_path;
  return j;
}

}  // namespace varqesh
