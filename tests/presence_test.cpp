// Client presence: heartbeats counted over the 90-second window of the book's own clock (rows are
// back-dated in SQL, so no test waits), the device label, a client's farewell, and the connection
// status with its path and file.
#include <gtest/gtest.h>

#include <filesystem>

#include "areas/settings/presence.h"
#include "dispatch/dispatcher.h"
#include "support/temp_home.h"

namespace varqesh {
namespace {

class PresenceTest : public testing::BookTest {
 protected:
  int64_t beat(const std::string& client, std::optional<std::string> device = "Linux - fa-IR") {
    return update_connection_heartbeat(app_, client, device);
  }
  // Moves a client's last announcement `seconds` into the past.
  void silence(const std::string& client, int seconds) {
    conn().execute("UPDATE active_sessions SET last_seen = datetime('now', ?1) WHERE client_id = ?2",
                   {"-" + std::to_string(seconds) + " seconds", client});
  }
  std::vector<std::string> clients() {
    return conn().query_rows("SELECT client_id FROM active_sessions ORDER BY client_id", {},
                             [](const Row& r) { return r.text(0); });
  }
  std::optional<std::string> device_of(const std::string& client) {
    return conn().query_row("SELECT device_name FROM active_sessions WHERE client_id = ?1", {client},
                            [](const Row& r) { return r.opt_text(0); });
  }
};

TEST_F(PresenceTest, HeartbeatsCountTheClientsHeardFromInTheLast90Seconds) {
  EXPECT_EQ(beat("a"), 1);
  EXPECT_EQ(beat("b"), 2);
  EXPECT_EQ(beat("a"), 2);

  // Quiet for less than the window: still counted, and kept.
  silence("a", 80);
  EXPECT_EQ(beat("b"), 2);
  EXPECT_EQ(count_active_sessions(app_), 2);

  // Quiet for longer: the next heartbeat of the other removes it and answers 1.
  silence("a", 100);
  EXPECT_EQ(beat("b"), 1);
  EXPECT_EQ(clients(), std::vector<std::string>{"b"});

  // It comes back with its next heartbeat; a status query purges the same way.
  EXPECT_EQ(beat("a"), 2);
  silence("b", 3600);
  EXPECT_EQ(get_connection_status(app_).active_users, 1);
  EXPECT_EQ(clients(), std::vector<std::string>{"a"});
}

TEST_F(PresenceTest, AnnouncementTimesOfOtherFormsCompareByTheirMoment) {
  beat("me");
  // Written by another program in ISO form with a T and a fraction: compared as the same moment.
  conn().execute(
      "INSERT INTO active_sessions (client_id, device_name, last_seen) VALUES "
      "('recent', NULL, strftime('%Y-%m-%dT%H:%M:%f', 'now', '-30 seconds')), "
      "('old', NULL, strftime('%Y-%m-%dT%H:%M:%f', 'now', '-300 seconds'))");
  EXPECT_EQ(count_active_sessions(app_), 2);
  EXPECT_EQ(clients(), (std::vector<std::string>{"me", "recent"}));
}

TEST_F(PresenceTest, DeviceNameDefaultsAndIsReplacedByTheNextHeartbeat) {
  beat("a", std::nullopt);
  EXPECT_EQ(device_of("a"), "Unknown device");
  beat("a", "Win32 - fa");
  EXPECT_EQ(device_of("a"), "Win32 - fa");

  // Through the dispatcher: a null or missing deviceName is the same as none.
  for (const Json& args : {Json{{"clientId", "b"}, {"deviceName", nullptr}}, Json{{"clientId", "c"}}}) {
    Reply r = run_command_blocking(app_, "update_connection_heartbeat", args);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(device_of(args["clientId"]), "Unknown device");
  }
  EXPECT_EQ(run_command_blocking(app_, "update_connection_heartbeat", Json{{"clientId", "c"}}).value, 3);
  EXPECT_FALSE(run_command_blocking(app_, "update_connection_heartbeat", Json{{"deviceName", "x"}}).ok);
}

TEST_F(PresenceTest, FarewellRemovesOnlyThatClient) {
  beat("a");
  beat("b");
  Reply r = run_command_blocking(app_, "remove_connection_session", Json{{"clientId", "nobody"}});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_TRUE(r.value.is_null());
  EXPECT_EQ(count_active_sessions(app_), 2);

  remove_connection_session(app_, "a");
  EXPECT_EQ(get_connection_status(app_).active_users, 1);
  EXPECT_EQ(clients(), std::vector<std::string>{"b"});
}

TEST_F(PresenceTest, ConnectionStatusNamesTheBookAndWhetherItsFileIsThere) {
  beat("a");
  const std::filesystem::path book = home_.app_dir() / "varqesh.db";
  Reply r = run_command_blocking(app_, "get_connection_status", Json::object());
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.value.dump(),
            Json({{"database_path", book.string()}, {"file_exists", true}, {"active_users", 1}}).dump());

  // The file deleted under the open connection: reported missing, still counted from the connection.
  std::filesystem::remove(book);
  const ConnectionStatus gone = get_connection_status(app_);
  EXPECT_EQ(gone.database_path, book.string());
  EXPECT_FALSE(gone.file_exists);
  EXPECT_EQ(gone.active_users, 1);
}

}  // namespace
}  // namespace varqesh
