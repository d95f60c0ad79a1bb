// The notification as the bell lists it. The row's remote_id (the announcement it came from) is
// never sent to the page.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "db/json_rows.h"
#include "db/sqlite.h"
#include "util/json.h"

namespace varqesh {

struct NotificationRow {
  int64_t id = 0;
  std::string level;
  std::string title;
  std::optional<std::string> message;
  bool is_read = false;
  std::string created_at;
  Json to_json() const;
};

// Reads the columns id, level, title, message, is_read, created_at in that order; the first column
// that does not read fails the whole list.
NotificationRow map_notification_row(const Row& row);

// The same columns written straight as NotificationRow's JSON text (db/json_rows.h).
const JsonRowForm& notification_form(KeyOrder order);

}  // namespace varqesh
