// The opening sequence: connection settings, then every table, added column, fill, rebuild and seed,
// in a fixed order.
#include "db/open.h"

namespace varqesh {

std::unique_ptr<Connection> open_database(const std::string& path) {
  auto conn = std::make_unique<Connection>(
      path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX);
  conn->execute_batch("PRAGMA foreign_keys = ON; PRAGMA journal_mode = WAL;");
  return conn;
}

}  // namespace varqesh
