// The notification as the bell lists it. The row's remote_id (the announcement it came from) is
// never sent to the page.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "db/record_fields.h"
#include "util/json.h"

namespace varqesh {

struct NotificationRow {
  int64_t id = 0;
  std::string level;
  std::string title;
  std::optional<std::string> message;
  bool is_read = false;  // the column is not 0
  std::string created_at;
  Json to_json() const;
  static constexpr const char* ts_name = "NotificationRow";
  static const RecordTable<NotificationRow>& table();
};

// Its fields, read from the columns of the same names.
const RecordTable<NotificationRow>& notification_fields();

}  // namespace varqesh
