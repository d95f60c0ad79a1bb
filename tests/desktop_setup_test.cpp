// The setup routine: the book and the attachments clean-up, and the LAN server step.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/app.h"
#include "areas/attachments/attachments.h"
#include "db/location.h"
#include "main/setup.h"
#include "support/temp_home.h"

namespace varqesh {
namespace {

namespace fs = std::filesystem;
using testing::write_text_file;

// Runs the attachment clean-up and setup_app against real files and SQLite books in a temporary
// home. The clean-up test fills the table and the folder side by side, then compares what is left
// in both. The setup tests mostly run setup twice on one home: the first run creates the book, the
// test changes it, and a second AppHandle opens it and must act on the change. A recording starter
// takes the place of the LAN server, so the tests see whether and with which port it would start.
void ensure_attachments_table(Connection& conn) {
  conn.execute_batch(
      "CREATE TABLE IF NOT EXISTS attachments (id INTEGER PRIMARY KEY AUTOINCREMENT, entity_type TEXT NOT NULL,"
      " entity_id INTEGER NOT NULL, file_name TEXT NOT NULL, stored_name TEXT NOT NULL, mime_type TEXT,"
      " size_bytes INTEGER NOT NULL DEFAULT 0, description TEXT, created_at TEXT DEFAULT CURRENT_TIMESTAMP);");
}

class DesktopAttachmentsCleanup : public testing::BookTest {};

TEST_F(DesktopAttachmentsCleanup, RemovesOnlyStaleTemporaryFilesByPlainName) {
  const fs::path dir = attachments_dir(app_);
  // The folder lies beside the database file, so it follows the book when that is kept elsewhere.
  EXPECT_EQ(dir, resolve_database_path().parent_path() / "attachments");
  ASSERT_TRUE(fs::is_directory(dir));
  ensure_attachments_table(conn());
  struct Row {
    int entity_id;
    const char* stored;
    const char* created;  // SQL expression
    bool removed;
  };
  // A file goes only if its entity id is negative and it is at least a day old. The row at exactly
  // one day is removed, the one at an hour stays for its age, and the 30-day one stays because it
  // belongs to entity 7.
  const Row rows[] = {
      {-1, "old-temp.pdf", "datetime('now', '-2 days')", true},
      {-5, "day-old.pdf", "datetime('now', '-1 day')", true},
      {-1, "fresh-temp.pdf", "datetime('now', '-1 hour')", false},
      {7, "saved.pdf", "datetime('now', '-30 days')", false},
  };
  for (const Row& r : rows) {
    write_text_file(dir / r.stored, "x");
    // The created text is joined into the statement so that SQLite evaluates it as an expression.
    // Bound as a parameter it would be stored as plain text.
    conn().execute(std::string("INSERT INTO attachments (entity_type, entity_id, file_name, stored_name, created_at)"
                               " VALUES ('expense', ?1, 'f.pdf', ?2, ") +
                       r.created + ")",
                   {r.entity_id, r.stored});
  }
  // A stored name that is not a plain file name never reaches outside the folder.
  write_text_file(dir.parent_path() / "outside.txt", "keep");
  // This row is stale by id and by age, so its stored name alone keeps the file in the parent
  // folder from being deleted.
  conn().execute(
      "INSERT INTO attachments (entity_type, entity_id, file_name, stored_name, created_at)"
      " VALUES ('expense', -1, 'f', '../outside.txt', datetime('now', '-3 days'))");

  cleanup_orphan_attachments(app_, dir);

  for (const Row& r : rows) EXPECT_EQ(fs::exists(dir / r.stored), !r.removed) << r.stored;
  EXPECT_TRUE(fs::exists(dir.parent_path() / "outside.txt"));
  // The qualified name is needed because the test's own Row struct hides varqesh::Row here.
  auto left = conn().query_rows("SELECT stored_name FROM attachments ORDER BY id", {},
                                [](const varqesh::Row& r) { return r.text(0); });
  // The row with the outside name is gone although its file was kept: the name check spares the
  // file, not the record.
  EXPECT_EQ(left, (std::vector<std::string>{"fresh-temp.pdf", "saved.pdf"}));
}

// The dots are refused only as the whole name, so "..a" is plain. A backslash is refused just like
// a slash.
TEST(DesktopAttachmentsName, PlainFileNames) {
  const std::pair<const char*, bool> cases[] = {
      {"a.pdf", true}, {"", false},     {".", false},           {"..", false}, {"../a", false},
      {"a/b", false},  {"a\\b", false}, {"/etc/passwd", false}, {"..a", true},
  };
  for (const auto& [name, plain] : cases) EXPECT_EQ(is_plain_file_name(name), plain) << name;
}

struct LanCall {
  bool called = false;
  uint16_t port = 0;
};

// The starter refers to the given LanCall, which must therefore outlive every use of the starter.
LanServerStarter recorder(LanCall& call) {
  return [&call](AppHandle&, uint16_t port) {
    call.called = true;
    call.port = port;
  };
}

TEST(DesktopSetup, OpensTheBookAndStartsTheServerOnlyInServerMode) {
  struct Case {
    const char* mode;
    bool starts;
  };
  // The mode is compared exactly: a capital letter or a leading space is enough to keep the server
  // off.
  const Case cases[] = {{"server", true}, {"Server", false}, {" server", false}, {"local", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    // A new home for each mode, so that no book or setting carries over from the row before.
    testing::TempHome home;
    {
      // The inner block ends the first handle and its database lock before the second handle opens
      // the same book.
      AppHandle first;
      LanCall none;
      setup_app(first, recorder(none));
      // A newly created book must not start the server by itself.
      EXPECT_FALSE(none.called);
      EXPECT_TRUE(fs::exists(home.app_dir() / "varqesh.db"));
      EXPECT_TRUE(fs::is_directory(home.app_dir() / "attachments"));
      auto guard = first.lock_db();
      guard.conn().execute_batch("CREATE TABLE IF NOT EXISTS settings (key TEXT PRIMARY KEY, value TEXT);");
      guard.conn().execute("INSERT OR REPLACE INTO settings (key, value) VALUES ('network_mode', ?1)", {c.mode});
      // The port is stored as text and must reach the starter as the number 8080.
      guard.conn().execute("INSERT OR REPLACE INTO settings (key, value) VALUES ('server_port', '8080')");
    }
    AppHandle app;
    LanCall call;
    ::testing::internal::CaptureStdout();
    setup_app(app, recorder(call));
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(call.called, c.starts);
    if (c.starts) {
      EXPECT_EQ(call.port, 8080);
      EXPECT_NE(out.find("[Server] Network mode is 'server', starting HTTP server on port 8080\n"), std::string::npos);
    } else {
      EXPECT_EQ(out.find("[Server]"), std::string::npos);
    }
  }
}

TEST(DesktopSetup, FailedCleanupIsReportedAndSetupGoesOn) {
  testing::TempHome home;
  {
    AppHandle first;
    // The starter does nothing, since this run only has to create the book that is altered next.
    setup_app(first, [](AppHandle&, uint16_t) {});
    auto guard = first.lock_db();
    // A view in place of the table: reading works, deleting fails with the database's text.
    guard.conn().execute_batch(
        "DROP TABLE IF EXISTS attachments;"
        "CREATE VIEW attachments AS SELECT -1 AS entity_id, 'x' AS stored_name, '2000-01-01' AS created_at;"
        "CREATE TABLE IF NOT EXISTS settings (key TEXT PRIMARY KEY, value TEXT);"
        "INSERT OR REPLACE INTO settings (key, value) VALUES ('network_mode', 'server');");
  }
  AppHandle app;
  LanCall call;
  ::testing::internal::CaptureStderr();
  setup_app(app, recorder(call));
  const std::string err = ::testing::internal::GetCapturedStderr();
  // The view's one row has entity id -1 and a date in 2000, so it counts as stale and the clean-up
  // does try to delete it. The text after the prefix is SQLite's own.
  EXPECT_NE(err.find("[Attachments] cleanup failed: cannot modify attachments because it is a view"), std::string::npos)
      << err;
  // The server step comes after the clean-up, so its call shows that setup went on.
  EXPECT_TRUE(call.called);
}

TEST(DesktopSetup, ABookThatCannotBeOpenedFailsSetupBeforeTheLaterSteps) {
  testing::TempHome home;
  // The folder has to exist before the pointer file can be written into it, as no setup has run in
  // this home yet.
  fs::create_directories(home.app_dir());
  // The pointer file names a file inside a folder that is a regular file.
  write_text_file(home.root() / "blocker", "x");
  write_text_file(home.app_dir() / "database_path.txt", (home.root() / "blocker" / "book.db").string());
  AppHandle app;
  LanCall call;
  // The book's parent would have to be a folder, but "blocker" is a regular file, so the book can
  // be neither opened nor created there.
  EXPECT_THROW(setup_app(app, recorder(call)), std::exception);
  EXPECT_FALSE(call.called);
  EXPECT_FALSE(fs::exists(home.root() / "blocker" / "attachments"));
  // A failed opening must leave no database state registered in the handle.
  EXPECT_EQ(app.db_state_if_registered(), nullptr);
}

}  // namespace
}  // namespace varqesh
