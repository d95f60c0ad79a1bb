// The shared database state and the start-up settings reads: defaults without a book, the port
// and network mode as stored, a swap that waits for the running command, and a failed command
// leaving the lock usable.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "app/app.h"
#include "app/book.h"
#include "db/location.h"
#include "support/temp_home.h"

using namespace varqesh;
using varqesh::testing::BookTest;

namespace {

void store_setting(Connection& db, const char* key, const SqlValue& value) {
  db.execute("CREATE TABLE IF NOT EXISTS settings (key TEXT PRIMARY KEY, value TEXT)");
  db.execute("INSERT OR REPLACE INTO settings (key, value) VALUES (?1, ?2)", {key, value});
}

}  // namespace

TEST(SettingsReaders, DefaultsWithoutState) {
  AppHandle app;
  EXPECT_EQ(read_server_port(app), 19311);
  EXPECT_EQ(read_network_mode(app), "local");
}

class SettingsReadersTest : public BookTest {};

TEST_F(SettingsReadersTest, ServerPortOverStoredTexts) {
  const std::vector<std::pair<SqlValue, uint16_t>> cases = {
      {"8080", 8080},   {"+8080", 8080}, {" 8080", 19311}, {"8080 ", 19311},
      {"-1", 19311},    {"+", 19311},    {"", 19311},      {"65536", 19311},
      {"65535", 65535}, {"0", 0},        {nullptr, 19311}, {SqlValue::Blob{0x38, 0x30}, 19311},
  };
  for (const auto& [value, port] : cases) {
    { store_setting(conn(), "server_port", value); }
    EXPECT_EQ(read_server_port(app_), port);
  }
  conn().execute("DELETE FROM settings WHERE key = 'server_port'");
  EXPECT_EQ(read_server_port(app_), 19311);
}

TEST_F(SettingsReadersTest, NetworkModeGivenBackAsStored) {
  const std::vector<std::pair<SqlValue, std::string>> cases = {
      {"server", "server"},
      {"Server", "Server"},
      {" server", " server"},
      {nullptr, "local"},
      {SqlValue::Blob{0x73}, "local"},
  };
  for (const auto& [value, mode] : cases) {
    store_setting(conn(), "network_mode", value);
    EXPECT_EQ(read_network_mode(app_), mode);
  }
  conn().execute("DELETE FROM settings WHERE key = 'network_mode'");
  EXPECT_EQ(read_network_mode(app_), "local");
}

TEST_F(SettingsReadersTest, SwapWaitsForTheHolderAndFailedOpenKeepsOldConnection) {
  conn().execute("CREATE TABLE marker (v TEXT)");
  conn().execute("INSERT INTO marker VALUES ('old')");

  // A second book elsewhere; the pointer file switches to it.
  const fs::path other = home_.root() / "other.db";
  {
    Connection c(other.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    c.execute_batch("CREATE TABLE marker (v TEXT); INSERT INTO marker VALUES ('new');");
  }
  write_database_path_file(other.string());

  std::atomic<bool> swapped{false};
  std::thread swapper;
  {
    auto guard = app_.lock_db();
    swapper = std::thread([&] {
      install_database_state(app_);
      swapped = true;
    });
    // The new book is opened without the lock; the swap itself then waits for this holder.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (app_.db_state().swaps_waiting() == 0 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::yield();
    EXPECT_EQ(app_.db_state().swaps_waiting(), 1) << "the swap never reached the lock";
    EXPECT_FALSE(swapped.load()) << "the swap must wait for the command holding the lock";
    EXPECT_EQ(guard.conn().query_row("SELECT v FROM marker", {}, [](const Row& r) { return r.text(0); }), "old");
  }
  swapper.join();
  EXPECT_TRUE(swapped.load());
  auto read_marker = [&] {
    auto guard = app_.lock_db();
    return guard.conn().query_row("SELECT v FROM marker", {}, [](const Row& r) { return r.text(0); });
  };
  EXPECT_EQ(read_marker(), "new");

  // A file that cannot be opened as a database: the install fails and the current book stays.
  const fs::path bad = home_.root() / "not-a-db.db";
  varqesh::testing::write_text_file(bad, std::string(4096, 'x'));
  write_database_path_file(bad.string());
  EXPECT_THROW(install_database_state(app_), AppError);
  EXPECT_EQ(read_marker(), "new");
}

TEST_F(SettingsReadersTest, FailedCommandLeavesLockUsable) {
  try {
    auto guard = app_.lock_db();
    guard.conn().execute("SELECT * FROM no_such_table");
  } catch (const AppError&) {
  }
  auto guard = app_.lock_db();
  EXPECT_EQ(guard.conn().query_row("SELECT 1", {}, [](const Row& r) { return r.integer(0); }), 1);
}
