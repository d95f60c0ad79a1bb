// The notifications over a real book: the level rule, the newest-first list and its limit, the unread
// count and marking, deleting and clearing, the unique remote id, and an older notifications table
// gaining its remote id when the book opens.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "areas/notifications/notifications.h"
#include "db/open.h"
#include "dispatch/dispatcher.h"
#include "schema_test_util.h"
#include "support/temp_home.h"
#include "util/error.h"

using namespace varqesh;
using varqesh::testing::BookTest;
using varqesh::testing::scalar;

namespace {

// The tests drive notifications by command name through the dispatcher, as JSON in and JSON out,
// and read the stored rows back with plain SQL where the answer alone would not prove them. Rows
// are mostly added by calling add_notification directly, because it returns the id that later
// steps need. run() marks the test failed when a command is refused, so a bare run() call is
// itself a check that the command succeeds; the test of refusals calls the dispatcher directly
// instead. The migration test stands apart from the fixture and opens a database file it has
// written itself.
class NotificationsTest : public BookTest {
 protected:
  Json run(const std::string& command, const Json& args = Json::object()) {
    const Reply r = run_command_blocking(app_, command, args);
    // Not an ASSERT, which GoogleTest allows only in functions returning void, so the test goes on
    // after a refusal.
    EXPECT_TRUE(r.ok) << command << ": " << r.error;
    return r.answer();
  }
  // The listed ids, newest first.
  std::vector<int64_t> listed_ids(const Json& args = Json::object()) {
    std::vector<int64_t> ids;
    for (const Json& row : run("get_notifications", args)) ids.push_back(row["id"].get<int64_t>());
    return ids;
  }
  int64_t unread() { return get_unread_notification_count(app_); }
};

}  // namespace

TEST_F(NotificationsTest, ALevelOutsideTheFourIsStoredAsInfo) {
  // The match depends on case: "Warning" is stored as info, not as warning. An empty level is
  // accepted too and takes the same fallback.
  const struct {
    const char* given;
    const char* stored;
  } cases[] = {{"info", "info"},    {"error", "error"}, {"success", "success"}, {"warning", "warning"},
               {"Warning", "info"}, {" info", "info"},  {"", "info"},           {"critical", "info"}};
  for (const auto& c : cases) {
    const int64_t id = add_notification(app_, c.given, "t", std::nullopt);
    EXPECT_EQ(scalar(conn(), "SELECT level FROM notifications WHERE id = " + std::to_string(id)), c.stored)
        << "'" << c.given << "'";
  }
}

TEST_F(NotificationsTest, TheListedRowCarriesItsMessageAsStoredAndNoRemoteId) {
  run("add_notification", {{"level", "success"}, {"title", " عنوان "}});
  run("add_notification", {{"level", "info"}, {"title", "t"}, {"message", ""}});
  const Json list = run("get_notifications");
  // Stops here on a wrong count, before the rows are indexed. The row added first is list[1],
  // since the newest comes first.
  ASSERT_EQ(list.size(), 2u);
  std::vector<std::string> keys;
  for (const auto& [key, value] : list[1].items()) keys.push_back(key);
  // Names and order are both compared, so adding, removing or moving a listed field fails here.
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "level", "title", "message", "is_read", "created_at"}));
  EXPECT_EQ(list[1]["title"], " عنوان ");
  EXPECT_TRUE(list[1]["message"].is_null());
  EXPECT_EQ(list[1]["is_read"], false);
  // An empty message stays an empty string, distinct from the null that a missing message gives
  // above.
  EXPECT_EQ(list[0]["message"], "");
}

TEST_F(NotificationsTest, MissingOrWrongArgumentsAreRefusedBeforeAnyRowIsStored) {
  const struct {
    const char* command;
    Json args;
    const char* error;
  } cases[] = {
      {"add_notification",
       {{"title", "t"}},
       "invalid args `level` for command `add_notification`: command add_notification missing required key level"},
      {"add_notification",
       {{"level", "info"}, {"title", 5}},
       "invalid args `title` for command `add_notification`: invalid type: integer `5`, expected a string"},
      {"mark_notification_read", Json::object(),
       "invalid args `id` for command `mark_notification_read`: command mark_notification_read missing required key id"},
      {"get_notifications",
       {{"limit", "5"}},
       "invalid args `limit` for command `get_notifications`: invalid type: string \"5\", expected i64"},
  };
  for (const auto& c : cases) {
    const Reply r = run_command_blocking(app_, c.command, c.args);
    EXPECT_FALSE(r.ok) << c.command;
    EXPECT_EQ(r.error, c.error);
  }
  // Two of the cases are adds, so a row stored before its arguments were checked would be counted
  // here.
  EXPECT_EQ(scalar(conn(), "SELECT COUNT(*) FROM notifications"), "0");
}

TEST_F(NotificationsTest, NewestFirstWithinTheLimit) {
  // 55 rows a minute apart, and two more in one second, stored out of time order.
  for (int i = 0; i < 55; ++i) {
    const int64_t id = add_notification(app_, "info", "n" + std::to_string(i), std::nullopt);
    // 7 and 55 share no factor, so (i * 7) % 55 gives each minute from 0 to 54 once: i = 1 gets
    // minute 7 and i = 8 gets minute 1. Id order and time order therefore differ, and a list
    // sorted by id alone would fail.
    conn().execute("UPDATE notifications SET created_at = datetime('2024-01-01 00:00:00', ?1) WHERE id = ?2",
                   {"+" + std::to_string((i * 7) % 55) + " minutes", id});
  }
  const int64_t a = add_notification(app_, "info", "a", std::nullopt);
  const int64_t b = add_notification(app_, "info", "b", std::nullopt);
  conn().execute("UPDATE notifications SET created_at = '2025-01-01 00:00:00' WHERE id IN (?1, ?2)", {a, b});

  // A limit of -1 lists every row: 55 + 2 = 57.
  const std::vector<int64_t> all = listed_ids({{"limit", -1}});
  ASSERT_EQ(all.size(), 57u);
  EXPECT_EQ(all[0], b) << "the same second lists the higher id first";
  EXPECT_EQ(all[1], a);
  std::vector<std::string> times;
  for (const Json& row : run("get_notifications", {{"limit", -1}})) times.push_back(row["created_at"]);
  // Read backwards the times must not decrease. Equal neighbours pass, as a and b need, and this
  // fixed timestamp format sorts as text in time order.
  EXPECT_TRUE(std::is_sorted(times.rbegin(), times.rend()));

  EXPECT_EQ(listed_ids(), std::vector<int64_t>(all.begin(), all.begin() + 50)) << "absent limit: 50";
  // An explicit null limit counts as absent, while 0 further down is a real limit that lists
  // nothing.
  EXPECT_EQ(listed_ids({{"limit", nullptr}}).size(), 50u);
  EXPECT_EQ(listed_ids({{"limit", 2}}), (std::vector<int64_t>{b, a}));
  EXPECT_TRUE(listed_ids({{"limit", 0}}).empty());
}

TEST_F(NotificationsTest, MarkingReadDeletingAndClearing) {
  const int64_t first = add_notification(app_, "info", "1", std::nullopt);
  const int64_t second = add_notification(app_, "warning", "2", "m");
  add_notification(app_, "error", "3", std::nullopt);
  EXPECT_EQ(unread(), 3);

  run("mark_notification_read", {{"id", first}});
  EXPECT_EQ(unread(), 2);
  run("mark_notification_read", {{"id", first}});
  EXPECT_EQ(unread(), 2) << "a second mark changes nothing";
  run("mark_notification_read", {{"id", 999}});
  run("delete_notification", {{"id", 999}});
  EXPECT_EQ(unread(), 2) << "an id that names no row succeeds and changes nothing";
  EXPECT_EQ(listed_ids().size(), 3u);

  // The second row is still unread, so deleting it takes the unread count from 2 to 1 and leaves
  // only the third.
  run("delete_notification", {{"id", second}});
  EXPECT_EQ(unread(), 1);
  run("mark_all_notifications_read");
  EXPECT_EQ(unread(), 0);
  EXPECT_EQ(run("get_notifications")[0]["is_read"], true);

  run("clear_all_notifications");
  EXPECT_EQ(run("get_unread_notification_count"), 0);
  EXPECT_TRUE(listed_ids().empty());
  // Both commands must also succeed on an empty table, which run() checks.
  run("mark_all_notifications_read");
  run("clear_all_notifications");
  // The third row had id second + 1, the highest before clearing. A table that started its ids
  // over would give a smaller one and fail.
  EXPECT_GT(add_notification(app_, "info", "later", std::nullopt), second + 1) << "ids go on after clearing";
}

TEST_F(NotificationsTest, ARemoteIdIsUniqueWhileRowsWithoutOneAreNot) {
  // Written as SQL because the add_notification calls here carry no remote id.
  const char* insert = "INSERT INTO notifications (level, title, remote_id) VALUES ('info', 't', ?1)";
  conn().execute(insert, {nullptr});
  conn().execute(insert, {nullptr});
  conn().execute(insert, {int64_t{41}});
  try {
    conn().execute(insert, {int64_t{41}});
    // Reached only if the duplicate insert did not throw.
    ADD_FAILURE() << "a second row with remote id 41 was stored";
  } catch (const AppError& e) {
    EXPECT_NE(std::string(e.what()).find("UNIQUE constraint failed: notifications.remote_id"), std::string::npos)
        << e.what();
  }
  // Two rows without a remote id and one with 41; the refused insert left nothing behind.
  EXPECT_EQ(scalar(conn(), "SELECT COUNT(*) FROM notifications"), "3");
}

TEST(NotificationsMigration, AnOlderTableKeepsItsRowsAndGainsTheRemoteIdAndItsIndex) {
  varqesh::testing::TempHome home;
  const std::string path = (home.root() / "older.db").string();
  // The table is created without remote_id before the book is opened, so the column and index
  // checked below can come only from open_database.
  varqesh::testing::run_sql(path, R"(
    CREATE TABLE notifications (
      id INTEGER PRIMARY KEY AUTOINCREMENT,
      level TEXT CHECK(level IN ('success', 'error', 'warning', 'info')) NOT NULL DEFAULT 'info',
      title TEXT NOT NULL,
      message TEXT,
      is_read INTEGER NOT NULL DEFAULT 0,
      created_at TEXT DEFAULT CURRENT_TIMESTAMP
    );
    INSERT INTO notifications (level, title, message, is_read, created_at) VALUES
      ('warning', 'قدیمی', NULL, 1, '2023-05-01 10:00:00'), ('info', 'دوم', 'm', 0, '2023-05-02 10:00:00');
  )");
  auto conn = open_database(path);
  // COALESCE is needed because joining text with NULL gives NULL in SQLite and group_concat skips
  // it, so a row without a remote id would vanish from the result.
  EXPECT_EQ(scalar(*conn,
                   "SELECT group_concat(id || ':' || title || ':' || is_read || ':' || "
                   "COALESCE(remote_id, '-'), ' ') FROM notifications"),
            "1:قدیمی:1:- 2:دوم:0:-");
  // SQLite keeps the index's CREATE text, and the comparison is exact, so even a change of wording
  // in that statement fails here.
  EXPECT_EQ(scalar(*conn, "SELECT sql FROM sqlite_master WHERE name = 'idx_notifications_remote_id'"),
            "CREATE UNIQUE INDEX idx_notifications_remote_id ON notifications(remote_id) WHERE remote_id IS NOT NULL");
  conn->execute("UPDATE notifications SET remote_id = 7 WHERE id = 1");
  // Row 1 already holds 7, so the new index must refuse it for row 2, which shows that it works on
  // rows older than itself.
  EXPECT_THROW(conn->execute("UPDATE notifications SET remote_id = 7 WHERE id = 2"), AppError);
}
