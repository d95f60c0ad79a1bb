// The book's file: where it is, how healthy it is, and giving its unused space back to the file
// system. The file part of the health check only looks at paths; the integrity part examines the
// database that the shared connection has open.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "db/record_fields.h"
#include "util/json.h"

namespace varqesh {

class AppHandle;

// The answer of get_database_health. JSON keys are camelCase, in this order.
struct DatabaseHealth {
  std::string configured_path;  // the book in use (the pointer file's path, else the default)
  std::string default_path;     // the default book of the application folder
  bool primary_accessible = false;
  bool using_fallback = false;               // the configured book is not there and the default one is
  bool can_connect = false;                  // the shared state could be locked for the integrity check
  std::optional<std::string> error_message;  // why can_connect is false
  bool integrity_ok = false;
  std::vector<std::string> integrity_errors;  // at most 100
  Json to_json() const;
  static constexpr const char* ts_name = "DatabaseHealth";
  static const RecordTable<DatabaseHealth>& table();
};

// A path as the answers show it: its bytes as UTF-8, what is not well-formed replaced by U+FFFD.
std::string path_as_text(const std::filesystem::path& path);

// The path of the book in use, as text (what cannot be shown as UTF-8 becomes U+FFFD). No lock; does
// not fail once the application folder exists.
std::string get_database_path(AppHandle& app);

// The four path fields of the health check (the rest stay as they are). No lock; never fails.
DatabaseHealth database_file_health();

// SQLite's integrity check of the open book, at most 100 problems: none for a sound book, the
// database's message alone when the check cannot be prepared, and for a check that stops part-way
// the rows read before it stopped followed by the database's message. Fills can_connect,
// error_message, integrity_errors and integrity_ok; never fails.
void check_database_integrity(AppHandle& app, DatabaseHealth& health);

// Both parts together; never fails.
DatabaseHealth get_database_health(AppHandle& app);

// Under the lock: copies the write-ahead log into the file and truncates it, rebuilds the file
// without free pages (VACUUM), then applies the connection settings again. Each step runs only when
// the one before succeeded; a failing one fails with the database's text.
void reclaim_database_space(AppHandle& app);

}  // namespace varqesh
