// The settings commands: any key read and written as it comes, the network configuration with its
// port read back through the start-up's parse rule, the refusal of the network settings to a LAN
// client, and the seeds of every open leaving the user's values alone.
#include <gtest/gtest.h>

#include "app/book.h"
#include "areas/settings/settings.h"
#include "dispatch/dispatcher.h"
#include "support/ledger_invariant.h"

namespace varqesh {
namespace {

using testing::error_text_of;

class SettingsTest : public testing::BookTest {
 protected:
  Reply run(const char* name, const Json& args = Json::object()) { return run_command_blocking(app_, name, args); }
  int64_t rows_of(const std::string& key) {
    return conn().query_integer("SELECT COUNT(*) FROM settings WHERE key = ?1", {key});
  }
};

TEST_F(SettingsTest, AnyKeyIsStoredAsItComesAndReadBack) {
  EXPECT_TRUE(run("get_setting", {{"key", "never_written"}}).value.is_null());
  // A seeded key whose seed is empty answers the empty text, not null.
  EXPECT_EQ(run("get_setting", {{"key", "seller_name"}}).value, "");
  EXPECT_EQ(run("get_setting", {{"key", "theme"}}).value, "light");

  ASSERT_TRUE(run("set_setting", {{"key", "theme"}, {"value", "dark"}}).ok);
  ASSERT_TRUE(run("set_setting", {{"key", "theme"}, {"value", "light"}}).ok);
  EXPECT_EQ(rows_of("theme"), 1);
  EXPECT_EQ(run("get_setting", {{"key", "theme"}}).value, "light");

  // Nothing is checked: an empty key, an empty value and an unknown key are kept, and text is kept
  // byte for byte.
  for (const auto& [key, value] :
       {std::pair<std::string, std::string>{"", "x"}, {"no_part_reads_this", ""}, {" padded ", " تومان\u200c "}}) {
    Reply set = run("set_setting", {{"key", key}, {"value", value}});
    ASSERT_TRUE(set.ok) << set.error;
    EXPECT_TRUE(set.value.is_null());
    EXPECT_EQ(run("get_setting", {{"key", key}}).value, value) << key;
  }
}

// Several keys in one read: each key's answer is what get_setting answers for it, in the order of
// the keys, a key named twice answered twice.
TEST_F(SettingsTest, SeveralKeysReadAtOnceAnswerAsEachReadAlone) {
  ASSERT_TRUE(run("set_setting", {{"key", "theme"}, {"value", "dark"}}).ok);
  ASSERT_TRUE(run("set_setting", {{"key", ""}, {"value", "empty key"}}).ok);
  conn().execute("INSERT OR REPLACE INTO settings (key, value) VALUES ('held_null', NULL)");
  const std::vector<std::string> keys = {"theme", "never_written", "seller_name", "", "held_null", "theme"};
  const Reply all = run("get_settings", {{"keys", keys}});
  ASSERT_TRUE(all.ok) << all.error;
  Json one_by_one = Json::array();
  for (const std::string& key : keys) one_by_one.push_back(run("get_setting", {{"key", key}}).value);
  EXPECT_EQ(all.value, one_by_one);
  EXPECT_EQ(all.value, Json::parse(R"(["dark", null, "", "empty key", null, "dark"])"));
  EXPECT_EQ(run("get_settings", {{"keys", Json::array()}}).value, Json::array());

  // A stored value that is not text fails the read as get_setting fails it.
  conn().execute("INSERT OR REPLACE INTO settings (key, value) VALUES ('a_blob', X'00')");
  const Reply blob = run("get_settings", {{"keys", {"theme", "a_blob"}}});
  EXPECT_FALSE(blob.ok);
  EXPECT_EQ(blob.error, run("get_setting", {{"key", "a_blob"}}).error);
}

TEST_F(SettingsTest, ArgumentsOfTheWrongTypeAreRefusedBeforeTheBody) {
  const std::pair<const char*, Json> cases[] = {
      {"set_setting", {{"key", "theme"}, {"value", 1}}},
      {"set_setting", {{"key", "theme"}}},
      {"get_setting", Json::object()},
      {"get_settings", Json::object()},
      {"get_settings", {{"keys", "theme"}}},
      {"get_settings", {{"keys", {"theme", 1}}}},
      {"set_server_port", {{"port", -1}}},
      {"set_server_port", {{"port", 65536}}},
      {"set_server_port", {{"port", "8080"}}},
  };
  for (const auto& [name, args] : cases) {
    Reply r = run(name, args);
    EXPECT_FALSE(r.ok) << name << " " << args.dump();
    EXPECT_EQ(r.error.rfind("invalid args `", 0), 0u) << r.error;
  }
  EXPECT_EQ(run("set_setting", {{"key", "theme"}, {"value", 1}}).error,
            "invalid args `value` for command `set_setting`: invalid type: integer `1`, expected a string");
  EXPECT_EQ(run("get_setting", {{"key", "theme"}}).value, "light");
  EXPECT_EQ(rows_of("server_port"), 0);
}

TEST_F(SettingsTest, NetworkConfigurationReadsAsTheStartUpReadsIt) {
  EXPECT_EQ(run("get_network_mode").value, "local");
  EXPECT_EQ(run("get_server_port").value, 19311);

  // The mode is stored exactly: a capital first letter is not "server", so no server would start.
  ASSERT_TRUE(run("set_network_mode", {{"mode", "Server"}}).ok);
  EXPECT_EQ(run("get_network_mode").value, "Server");
  EXPECT_EQ(read_network_mode(app_), "Server");
  ASSERT_TRUE(run("set_network_mode", {{"mode", "server"}}).ok);
  EXPECT_EQ(read_network_mode(app_), "server");

  for (const int port : {0, 80, 65535}) {
    ASSERT_TRUE(run("set_server_port", {{"port", port}}).ok);
    EXPECT_EQ(run("get_setting", {{"key", "server_port"}}).value, std::to_string(port));
    EXPECT_EQ(run("get_server_port").value, port);
  }
}

TEST_F(SettingsTest, ServerPortTextsParseAsPlainDecimalUpTo65535) {
  const std::pair<const char*, int> cases[] = {
      {"8080", 8080},   {"+8080", 8080},  {"0", 0},        {"00080", 80},     {"65535", 65535},
      {" 8080", 19311}, {"8080 ", 19311}, {"-1", 19311},   {"65536", 19311},  {"80a0", 19311},
      {"", 19311},      {"+", 19311},     {"++80", 19311}, {"8080\n", 19311}, {"99999999999", 19311},
  };
  for (const auto& [text, port] : cases) {
    ASSERT_TRUE(run("set_setting", {{"key", "server_port"}, {"value", text}}).ok);
    EXPECT_EQ(run("get_server_port").value, port) << '"' << text << '"';
  }
}

TEST_F(SettingsTest, LanClientsCannotChangeTheNetworkSettings) {
  set_network_mode(app_, "server");
  set_server_port(app_, 8080);
  for (const char* key : {"network_mode", "server_port"}) {
    EXPECT_EQ(error_text_of([&] { set_setting(app_, Channel::Lan, key, "x"); }),
              std::string(kSettingLocalOnlyText) + key);
  }
  EXPECT_EQ(get_setting(app_, "network_mode"), "server");
  EXPECT_EQ(get_setting(app_, "server_port"), "8080");

  // Every other key is theirs to write, and this PC's own page may write these two as well.
  set_setting(app_, Channel::Lan, "theme", "dark");
  EXPECT_EQ(get_setting(app_, "theme"), "dark");
  set_setting(app_, Channel::Desktop, "server_port", "9000");
  EXPECT_EQ(get_server_port(app_), 9000);
}

TEST_F(SettingsTest, SeedsNeverOverwriteTheUsersValues) {
  // Every seeded key but the category seed's own flag, which is the program's, not the user's.
  const std::vector<std::string> seeded =
      conn().query_rows("SELECT key FROM settings WHERE key != 'default_categories_seeded' ORDER BY key", {},
                        [](const Row& r) { return r.text(0); });
  ASSERT_EQ(seeded.size(), 30u);
  for (const std::string& key : seeded) set_setting(app_, Channel::Desktop, key, "mine: " + key);
  set_network_mode(app_, "server");
  set_server_port(app_, 8443);

  // Two more opens of the same book: the first after the change, the second on a book already current.
  for (int open = 0; open < 2; ++open) {
    install_database_state(app_);
    for (const std::string& key : seeded) EXPECT_EQ(get_setting(app_, key), "mine: " + key) << key;
    EXPECT_EQ(get_network_mode(app_), "server");
    EXPECT_EQ(get_server_port(app_), 8443);
    EXPECT_EQ(conn().query_integer("SELECT COUNT(*) FROM settings"), 33);
  }
}

}  // namespace
}  // namespace varqesh
