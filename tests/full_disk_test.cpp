// Opening a book on a full disk: an open that has nothing to change writes nothing, so it succeeds
// and the book can be read. The full disk is a file-system layer of SQLite's (a VFS over the system's
// own) that refuses every write with SQLITE_FULL and counts the attempts, whoever runs the test.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "db/open.h"
#include "db/sqlite.h"
#include "schema_test_util.h"

namespace varqesh {
namespace {

using testing::raw_connection;
using testing::run_sql;
using testing::schema_fixture;
using testing::SchemaTest;

// ---- the full disk ----

std::atomic<int> g_write_attempts{0};

struct FullFile {
  sqlite3_file base;
  sqlite3_file* real;  // the system VFS's file, in the same allocation after this header
};

sqlite3_file* real_of(sqlite3_file* f) { return reinterpret_cast<FullFile*>(f)->real; }

int full_close(sqlite3_file* f) {
  const int rc = real_of(f)->pMethods ? real_of(f)->pMethods->xClose(real_of(f)) : SQLITE_OK;
  return rc;
}
int full_read(sqlite3_file* f, void* buf, int n, sqlite3_int64 at) {
  return real_of(f)->pMethods->xRead(real_of(f), buf, n, at);
}
int full_write(sqlite3_file*, const void*, int, sqlite3_int64) {
  ++g_write_attempts;
  return SQLITE_FULL;
}
int full_truncate(sqlite3_file* f, sqlite3_int64 size) { return real_of(f)->pMethods->xTruncate(real_of(f), size); }
int full_sync(sqlite3_file* f, int flags) { return real_of(f)->pMethods->xSync(real_of(f), flags); }
int full_size(sqlite3_file* f, sqlite3_int64* size) { return real_of(f)->pMethods->xFileSize(real_of(f), size); }
int full_lock(sqlite3_file* f, int level) { return real_of(f)->pMethods->xLock(real_of(f), level); }
int full_unlock(sqlite3_file* f, int level) { return real_of(f)->pMethods->xUnlock(real_of(f), level); }
int full_check(sqlite3_file* f, int* out) { return real_of(f)->pMethods->xCheckReservedLock(real_of(f), out); }
int full_control(sqlite3_file* f, int op, void* arg) { return real_of(f)->pMethods->xFileControl(real_of(f), op, arg); }
int full_sector(sqlite3_file* f) { return real_of(f)->pMethods->xSectorSize(real_of(f)); }
int full_device(sqlite3_file* f) { return real_of(f)->pMethods->xDeviceCharacteristics(real_of(f)); }
int full_shm_map(sqlite3_file* f, int page, int size, int extend, void volatile** out) {
  return real_of(f)->pMethods->xShmMap(real_of(f), page, size, extend, out);
}
int full_shm_lock(sqlite3_file* f, int offset, int n, int flags) {
  return real_of(f)->pMethods->xShmLock(real_of(f), offset, n, flags);
}
void full_shm_barrier(sqlite3_file* f) { real_of(f)->pMethods->xShmBarrier(real_of(f)); }
int full_shm_unmap(sqlite3_file* f, int remove) { return real_of(f)->pMethods->xShmUnmap(real_of(f), remove); }
// No memory-mapped pages: every read goes through xRead.
int full_fetch(sqlite3_file*, sqlite3_int64, int, void** out) {
  *out = nullptr;
  return SQLITE_OK;
}
int full_unfetch(sqlite3_file*, sqlite3_int64, void*) { return SQLITE_OK; }

const sqlite3_io_methods kFullMethods = {
    3,
    full_close,
    full_read,
    full_write,
    full_truncate,
    full_sync,
    full_size,
    full_lock,
    full_unlock,
    full_check,
    full_control,
    full_sector,
    full_device,
    full_shm_map,
    full_shm_lock,
    full_shm_barrier,
    full_shm_unmap,
    full_fetch,
    full_unfetch,
};

sqlite3_vfs g_full_vfs;

int full_open(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags, int* out_flags) {
  auto* system = static_cast<sqlite3_vfs*>(vfs->pAppData);
  auto* f = reinterpret_cast<FullFile*>(file);
  f->real = reinterpret_cast<sqlite3_file*>(f + 1);
  std::memset(f->real, 0, static_cast<size_t>(system->szOsFile));
  const int rc = system->xOpen(system, name, f->real, flags, out_flags);
  file->pMethods = f->real->pMethods ? &kFullMethods : nullptr;
  return rc;
}

// The VFS "full_disk", registered once; a book is opened on it as "file:<path>?vfs=full_disk".
void register_full_disk() {
  static const bool registered = [] {
    sqlite3_vfs* system = sqlite3_vfs_find(nullptr);
    g_full_vfs = *system;
    g_full_vfs.zName = "full_disk";
    g_full_vfs.pAppData = system;
    g_full_vfs.szOsFile = static_cast<int>(sizeof(FullFile)) + system->szOsFile;
    g_full_vfs.xOpen = full_open;
    g_full_vfs.pNext = nullptr;
    return sqlite3_vfs_register(&g_full_vfs, 0) == SQLITE_OK;
  }();
  ASSERT_TRUE(registered);
}

// ---- the books ----

class FullDiskTest : public SchemaTest {
 protected:
  std::string on_full_disk() const { return "file:" + db_path() + "?vfs=full_disk"; }
  static int64_t count(Connection& conn, const char* sql) { return conn.query_integer(sql); }
};

// Each book is opened once as usual; the next open, on the full disk, must need no write at all.
TEST_F(FullDiskTest, ABookThatNeedsNoChangeOpensAndReadsWithoutOneWrite) {
  register_full_disk();
  struct Case {
    const char* what;
    std::vector<std::string> before_first_open;  // fixtures laid out with a plain connection
    std::vector<std::string> after_first_open;
  };
  const std::vector<Case> cases = {
      {"a new book", {}, {}},
      {"a book of the oldest layout", {schema_fixture("old_layout.sql")}, {}},
      {"a book with documents, products and contacts to fill", {}, {schema_fixture("fills.sql")}},
      {"a book whose records do not keep their day",
       {},
       {schema_fixture("fills.sql") + "DROP INDEX idx_expenses_day; ALTER TABLE expenses DROP COLUMN expense_day;"}},
      {"a book whose every account and template went, put back at the first open",
       {},
       {"DELETE FROM financial_accounts; DELETE FROM cheque_print_templates;"}},
      {"a book whose categories were seeded under a flag set to another text",
       {},
       {"UPDATE settings SET value = 'TRUE' WHERE key = 'default_categories_seeded';"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(home_.root());
    std::filesystem::create_directories(home_.root());
    for (const auto& sql : c.before_first_open) run_sql(db_path(), sql);
    open_database(db_path());
    for (const auto& sql : c.after_first_open) run_sql(db_path(), sql);
    if (!c.after_first_open.empty()) open_database(db_path());  // the open that brings it in order

    g_write_attempts = 0;
    std::unique_ptr<Connection> conn;
    try {
      conn = open_database(on_full_disk());
    } catch (const AppError& e) {
      ADD_FAILURE() << "the open failed: " << e.what();
      continue;
    }
    EXPECT_EQ(g_write_attempts.load(), 0);
    EXPECT_EQ(sqlite3_total_changes64(conn->handle()), 0);
    EXPECT_GE(count(*conn, "SELECT COUNT(*) FROM financial_accounts"), 1);
    EXPECT_GE(count(*conn, "SELECT COUNT(*) FROM expense_categories"), 51);
    EXPECT_EQ(count(*conn, "SELECT COUNT(*) FROM settings WHERE key = 'default_categories_seeded'"), 1);
    // The disk really is full: a write fails and leaves the book as it was.
    EXPECT_THROW(conn->execute("INSERT INTO tags (name) VALUES ('x')"), AppError);
    EXPECT_EQ(count(*conn, "SELECT COUNT(*) FROM tags"), 0);
  }
}

}  // namespace
}  // namespace varqesh
