// The SMS settings over a real book: the listed rows, the API key sealed at rest under a private key
// file (and what happens to a plain, a masked and an unopenable key), the connection test against a
// fake gateway, the gateway settings refused over the LAN; the templates; and the log's paging and
// search.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "areas/sms/api_key_box.h"
#include "areas/sms/sms.h"
#include "support/sms_book.h"
#include "support/texts.h"
#include "util/error.h"

using namespace varqesh;
using varqesh::testing::FakeGateway;
using varqesh::testing::GatewayAnswer;
using varqesh::testing::GatewayRequest;
using varqesh::testing::SmsBookTest;
using varqesh::testing::without_zwnj;

namespace {

class SmsSettingsTest : public SmsBookTest {
 protected:
  // Reads the column itself, since the listing command shows a mask and would hide whether the key
  // is sealed.
  std::string stored_key() { return value("SELECT value FROM sms_settings WHERE key = 'api_key'"); }
};

// The handler keeps the pointer and not a copy of the text, so the body must outlive the gateway.
// The string literals used here do.
FakeGateway credit_gateway(const char* body = R"({"data":1500})") {
  return FakeGateway([body](const GatewayRequest&, size_t) {
    GatewayAnswer a;
    a.body = body;
    return a;
  });
}

}  // namespace

TEST_F(SmsSettingsTest, AnEmptyTableListsNothingAndTheTestAsksForAKey) {
  EXPECT_EQ(run("get_sms_settings"), Json::array());
  EXPECT_EQ(failure("test_sms_connection"), "کلید API تنظیم نشده است");
  const SmsCredentials c = read_sms_credentials(app_);
  EXPECT_EQ(c.api_key, "");
  EXPECT_EQ(c.line_number, "");
  // Without a setting the built-in address is used, so a missing key does not leave the endpoint
  // empty.
  EXPECT_EQ(c.endpoint.base_url, kSmsGatewayBaseUrl);
  // Reading credentials must not create the key file; sealing a key is what creates it.
  EXPECT_FALSE(std::filesystem::exists(sms_key_file_path()));
}

TEST_F(SmsSettingsTest, TheApiKeyIsStoredSealedAndListedOnlyAsSet) {
  run("set_sms_setting", {{"key", "api_key"}, {"value", "first-key"}});
  run("set_sms_setting", {{"key", "api_key"}, {"value", "my-secret-key"}});
  run("set_sms_setting", {{"key", "line_number"}, {"value", " 3000505 "}});
  run("set_sms_setting", {{"key", "other"}, {"value", ""}});
  // The second save replaced the first, so the key has one row.
  EXPECT_EQ(value("SELECT COUNT(*) FROM sms_settings WHERE key = 'api_key'"), "1");
  const std::string stored = stored_key();
  // rfind with position 0 looks at the very start and nowhere else, so this checks that the stored
  // text begins with the prefix.
  EXPECT_EQ(stored.rfind(kSealedApiKeyPrefix, 0), 0u) << stored;
  EXPECT_EQ(stored.find("my-secret-key"), std::string::npos);
  // The mask stands in for the API key alone. The other settings are listed as stored, with their
  // blanks and even when empty.
  EXPECT_EQ(run("get_sms_settings"),
            Json::parse(R"([{"key":"api_key","value":"••••••••"},)"
                        R"({"key":"line_number","value":" 3000505 "},{"key":"other","value":""}])"));
  EXPECT_EQ(read_sms_credentials(app_).api_key, "my-secret-key");
  EXPECT_EQ(read_sms_credentials(app_).line_number, " 3000505 ");

  struct stat st {};
  ASSERT_EQ(::stat(sms_key_file_path().c_str(), &st), 0);
  // The mask 0777 removes the file type bits from st_mode. What is left must let the owner read
  // and write and give the group and others nothing.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_size, 32);
  EXPECT_EQ(sms_key_file_path().parent_path(), home_.app_dir());
}

TEST_F(SmsSettingsTest, SavingTheMaskKeepsTheKeyAndSealsOneStoredPlain) {
  // A key stored before keys were sealed is used as it stands.
  conn().execute("INSERT INTO sms_settings (key, value) VALUES ('api_key', 'plain-key')");
  EXPECT_EQ(read_sms_credentials(app_).api_key, "plain-key");
  EXPECT_EQ(run("get_sms_settings")[0]["value"], kApiKeyMask);
  // The page sends the mask back when the user did not touch the field. It must not be stored as
  // the key, but the save is used to seal a key that was still plain.
  run("set_sms_setting", {{"key", "api_key"}, {"value", kApiKeyMask}});
  EXPECT_EQ(stored_key().rfind(kSealedApiKeyPrefix, 0), 0u);
  EXPECT_EQ(read_sms_credentials(app_).api_key, "plain-key");
  const std::string sealed = stored_key();
  run("set_sms_setting", {{"key", "api_key"}, {"value", kApiKeyMask}});
  // Sealing is not repeated: a key that is already sealed keeps its stored text byte for byte.
  EXPECT_EQ(stored_key(), sealed);
  // With no key stored, the mask stores nothing.
  conn().execute("DELETE FROM sms_settings");
  run("set_sms_setting", {{"key", "api_key"}, {"value", kApiKeyMask}});
  // There is no key to keep, so the mask must not create a row that would later look like one.
  EXPECT_EQ(run("get_sms_settings"), Json::array());
}

TEST_F(SmsSettingsTest, AKeyThatDoesNotOpenReadsAsAbsent) {
  run("set_sms_setting", {{"key", "api_key"}, {"value", "k"}});
  // This text was sealed under the first key file. It is put back after a new file is made, which
  // gives a sealed key and a key file that do not belong together.
  const std::string sealed = stored_key();
  // Another PC's key file: the sealed key no longer opens.
  std::filesystem::remove(sms_key_file_path());
  run("set_sms_setting", {{"key", "line_number"}, {"value", "1"}});
  run("set_sms_setting", {{"key", "probe"}, {"value", "x"}});
  (void)seal_api_key("makes a new key file");
  conn().execute("UPDATE sms_settings SET value = ?1 WHERE key = 'api_key'", {sealed});
  // Each case keeps the prefix, so the stored text is taken for a sealed key and must fail while
  // being opened. It must not fall back to being read as a plain key.
  const struct {
    const char* name;
    std::string stored;
  } cases[] = {
      {"another key file", sealed},
      {"tampered", sealed.substr(0, sealed.size() - 4) + "AAA="},
      {"not base64", std::string(kSealedApiKeyPrefix) + "%%%"},
      {"too short", std::string(kSealedApiKeyPrefix) + "AAAA"},
  };
  for (const auto& c : cases) {
    conn().execute("UPDATE sms_settings SET value = ?1 WHERE key = 'api_key'", {c.stored});
    // A key that cannot be opened is listed as null and not as the mask, so the page does not
    // claim that a key is set. The case name in the message tells which text failed.
    EXPECT_TRUE(run("get_sms_settings")[0]["value"].is_null()) << c.name;
    EXPECT_EQ(read_sms_credentials(app_).api_key, "") << c.name;
    EXPECT_EQ(failure("test_sms_connection"), "کلید API تنظیم نشده است") << c.name;
  }
  // Entering the key again works on this PC.
  run("set_sms_setting", {{"key", "api_key"}, {"value", "k2"}});
  // The new key is sealed under the current key file and replaces the unopenable text, so no
  // cleaning up is needed first.
  EXPECT_EQ(read_sms_credentials(app_).api_key, "k2");
}

TEST_F(SmsSettingsTest, NullAndEmptyKeysReadAsTheEmptyText) {
  conn().execute("INSERT INTO sms_settings (key, value) VALUES ('api_key', NULL)");
  // The listing tells a NULL from an empty text, but both count as no key for the connection test.
  EXPECT_TRUE(run("get_sms_settings")[0]["value"].is_null());
  EXPECT_EQ(failure("test_sms_connection"), "کلید API تنظیم نشده است");
  run("set_sms_setting", {{"key", "api_key"}, {"value", ""}});
  // An empty key is stored as an empty text without the sealed prefix, which is how a user clears
  // the key.
  EXPECT_EQ(stored_key(), "");
  EXPECT_EQ(run("get_sms_settings")[0]["value"], "");
  EXPECT_EQ(failure("test_sms_connection"), "کلید API تنظیم نشده است");
}

TEST_F(SmsSettingsTest, TheConnectionTestAsksTheGatewayWithTheStoredKeyAndNeedsNoLine) {
  FakeGateway fake = credit_gateway(R"({"data":1500})");
  use_gateway(fake);
  // No line number is stored in this test, so the success below shows that the connection test
  // needs the key alone. Blanks inside the key reach the header unchanged.
  run("set_sms_setting", {{"key", "api_key"}, {"value", "key with blanks"}});
  const Json credit = run("test_sms_connection");
  // The gateway answered the integer 1500, yet the command gives a floating-point number, so the
  // page sees one type for whole and broken amounts.
  EXPECT_TRUE(credit.is_number_float());
  EXPECT_EQ(credit.get<double>(), 1500.0);
  ASSERT_EQ(fake.requests().size(), 1u);
  EXPECT_EQ(fake.requests()[0].path, "/v1/credit");
  EXPECT_EQ(fake.requests()[0].header("X-API-KEY"), "key with blanks");
}

TEST_F(SmsSettingsTest, AFailedTestAnswersTheGatewaysTextAndChangesNothing) {
  FakeGateway fake([](const GatewayRequest&, size_t) {
    GatewayAnswer a;
    a.status = 401;
    a.body = R"({"message":"کلید نامعتبر است"})";
    return a;
  });
  use_gateway(fake);
  run("set_sms_setting", {{"key", "api_key"}, {"value", "k"}});
  const std::string before = stored_key();
  // The text is built from the status and the gateway's own message. The sealed key is compared
  // before and after, because a refused key must stay stored until the user replaces it.
  EXPECT_EQ(failure("test_sms_connection"), "خطا در دریافت اعتبار (401): کلید نامعتبر است");
  EXPECT_EQ(stored_key(), before);
}

TEST_F(SmsSettingsTest, TheGatewayEndpointComesFromTheSettingsWithinBounds) {
  // Blanks around the address and slashes at its end are dropped, and an empty address falls back
  // to the default. A time-out counts from 250 up to 600000 in these cases; zero, negative,
  // fractional and larger values give the default. Leading zeros do not matter: 0600000 is
  // accepted and 0600001 is not.
  const struct {
    const char* base;
    const char* timeout;
    const char* expected_base;
    long expected_timeout;
  } cases[] = {
      {"http://127.0.0.1:9/", "250", "http://127.0.0.1:9", 250},
      {"  https://sms.example/api//  ", "600000", "https://sms.example/api", 600000},
      {"", "0", kSmsGatewayBaseUrl, kDefaultGatewayTimeoutMs},
      {"   ", "600001", kSmsGatewayBaseUrl, kDefaultGatewayTimeoutMs},
      {"https://x", "-5", "https://x", kDefaultGatewayTimeoutMs},
      {"https://x", "1.5", "https://x", kDefaultGatewayTimeoutMs},
      {"https://x", "0600000", "https://x", 600000},
      {"https://x", "0600001", "https://x", kDefaultGatewayTimeoutMs},
  };
  for (const auto& c : cases) {
    // Both settings are written on each round, because values from the previous case would
    // otherwise remain. The desktop channel is used since these keys are refused over the LAN.
    set_setting(app_, Channel::Desktop, kSmsGatewayBaseUrlKey, c.base);
    set_setting(app_, Channel::Desktop, kSmsGatewayTimeoutKey, c.timeout);
    const GatewayEndpoint e = read_gateway_endpoint(conn());
    EXPECT_EQ(e.base_url, c.expected_base) << c.base;
    EXPECT_EQ(e.timeout_ms, c.expected_timeout) << c.timeout;
  }
  // With the default time-out, the time allowed for connecting is held at its maximum.
  EXPECT_EQ(GatewayEndpoint{}.connect_timeout_ms(), kMaxGatewayConnectTimeoutMs);
}

TEST_F(SmsSettingsTest, TheGatewaySettingsAreRefusedOverTheLan) {
  for (const char* key : {kSmsGatewayBaseUrlKey, kSmsGatewayTimeoutKey}) {
    try {
      set_setting(app_, Channel::Lan, key, "https://elsewhere.example");
      // Reached when the call did not throw. The address is no valid time-out either, but the
      // expected text is about the channel, so the key is refused whatever its value.
      ADD_FAILURE() << key << " was stored";
    } catch (const AppError& e) {
      EXPECT_EQ(std::string(e.what()), std::string(kSettingLocalOnlyText) + key);
    }
  }
  // The error alone would not prove that nothing was written before it was thrown.
  EXPECT_EQ(value("SELECT COUNT(*) FROM settings WHERE key LIKE 'sms_gateway%'"), "0");
}

// ---- Templates ----

TEST_F(SmsSettingsTest, TemplatesAreTrimmedAndListedByNameInCodePointOrder) {
  EXPECT_EQ(run("get_sms_templates"), Json::array());
  // The names are added in an order that differs from the sorted one, so the list cannot pass by
  // following insertion.
  for (const char* name : {"ب", "آ", "Z"}) run("add_sms_template", {{"template", {{"name", name}, {"body", "x"}}}});
  // The newline, the no-break space and the tab are trimmed, but the zero-width non-joiner at the
  // end stays, because it is not a blank.
  const Json id =
      run("add_sms_template", {{"template", {{"name", " \n\u00a0خوشامد\u200c\t"}, {"body", "\n سلام {name} "}}}});
  EXPECT_TRUE(id.is_number_integer());
  std::vector<std::string> names;
  const Json list = run("get_sms_templates");
  for (const Json& t : list) names.push_back(t["name"]);
  // The order is by code point: Z is U+005A, then U+0622, U+0628 and U+062E. Latin names therefore
  // come before Persian ones.
  EXPECT_EQ(names, (std::vector<std::string>{"Z", "آ", "ب", "خوشامد\u200c"}));
  std::vector<std::string> keys;
  for (const auto& [key, v] : list[3].items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "name", "body", "created_at"}));
  EXPECT_EQ(list[3]["body"], "سلام {name}");
  EXPECT_EQ(list[3]["id"], id);

  // A name of blanks is not refused; it is stored as an empty text.
  run("update_sms_template", {{"id", id}, {"template", {{"name", "  "}, {"body", " b "}}}});
  EXPECT_EQ(value("SELECT name || '|' || body FROM sms_templates WHERE id = " + id.dump()), "|b");
  // Updating or deleting an unknown id answers null and is not an error.
  EXPECT_TRUE(run("update_sms_template", {{"id", 999}, {"template", {{"name", "n"}, {"body", "b"}}}}).is_null());
  EXPECT_TRUE(run("delete_sms_template", {{"id", 999}}).is_null());
  run("delete_sms_template", {{"id", id}});
  // The deleted template had the highest id, so a larger new one shows that ids are not given out
  // again.
  EXPECT_GT(run("add_sms_template", {{"template", {{"name", "n"}, {"body", "b"}}}}).get<int64_t>(), id.get<int64_t>());
}

TEST_F(SmsSettingsTest, ATemplateWithoutItsFieldsIsRefusedUntouched) {
  EXPECT_EQ(
      failure("add_sms_template"),
      "invalid args `template` for command `add_sms_template`: command add_sms_template missing required key template");
  // The name is present and the body is not, so the error names the missing field rather than the
  // whole argument.
  EXPECT_EQ(failure("add_sms_template", {{"template", {{"name", "n"}}}}),
            "invalid args `template` for command `add_sms_template`: missing field `body`");
  EXPECT_EQ(
      failure("add_sms_template", {{"template", "n"}}),
      "invalid args `template` for command `add_sms_template`: invalid type: string \"n\", expected struct SmsTemplateInput");
  EXPECT_EQ(value("SELECT COUNT(*) FROM sms_templates"), "0");
}

TEST_F(SmsSettingsTest, DeletingATemplateLeavesItsCampaignsWithoutOne) {
  const int64_t t = run("add_sms_template", {{"template", {{"name", "n"}, {"body", "b"}}}}).get<int64_t>();
  // The campaign is inserted directly, which spares this test a gateway and credentials.
  conn().execute(
      "INSERT INTO sms_campaigns (title, template_id, message_text, status) VALUES ('c', ?1, 'متن', 'completed')", {t});
  run("delete_sms_template", {{"id", t}});
  const Json campaigns = run("get_sms_campaigns");
  ASSERT_EQ(campaigns.size(), 1u);
  EXPECT_TRUE(campaigns[0]["template_id"].is_null());
  // The campaign holds its own copy of the text, so losing the template does not change what it
  // shows.
  EXPECT_EQ(campaigns[0]["message_text"], "متن");
}

// ---- The log ----

class SmsLogTest : public SmsSettingsTest {
 protected:
  void SetUp() override {
    // The base fixture has to be set up first, since the lines below already use the book.
    SmsSettingsTest::SetUp();
    ali_ = add_contact("Ali Karimi", "0912");
    sara_ = add_contact("سارا", "0935");
    conn().execute("INSERT INTO sms_campaigns (id, title, status) VALUES (7, 'نوروز', 'completed')");
    // Thirty rows, one a minute, the newest last: every third to Ali, every fifth in the campaign.
    for (int i = 1; i <= 30; ++i) {
      char at[32];
      std::snprintf(at, sizeof at, "2024-03-01 10:%02d:00", i);
      SqlParams row;
      row.emplace_back(i);
      // The remainder by 3 gives 0 to Ali, 1 to Sara and 2 to nobody, ten rows each. The rows
      // without a contact check that the listing does not drop them.
      row.emplace_back(i % 3 == 0 ? SqlValue(ali_) : i % 3 == 1 ? SqlValue(sara_) : SqlValue());
      row.emplace_back("98912000" + std::to_string(100 + i));
      // Odd rows hold the two LIKE wildcards % and _ in their text and even rows hold capital
      // letters, 15 of each, for the search cases.
      row.emplace_back(i % 2 ? "سلام 50%_off" : "Payment DONE");
      // Every fourth row is failed and has a response, which makes seven; the others are sent with
      // none.
      row.emplace_back(i % 4 ? "sent" : "failed");
      row.emplace_back(i % 5 == 0 ? SqlValue(7) : SqlValue());
      row.emplace_back(i % 4 ? SqlValue() : SqlValue("خطا"));
      row.emplace_back(std::string(at));
      conn().execute(
          "INSERT INTO sms_log (id, contact_id, phone, message, status, campaign_id, response, sent_at) "
          "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
          row);
    }
  }
  std::vector<int64_t> ids(const Json& args) {
    std::vector<int64_t> out;
    for (const Json& row : run("get_sms_log", args)) out.push_back(row["id"]);
    return out;
  }
  // Takes the same filters as ids, so a test can hand one set of arguments to both and compare the
  // page with its total.
  int64_t count(const Json& args) { return run("get_sms_log_count", args).get<int64_t>(); }
  int64_t ali_ = 0;
  int64_t sara_ = 0;
};

TEST_F(SmsLogTest, PagesGoNewestFirstUnderTheDatabasesLimitAndOffsetRules) {
  EXPECT_EQ(ids({{"limit", 3}}), (std::vector<int64_t>{30, 29, 28}));
  EXPECT_EQ(ids({{"limit", 3}, {"offset", 27}}), (std::vector<int64_t>{3, 2, 1}));
  EXPECT_EQ(ids({{"limit", 5}, {"offset", 28}}), (std::vector<int64_t>{2, 1}));
  EXPECT_TRUE(ids({{"limit", 0}}).empty());
  // A negative limit means no limit: skipping 27 of 30 leaves the last three. A negative offset on
  // the next line counts as zero.
  EXPECT_EQ(ids({{"limit", -1}, {"offset", 27}}), (std::vector<int64_t>{3, 2, 1}));
  EXPECT_EQ(ids({{"limit", 2}, {"offset", -5}}), (std::vector<int64_t>{30, 29}));
  // Without a limit the default page is large enough for the 30 rows.
  EXPECT_EQ(ids(Json::object()).size(), 30u);
  EXPECT_EQ(count(Json::object()), 30);
  EXPECT_EQ(count({{"search", nullptr}, {"contactId", nullptr}}), 30);
}

TEST_F(SmsLogTest, ARowCarriesItsContactAndCampaignNames) {
  const Json row = run("get_sms_log", {{"limit", 1}})[0];
  // Row 30 divides by 3 and by 5 but not by 4, so it has Ali, the campaign and the status sent.
  // The insert gives no direction, so "outbound" comes from the column's default.
  EXPECT_EQ(row, Json::parse(R"({"id":30,"contact_id":)" + std::to_string(ali_) +
                             R"(,"contact_name":"Ali Karimi","phone":"98912000130","message":"Payment DONE",)"
                             R"("direction":"outbound","status":"sent","campaign_id":7,"campaign_title":"نوروز",)"
                             R"("response":null,"sent_at":"2024-03-01 10:30:00"})"));
  // Offset 2 is row 28, which divides by 4 and so is a failed one with its response.
  EXPECT_EQ(run("get_sms_log", {{"limit", 1}, {"offset", 2}})[0]["response"], "خطا");
}

TEST_F(SmsLogTest, TheSearchMatchesNumberMessageOrNameAndTheCountFollowsIt) {
  // A search of blanks means no search. A lone % matches the 30 rows though 15 messages contain
  // it, since it acts as LIKE's wildcard. 000125 is the end of row 25's number. Contact id 0 is a
  // real filter that matches nobody, not a missing one.
  const struct {
    Json args;
    std::vector<int64_t> first_ids;  // at most three, newest first
    int64_t total;
  } cases[] = {
      {{{"search", "   "}}, {30, 29, 28}, 30},
      {{{"search", "%"}}, {30, 29, 28}, 30},
      {{{"search", " done "}}, {30, 28, 26}, 15},  // LIKE ignores the case of ASCII letters
      {{{"search", "karimi"}}, {30, 27, 24}, 10},
      {{{"search", "سارا"}}, {28, 25, 22}, 10},
      {{{"search", "000125"}}, {25}, 1},
      {{{"search", "50%_"}}, {29, 27, 25}, 15},
      {{{"search", "nothing"}}, {}, 0},
      {{{"contactId", 0}}, {}, 0},
      {{{"search", "done"}, {"contactId", 0}}, {}, 0},
  };
  for (const auto& c : cases) {
    Json page = c.args;
    // The limit is added to the page alone; the count gets the filters without it and must give
    // the full total.
    page["limit"] = 3;
    EXPECT_EQ(ids(page), c.first_ids) << c.args.dump();
    EXPECT_EQ(count(c.args), c.total) << c.args.dump();
  }
  EXPECT_EQ(count({{"contactId", ali_}}), 10);
  // Both filters must hold: Ali's rows are the multiples of 3 and "done" is in the even ones,
  // which leaves 6, 12, 18, 24 and 30.
  EXPECT_EQ(ids({{"contactId", ali_}, {"search", "done"}, {"limit", 3}}), (std::vector<int64_t>{30, 24, 18}));
  EXPECT_EQ(count({{"contactId", ali_}, {"search", "done"}}), 5);
}

TEST_F(SmsLogTest, RowsOfADeletedContactOrCampaignStayWithoutTheirNames) {
  conn().execute("DELETE FROM contacts WHERE id = ?1", {ali_});
  conn().execute("DELETE FROM sms_campaigns WHERE id = 7");
  const Json row = run("get_sms_log", {{"limit", 1}})[0];
  EXPECT_TRUE(row["contact_id"].is_null());
  EXPECT_TRUE(row["contact_name"].is_null());
  EXPECT_TRUE(row["campaign_id"].is_null());
  EXPECT_TRUE(row["campaign_title"].is_null());
  // The search looks at the contact's current name, so these rows can no longer be found by it,
  // though the count below shows that they still exist.
  EXPECT_EQ(count({{"search", "karimi"}}), 0);
  EXPECT_EQ(count(Json::object()), 30);
}

TEST_F(SmsLogTest, ANullInARequiredColumnFailsTheWholePage) {
  conn().execute("UPDATE sms_log SET direction = NULL WHERE id = 29");
  // Row 29 is the second of the three asked for. The command fails as a whole instead of answering
  // the rows it could read.
  EXPECT_NE(failure("get_sms_log", {{"limit", 3}}).find("Invalid column type"), std::string::npos);
  // A page that does not reach row 29 still works, so the failure depends on the rows read and not
  // on the table.
  EXPECT_EQ(ids({{"limit", 1}}), (std::vector<int64_t>{30}));
}
