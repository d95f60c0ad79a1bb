// Helpers of the schema, migration and seed tests: books made from small SQL fixtures, single values
// read as text, and a full dump of a file (schema, every row, user_version) to show that a failed
// open changed nothing.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "db/open.h"
#include "db/sqlite.h"
#include "support/temp_home.h"

namespace varqesh::testing {

inline std::string schema_fixture(const std::string& name) {
  return read_text_file(std::filesystem::path(VARQESH_TEST_DATA_DIR) / "schema" / name);
}

// A connection without the opening sequence, to lay out old files or to look at them afterwards.
inline std::unique_ptr<Connection> raw_connection(const std::string& path) {
  return std::make_unique<Connection>(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
}

inline void run_sql(const std::string& path, const std::string& sql) { raw_connection(path)->execute_batch(sql); }

// One value as text ("NULL" for NULL), for comparing against expected figures.
inline std::string scalar(Connection& conn, const std::string& sql) {
  Statement stmt(conn, sql);
  if (!stmt.step()) return "<no row>";
  sqlite3_stmt* h = stmt.handle();
  if (sqlite3_column_type(h, 0) == SQLITE_NULL) return "NULL";
  return reinterpret_cast<const char*>(sqlite3_column_text(h, 0));
}

// Everything a file holds: its schema, every row of every table and its user_version.
inline std::string dump_database(const std::string& path) {
  auto conn = raw_connection(path);
  std::string out = "user_version=" + scalar(*conn, "PRAGMA user_version") + "\n";
  auto tables = conn->query_rows("SELECT type, name, COALESCE(sql, '') FROM sqlite_master ORDER BY type, name", {},
                                 [](const Row& r) { return std::make_tuple(r.text(0), r.text(1), r.text(2)); });
  for (const auto& [type, name, sql] : tables) {
    out += type + " " + name + ": " + sql + "\n";
    if (type != "table") continue;
    Statement stmt(*conn, "SELECT * FROM \"" + name + "\" ORDER BY rowid");
    while (stmt.step()) {
      sqlite3_stmt* h = stmt.handle();
      out += "  row";
      for (int i = 0; i < sqlite3_column_count(h); ++i) {
        const unsigned char* v = sqlite3_column_text(h, i);
        out += " | " + (v ? std::string(reinterpret_cast<const char*>(v)) : std::string("NULL"));
      }
      out += "\n";
    }
  }
  return out;
}

// A test with a private folder and a database path inside it.
class SchemaTest : public ::testing::Test {
 protected:
  std::string db_path() const { return (home_.root() / "book.db").string(); }
  TempHome home_;
};

}  // namespace varqesh::testing
