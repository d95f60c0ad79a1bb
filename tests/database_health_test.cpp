// The book's path, health and space: the file part of the health check with and without a pointer
// file, the integrity check of a sound book and of damaged copies (pages changed on disk), and
// reclaiming space leaving every row and the book's connection settings as they were.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "areas/settings/database.h"
#include "areas/settings/presence.h"
#include "db/schema.h"
#include "dispatch/dispatcher.h"
#include "support/temp_home.h"

namespace varqesh {
namespace {

namespace fs = std::filesystem;

std::string read_bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_bytes(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

class DatabaseHealthTest : public testing::BookTest {
 protected:
  fs::path book() const { return home_.app_dir() / "varqesh.db"; }
  fs::path pointer() const { return home_.app_dir() / "database_path.txt"; }

  // Adds `rows` indexed texts to the book and gives a copy of its file in which the first `changed`
  // of them are altered in the table's own pages only, so that each is missing from the index.
  fs::path copy_with_changed_rows(int rows, int changed) {
    fill_probe(rows);
    std::string bytes = read_bytes(book());
    int left = changed;
    for (const int64_t page : pages_of("probe", "leaf")) {
      const size_t start = static_cast<size_t>((page - 1) * page_size());
      const size_t end = start + static_cast<size_t>(page_size());
      for (size_t at = bytes.find("probe-row-", start); left > 0 && at != std::string::npos && at < end;
           at = bytes.find("probe-row-", at + 1)) {
        bytes[at] = 'P';
        --left;
      }
    }
    EXPECT_EQ(left, 0) << "not enough rows found in the table's pages";
    return write_copy(bytes);
  }

  // A copy whose page `page` (counted from 1) is overwritten with zeros from byte `from` of it on.
  fs::path copy_with_zeroed_page(int64_t page, size_t from) {
    std::string bytes = read_bytes(book());
    const size_t start = static_cast<size_t>((page - 1) * page_size());
    std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(start + from),
              bytes.begin() + static_cast<std::ptrdiff_t>(start + static_cast<size_t>(page_size())), '\0');
    return write_copy(bytes);
  }

  void fill_probe(int rows) {
    conn().execute_batch("CREATE TABLE probe (v TEXT); CREATE INDEX probe_v ON probe (v);");
    conn().execute(
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < ?1) "
        "INSERT INTO probe (v) SELECT printf('probe-row-%05d', i) FROM n",
        {rows});
    // Everything into the main file, so that a copy of it is the whole book.
    conn().execute_batch("PRAGMA wal_checkpoint(TRUNCATE);");
  }
  std::vector<int64_t> pages_of(const char* name, const char* type) {
    return conn().query_rows("SELECT pageno FROM dbstat WHERE name = ?1 AND pagetype = ?2 ORDER BY pageno",
                             {name, type}, [](const Row& r) { return r.integer(0); });
  }
  int64_t page_size() { return conn().query_integer("PRAGMA page_size"); }
  fs::path write_copy(const std::string& bytes) {
    const fs::path copy = home_.root() / ("damaged-" + std::to_string(++copies_) + ".db");
    write_bytes(copy, bytes);
    return copy;
  }

  int copies_ = 0;

  // The health of `file` opened as it is (no opening sequence) as the book of a handle of its own.
  static DatabaseHealth health_of(const fs::path& file) {
    AppHandle other;
    other.install_connection(std::make_unique<Connection>(file.string(), SQLITE_OPEN_READWRITE));
    return get_database_health(other);
  }
};

TEST_F(DatabaseHealthTest, PathIsTheDefaultBookOrWhatThePointerNames) {
  Reply r = run_command_blocking(app_, "get_database_path", Json::object());
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.value, book().string());
  testing::write_text_file(pointer(), "  /srv/books/shared.db\r\n");
  EXPECT_EQ(run_command_blocking(app_, "get_database_path", Json::object()).value, "/srv/books/shared.db");
}

TEST_F(DatabaseHealthTest, PathsThatAreNotUtf8AreAnsweredWithReplacementCharacters) {
  // A data home whose name is not UTF-8: the answers stay text, and the JSON can be written.
  const fs::path odd_home = home_.root() / "home-\xff";
  fs::create_directories(odd_home);
  setenv("XDG_DATA_HOME", odd_home.c_str(), 1);
  const std::string expected = (home_.root() / "home-\xef\xbf\xbd" / "com.varqesh.app" / "varqesh.db").string();
  EXPECT_EQ(get_database_path(app_), expected);
  EXPECT_EQ(get_connection_status(app_).database_path, expected);
  const DatabaseHealth health = get_database_health(app_);
  EXPECT_EQ(health.configured_path, expected);
  EXPECT_EQ(health.default_path, expected);
  EXPECT_NO_THROW(health.to_json().dump());
}

TEST_F(DatabaseHealthTest, FilePartWithAndWithoutAPointerFile) {
  const fs::path other = home_.root() / "other.db";
  const fs::path deleted = home_.root() / "deleted.db";
  struct Case {
    const char* what;
    std::function<void()> arrange;
    std::string configured;
    bool primary_accessible, using_fallback;
  };
  const Case cases[] = {
      {"no pointer file: the default book", [] {}, book().string(), true, false},
      {"a pointer to a book that is there, the default there as well",
       [&] {
         testing::write_text_file(other, "x");
         testing::write_text_file(pointer(), other.string());
       },
       other.string(), true, false},
      {"a pointer to a deleted book while the default is there",
       [&] {
         testing::write_text_file(deleted, "x");
         fs::remove(deleted);
         testing::write_text_file(pointer(), deleted.string());
       },
       deleted.string(), false, true},
      {"a pointer holding only blanks counts as none", [&] { testing::write_text_file(pointer(), " \n"); },
       book().string(), true, false},
      {"neither the pointed book nor the default is there",
       [&] {
         testing::write_text_file(pointer(), deleted.string());
         fs::remove(book());
       },
       deleted.string(), false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.arrange();
    const DatabaseHealth h = get_database_health(app_);
    EXPECT_EQ(h.configured_path, c.configured);
    EXPECT_EQ(h.default_path, book().string());
    EXPECT_EQ(h.primary_accessible, c.primary_accessible);
    EXPECT_EQ(h.using_fallback, c.using_fallback);
    // The integrity part looks at the open book, not at these paths.
    EXPECT_TRUE(h.integrity_ok);
  }
}

TEST_F(DatabaseHealthTest, SoundBookAnswersHealthyInCamelCaseKeys) {
  Reply r = run_command_blocking(app_, "get_database_health", Json::object());
  ASSERT_TRUE(r.ok) << r.error;
  const Json expected = {{"configuredPath", book().string()},
                         {"defaultPath", book().string()},
                         {"primaryAccessible", true},
                         {"usingFallback", false},
                         {"canConnect", true},
                         {"errorMessage", nullptr},
                         {"integrityOk", true},
                         {"integrityErrors", Json::array()}};
  EXPECT_EQ(r.value.dump(), expected.dump());
}

TEST_F(DatabaseHealthTest, WithoutABookTheCheckCannotConnect) {
  AppHandle none;
  const DatabaseHealth h = get_database_health(none);
  EXPECT_FALSE(h.can_connect);
  EXPECT_EQ(h.error_message, "database state is not registered");
  EXPECT_FALSE(h.integrity_ok);
  EXPECT_TRUE(h.integrity_errors.empty());
  EXPECT_EQ(h.configured_path, book().string());
}

TEST_F(DatabaseHealthTest, DamagedCopiesReportTheirProblems) {
  {
    const DatabaseHealth h = health_of(copy_with_changed_rows(300, 1));
    EXPECT_TRUE(h.can_connect);
    EXPECT_FALSE(h.integrity_ok);
    ASSERT_FALSE(h.integrity_errors.empty());
    EXPECT_NE(h.integrity_errors[0].find("missing from index probe_v"), std::string::npos) << h.integrity_errors[0];
  }
  // The original book is untouched by the copy's damage.
  EXPECT_TRUE(get_database_health(app_).integrity_ok);
}

TEST_F(DatabaseHealthTest, MoreThanAHundredProblemsListExactlyAHundred) {
  const DatabaseHealth h = health_of(copy_with_changed_rows(400, 150));
  EXPECT_FALSE(h.integrity_ok);
  EXPECT_EQ(h.integrity_errors.size(), 100u);
}

TEST_F(DatabaseHealthTest, UnreadablePagesAreProblemsNeverAHealthyAnswer) {
  fill_probe(2000);
  const std::vector<int64_t> index_leaves = pages_of("probe_v", "leaf");
  ASSERT_GT(index_leaves.size(), 2u);
  struct Case {
    const char* what;
    fs::path file;
  };
  const Case cases[] = {
      // The check cannot even be prepared: the schema page is gone.
      {"schema page zeroed", copy_with_zeroed_page(1, 100)},
      {"an index page zeroed", copy_with_zeroed_page(index_leaves[1], 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const DatabaseHealth h = health_of(c.file);
    EXPECT_TRUE(h.can_connect);
    EXPECT_EQ(h.error_message, std::nullopt);
    EXPECT_FALSE(h.integrity_ok);
    ASSERT_FALSE(h.integrity_errors.empty());
    for (const std::string& e : h.integrity_errors) EXPECT_NE(e, "ok");
  }
  EXPECT_EQ(health_of(cases[0].file).integrity_errors,
            std::vector<std::string>{"فایل دیتابیس آسیب دیده است (database disk image is malformed)"});
}

TEST_F(DatabaseHealthTest, ACheckThatStopsBeforeItsFirstRowIsNeverHealthy) {
  // The engine gives up on the check's very first step (as on an interruption or a read error).
  sqlite3_progress_handler(
      conn().handle(), 1, [](void*) { return 1; }, nullptr);
  const DatabaseHealth stopped = get_database_health(app_);
  sqlite3_progress_handler(conn().handle(), 0, nullptr, nullptr);
  EXPECT_TRUE(stopped.can_connect);
  EXPECT_FALSE(stopped.integrity_ok);
  EXPECT_EQ(stopped.integrity_errors, std::vector<std::string>{"interrupted"});
  EXPECT_TRUE(get_database_health(app_).integrity_ok);
}

class ReclaimTest : public DatabaseHealthTest {
 protected:
  // Every row of every table, each as the quoted values of its columns, sorted: VACUUM may renumber
  // the rowids of a table without an INTEGER PRIMARY KEY, and no other change is allowed.
  std::vector<std::string> every_row() {
    std::vector<std::string> rows;
    std::vector<std::string> tables = known_tables();
    tables.push_back("sqlite_sequence");
    for (const std::string& table : tables) {
      const std::vector<std::string> columns =
          table == "sqlite_sequence" ? std::vector<std::string>{"name", "seq"} : table_column_names(conn(), table);
      std::string select = "SELECT '" + table + "'";
      for (const std::string& c : columns) select += " || '|' || quote(\"" + c + "\")";
      for (auto& row :
           conn().query_rows(select + " FROM \"" + table + "\"", {}, [](const Row& r) { return r.text(0); }))
        rows.push_back(std::move(row));
    }
    std::sort(rows.begin(), rows.end());
    return rows;
  }
};

TEST_F(ReclaimTest, LeavesEveryRowAndTheIntegrityCheckIntact) {
  // Some rows in tables of every kind, then many freed pages.
  update_connection_heartbeat(app_, "client-1", "Linux - fa");
  conn().execute_batch(
      "INSERT INTO contacts (name) VALUES ('Ali'), ('Sara');"
      "INSERT INTO settings (key, value) VALUES ('theme_x', 'dark');"
      "CREATE TABLE filler (b BLOB);");
  for (int i = 0; i < 200; ++i) conn().execute("INSERT INTO filler (b) VALUES (zeroblob(4000))");
  conn().execute_batch("DROP TABLE filler;");
  ASSERT_GT(conn().query_integer("PRAGMA freelist_count"), 100);
  const std::vector<std::string> before = every_row();
  const int64_t pages_before = conn().query_integer("PRAGMA page_count");

  Reply r = run_command_blocking(app_, "reclaim_database_space", Json::object());
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_TRUE(r.value.is_null());

  EXPECT_EQ(every_row(), before);
  EXPECT_EQ(conn().query_integer("PRAGMA freelist_count"), 0);
  EXPECT_LT(conn().query_integer("PRAGMA page_count"), pages_before);
  const DatabaseHealth h = get_database_health(app_);
  EXPECT_TRUE(h.integrity_ok) << (h.integrity_errors.empty() ? "" : h.integrity_errors[0]);

  // The connection settings hold again: the journal is still the write-ahead log and foreign keys
  // are enforced.
  EXPECT_EQ(conn().query_row("PRAGMA journal_mode", {}, [](const Row& row) { return row.text(0); }), "wal");
  EXPECT_EQ(conn().query_integer("PRAGMA foreign_keys"), 1);
  EXPECT_EQ(conn().query_integer("PRAGMA synchronous"), 2);
  EXPECT_THROW(conn().execute("INSERT INTO role_permissions (role_id, permission_id) VALUES (999, 999)"), AppError);

  // A second run on a book with nothing to reclaim changes nothing either.
  ASSERT_TRUE(run_command_blocking(app_, "reclaim_database_space", Json::object()).ok);
  EXPECT_EQ(every_row(), before);
}

}  // namespace
}  // namespace varqesh
