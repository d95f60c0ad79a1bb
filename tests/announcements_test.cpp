// The announcement sync against a fake announcement service on 127.0.0.1: the request's query and
// headers, the last-seen id and where it starts, each new announcement stored once as a
// notification, the reply's object and array forms, and the replies, time-outs and absent services
// that change nothing.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "app/book.h"
#include "areas/announcements/announcements.h"
#include "areas/notifications/notifications.h"
#include "areas/settings/settings.h"
#include "dispatch/dispatcher.h"
#include "support/fake_service.h"
#include "support/ledger_invariant.h"  // error_text_of
#include "support/temp_home.h"
#include "util/error.h"

namespace varqesh {
namespace {

namespace fs = std::filesystem;
using testing::FakeService;
using testing::Gate;

// gtest builds a fresh fixture for each test, so each one has its own service, port and request
// log. A test varies three inputs, namely the service's handler, the settings and the last-seen
// file, and then reads the outcome back through rows(), read_last_seen() and last_since_id(). The
// sync finds the fake service through the ordinary base-address setting, so no test-only path is
// involved.
class AnnouncementsTest : public testing::BookTest {
 protected:
  void SetUp() override {
    BookTest::SetUp();
    // service_ is a member, so it is already constructed when SetUp runs and its address can be
    // stored here.
    store_setting(conn(), kAnnouncementsBaseUrlKey, service_.base_url());
  }

  // Every request from now on is answered with this status and body.
  void serve(int status, const std::string& body, const std::string& type = "application/json") {
    // The capture is by copy because the handler runs on later requests, when the references
    // passed to serve() may no longer be valid.
    service_.set_handler([=](const httplib::Request&, httplib::Response& res) {
      res.status = status;
      res.set_content(body, type);
    });
  }

  // Building the path from the temporary home keeps these tests away from a real last-seen file.
  fs::path last_seen_file() const { return home_.app_dir() / kLastSeenAnnouncementFileName; }
  void write_last_seen(const std::string& text) { testing::write_text_file(last_seen_file(), text); }
  std::string read_last_seen() const { return testing::read_text_file(last_seen_file()); }

  // The notifications in insertion order: "remote_id level title message" (message "NULL" when none).
  std::vector<std::string> rows() {
    // In SQL, joining with NULL gives NULL, so both nullable columns go through COALESCE. A row
    // without a remote id starts with "-". An empty message stays distinct from a missing one: it
    // leaves a trailing blank, as in "10 success new ", where a missing one ends in "NULL".
    return conn().query_rows(
        "SELECT COALESCE(remote_id, '-') || ' ' || level || ' ' || title || ' ' || COALESCE(message, 'NULL') "
        "FROM notifications ORDER BY id",
        {}, [](const Row& row) { return row.text(0); });
  }

  // The since_id of the last request the service received.
  std::string last_since_id() {
    // The value is taken as raw text up to the next "&", so a sign survives and "-5" is compared
    // as "-5". The two bracketed fallbacks can't equal a number, so a missing request or key shows
    // up plainly in a failed comparison.
    const auto requests = service_.requests();
    if (requests.empty()) return "(no request)";
    std::smatch m;
    const std::regex since(R"(since_id=([^&]*))");
    return std::regex_search(requests.back().target, m, since) ? m[1].str() : "(no since_id)";
  }

  // Callers see three outcomes: the number of newly stored announcements, -1 when the status is
  // outside 200 to 299, or a thrown AppError.
  int64_t sync() { return sync_remote_announcements(app_); }

  // The default reply "{}" has no "data" member and counts as zero announcements, so a test that
  // sets no handler still gets a valid answer. Being a member of the derived class, the service is
  // destroyed before the inherited app_ that some handlers use.
  FakeService service_{
      [](const httplib::Request&, httplib::Response& res) { res.set_content("{}", "application/json"); }};
};

TEST_F(AnnouncementsTest, AsksWithTheQueryKeysInOrderAndTheTwoNoCacheHeaders) {
  serve(200, R"({"data": []})");
  // The clock is read on both sides of the call, so the stamp in the query can be checked without
  // a fake clock. All three values are whole milliseconds, and the bounds are inclusive because
  // the whole exchange may fit into one millisecond.
  const auto before =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  EXPECT_EQ(sync(), 0);
  const auto after =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();

  const auto requests = service_.requests();
  ASSERT_EQ(requests.size(), 1u);
  const testing::ReceivedRequest& r = requests[0];
  EXPECT_EQ(r.method, "GET");
  EXPECT_EQ(r.body, "");
  std::smatch m;
  // regex_match must cover the entire target, so an extra key, a missing one or another order
  // fails. It is an ASSERT because m[1] is converted to a number just below.
  ASSERT_TRUE(std::regex_match(r.target, m,
                               std::regex(R"(/wp-json/kpx/v1/announcements\?since_id=0&product_prefix=VRQS&_=(\d+))")))
      << r.target;
  const long long stamp = std::stoll(m[1].str());
  EXPECT_GE(stamp, before);
  EXPECT_LE(stamp, after);

  EXPECT_EQ(r.headers.find("Cache-Control")->second, "no-cache");
  EXPECT_EQ(r.headers.find("Pragma")->second, "no-cache");
  // Only the client's own defaults besides (and the fake server's notes of the connection).
  for (const auto& [name, value] : r.headers) {
    EXPECT_TRUE(name == "Host" || name == "Accept" || name == "Cache-Control" || name == "Pragma" ||
                name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT")
        << name << ": " << value;
  }

  // A base address with trailing slashes asks the same path; a negative last-seen id goes as it is.
  store_setting(conn(), kAnnouncementsBaseUrlKey, service_.base_url() + "// ");
  write_last_seen("-5");
  EXPECT_EQ(sync(), 0);
  // rfind with start position 0 can only match at the beginning, so a result of 0 means "starts
  // with". The changing stamp after "_=" is left out of the comparison.
  EXPECT_EQ(
      service_.requests().back().target.rfind("/wp-json/kpx/v1/announcements?since_id=-5&product_prefix=VRQS&_=", 0),
      0u)
      << service_.requests().back().target;
}

TEST(AnnouncementsRequest, TheCacheBusterIsWholeMillisecondsAndZeroBefore1970) {
  using namespace std::chrono;
  // A default-constructed time_point is the clock's epoch, which makes the expected values plain
  // offsets from zero.
  const system_clock::time_point epoch{};
  EXPECT_EQ(announcements_cache_buster(epoch), "0");
  EXPECT_EQ(announcements_cache_buster(epoch - milliseconds(1)), "0");
  EXPECT_EQ(announcements_cache_buster(epoch - hours(24 * 365)), "0");
  // The 999 extra microseconds are cut off, not rounded: 1234567.999 ms gives 1234567, not
  // 1234568.
  EXPECT_EQ(announcements_cache_buster(epoch + milliseconds(1234567) + microseconds(999)), "1234567");
  EXPECT_EQ(announcements_request_url("https://s.example", 42, epoch + seconds(2)),
            "https://s.example/wp-json/kpx/v1/announcements?since_id=42&product_prefix=VRQS&_=2000");
}

TEST_F(AnnouncementsTest, TheLastSeenIdComesFromTheFileElseFromTheSettingWhichCreatesTheFile) {
  serve(200, R"({"data": []})");
  const std::optional<std::string> none;
  // An absent file and an empty one are different cases, hence the optionals. An existing file
  // wins even when it holds no number: "4 2" beside a setting of "42" asks with 0, and so does an
  // empty file. The file is also left exactly as written, so "42\n" keeps its newline. Only when
  // the file is absent is the setting used, and the number read from it is written out, so " 42 "
  // becomes "42".
  struct Case {
    std::optional<std::string> file;
    std::optional<std::string> setting;
    const char* since_id;
    const char* file_after;
  } cases[] = {
      {none, none, "0", "0"},
      {none, std::string(" 42 "), "42", "42"},
      {none, std::string("abc"), "0", "0"},
      {none, std::string("-7"), "-7", "-7"},
      {std::string("42\n"), none, "42", "42\n"},
      {std::string("  42"), std::string("99"), "42", "  42"},
      {std::string("+8"), none, "8", "+8"},
      {std::string("-5"), none, "-5", "-5"},
      {std::string("4 2"), std::string("42"), "0", "4 2"},
      {std::string("abc"), none, "0", "abc"},
      {std::string(""), std::string("42"), "0", ""},
      {std::string("9223372036854775808"), none, "0", "9223372036854775808"},
  };
  for (const Case& c : cases) {
    const std::string what = c.file.value_or("(no file)") + " / " + c.setting.value_or("(no setting)");
    // Each case must start without file and setting, or the file created by the case before would
    // win over this one's setting. Removing a file that isn't there is no error.
    fs::remove(last_seen_file());
    conn().execute("DELETE FROM settings WHERE key = ?1", {kLastSeenAnnouncementIdKey});
    if (c.file) write_last_seen(*c.file);
    if (c.setting) store_setting(conn(), kLastSeenAnnouncementIdKey, *c.setting);
    // The reply is empty, so the only thing that can change the file in this run is its creation
    // from the setting.
    EXPECT_EQ(sync(), 0) << what;
    EXPECT_EQ(last_since_id(), c.since_id) << what;
    EXPECT_EQ(read_last_seen(), c.file_after) << what;
    // The setting is only ever read.
    EXPECT_EQ(get_setting(app_, kLastSeenAnnouncementIdKey), c.setting) << what;
  }
}

TEST_F(AnnouncementsTest, AFirstRunLeavesTheFileBehindEvenWhenTheServiceIsAbsent) {
  store_setting(conn(), kAnnouncementsBaseUrlKey, "http://127.0.0.1:" + std::to_string(testing::closed_local_port()));
  EXPECT_THROW(sync(), AppError);
  // The starting id is written before the connection is tried, so the failure comes too late to
  // prevent the file.
  EXPECT_EQ(read_last_seen(), "0");
  EXPECT_TRUE(rows().empty());
}

TEST_F(AnnouncementsTest, AnUnreadableLastSeenFileFailsBeforeAnythingIsAsked) {
  // A folder at that path makes reading fail without relying on file permissions, which would not
  // stop a privileged user.
  fs::create_directories(last_seen_file());  // a folder in its place
  EXPECT_THROW(sync(), AppError);
  fs::remove(last_seen_file());
  // The byte 0xff never occurs in UTF-8. Such a file counts as unreadable and stops the sync,
  // whereas readable text that is no number, such as "abc", merely means 0.
  write_last_seen("4\xff");
  EXPECT_THROW(sync(), AppError);
  EXPECT_TRUE(service_.requests().empty());
}

TEST_F(AnnouncementsTest, NewAnnouncementsBecomeNotificationsOnce) {
  // The service answers the same two whatever the since_id.
  serve(200, R"({"data": [{"id": 11, "level": "info", "title": "نسخه تازه", "message": "ببینید https://x.example/a"},
                          {"id": 12, "level": "warning", "title": "تعمیرات", "message": null}]})");
  EXPECT_EQ(sync(), 2);
  EXPECT_EQ(read_last_seen(), "12");
  EXPECT_EQ(rows(),
            (std::vector<std::string>{"11 info نسخه تازه ببینید https://x.example/a", "12 warning تعمیرات NULL"}));
  EXPECT_EQ(get_unread_notification_count(app_), 2);

  // The same two announcements arrive again, but neither 11 nor 12 is above the stored 12, so both
  // are passed over.
  EXPECT_EQ(sync(), 0);
  EXPECT_EQ(last_since_id(), "12");
  EXPECT_EQ(rows().size(), 2u);

  // Cleared notifications do not come back: their ids are not above the last-seen one.
  clear_all_notifications(app_);
  // With the table empty, no stored remote id could catch a repeat. The last-seen file alone keeps
  // the cleared announcements away.
  EXPECT_EQ(sync(), 0);
  EXPECT_TRUE(rows().empty());
  EXPECT_EQ(read_last_seen(), "12");
}

// Each id is compared with the last-seen id the run started with, not with a running maximum. From
// 4, id 3 is dropped, 7 is stored, and 5 is stored too although it follows 7. The file then gets
// the highest id, 7, not the last one, 5.
TEST_F(AnnouncementsTest, OnlyIdsAboveTheLastSeenOneAreStoredInTheReplysOrder) {
  write_last_seen("4");
  serve(200, R"({"data": [{"id": 3, "level": "info", "title": "three"},
                          {"id": 7, "level": "info", "title": "seven"},
                          {"id": 5, "level": "info", "title": "five"}]})");
  EXPECT_EQ(sync(), 2);
  EXPECT_EQ(rows(), (std::vector<std::string>{"7 info seven NULL", "5 info five NULL"}));
  EXPECT_EQ(read_last_seen(), "7");
}

TEST_F(AnnouncementsTest, TheTwoIdFormsNameOneAnnouncement) {
  serve(
      200,
      R"({"data": [{"id": "15", "level": "info", "title": "as text"}, {"id": 15, "level": "error", "title": "as number"}]})");
  // Both entries are above the starting id 0, so the filter lets both through. The second one
  // meets a stored row with remote id 15 and neither replaces it nor adds to the count.
  EXPECT_EQ(sync(), 1);
  EXPECT_EQ(rows(), std::vector<std::string>{"15 info as text NULL"});
  EXPECT_EQ(read_last_seen(), "15");
}

TEST_F(AnnouncementsTest, AnAnnouncementStoredBeforeIsNotCountedButMovesTheLastSeenIdOn) {
  // The row is inserted directly, so the last-seen file is still absent. The sync therefore starts
  // from 0, and id 9 passes the filter and runs into the existing row.
  EXPECT_EQ(insert_remote_notification(app_, "info", "kept", std::nullopt, 9), 1);
  // This is the array form: an outer array holding one list, in which each announcement is given
  // by position as id, level, title and message.
  serve(200, R"([[[9, "error", "again", "x"], [10, "success", "new", ""]]])");
  EXPECT_EQ(sync(), 1);
  EXPECT_EQ(rows(), (std::vector<std::string>{"9 info kept NULL", "10 success new "}));
  EXPECT_EQ(read_last_seen(), "10");
}

TEST_F(AnnouncementsTest, LevelsOutsideTheFourKnownOnesAreStoredAsInfo) {
  serve(200, R"({"data": [{"id": 1, "level": "Warning", "title": "a"}, {"id": 2, "level": "warn", "title": "b"},
                          {"id": 3, "level": "", "title": "c"}, {"id": 4, "level": " info", "title": "d"},
                          {"id": 5, "level": "error", "title": "e"}, {"id": 6, "level": "success", "title": "f"},
                          {"id": 7, "level": "warning", "title": "g"}, {"id": 8, "level": "info", "title": "h"}]})");
  // An unknown level never costs the announcement itself: all eight are stored. The comparison is
  // exact, so a capital letter or a leading blank is enough to turn a level into info.
  EXPECT_EQ(sync(), 8);
  EXPECT_EQ(rows(),
            (std::vector<std::string>{"1 info a NULL", "2 info b NULL", "3 info c NULL", "4 info d NULL",
                                      "5 error e NULL", "6 success f NULL", "7 warning g NULL", "8 info h NULL"}));
}

TEST_F(AnnouncementsTest, AStatusOutside200To299AnswersMinusOneAndChangesNothing) {
  write_last_seen("4");
  for (const int status : {304, 302, 404, 500, 503}) {
    // The body is a valid announcement with an id above 4, so the status is the only thing that
    // can keep it out.
    serve(status, R"({"data": [{"id": 9, "level": "info", "title": "not taken"}]})");
    EXPECT_EQ(sync(), -1) << status;
  }
  EXPECT_TRUE(rows().empty());
  EXPECT_EQ(read_last_seen(), "4");
  EXPECT_EQ(service_.requests().size(), 5u) << "a redirect was followed";
}

TEST_F(AnnouncementsTest, RepliesWithoutAnnouncementsAnswerZeroAndLeaveTheFile) {
  write_last_seen("4");
  // A missing "data" member means the same as an empty one, and JSON whitespace around the value
  // is accepted. None of these replies may rewrite the file, since there is no higher id to
  // record.
  for (const char* body : {R"({"data": []})", "{}", R"({"other": 1})", "[]", " \n{\"data\":[]}\r\n\t"}) {
    serve(200, body, "text/html");  // read as JSON whatever its type
    EXPECT_EQ(sync(), 0) << body;
  }
  EXPECT_EQ(read_last_seen(), "4");
  EXPECT_TRUE(rows().empty());
}

TEST_F(AnnouncementsTest, AnInvalidReplyFailsAndStoresNoneOfIt) {
  write_last_seen("4");
  // The first body puts a good announcement before a bad one. That nothing is stored shows the
  // whole reply is read before the first insert.
  for (const char* body :
       {R"({"data": [{"id": 8, "level": "info", "title": "fine"}, {"id": 8.5, "level": "info", "title": "bad"}]})",
        R"({"data": null})", R"([{"id": 8, "level": "info", "title": "bare"}])", "",
        R"({"data": [{"id": 8, "level": "info", "title": "t"}]} trailing)"}) {
    serve(200, body);
    EXPECT_EQ(testing::error_text_of([&] { sync(); }), kInvalidAnnouncementsReplyText) << body;
  }
  EXPECT_TRUE(rows().empty());
  EXPECT_EQ(read_last_seen(), "4");
}

TEST_F(AnnouncementsTest, AServiceThatDoesNotAnswerInTimeChangesNothing) {
  write_last_seen("4");
  store_setting(conn(), kAnnouncementsTimeoutKey, "200");
  // The service outlives this test's body and may take the request only after the client gave up,
  // so the handler holds the gate itself.
  auto gate = std::make_shared<Gate>();
  service_.set_handler([gate](const httplib::Request&, httplib::Response& res) {
    gate->wait();
    res.set_content(R"({"data": [{"id": 9, "level": "info", "title": "late"}]})", "application/json");
  });
  EXPECT_THROW(sync(), AppError);
  // The gate opens only once the client has given up. Without this the handler would stay blocked
  // in wait().
  gate->open();
  EXPECT_TRUE(rows().empty());
  EXPECT_EQ(read_last_seen(), "4");
}

TEST_F(AnnouncementsTest, AnAbsentOrRefusedServiceChangesNothing) {
  write_last_seen("4");
  // The three addresses are a port nobody listens on, a plain http address outside this machine,
  // and a scheme other than http.
  for (const std::string& base : {"http://127.0.0.1:" + std::to_string(testing::closed_local_port()),
                                  std::string("http://example.com"), std::string("ftp://127.0.0.1")}) {
    store_setting(conn(), kAnnouncementsBaseUrlKey, base);
    EXPECT_THROW(sync(), AppError) << base;
  }
  EXPECT_TRUE(rows().empty());
  EXPECT_EQ(read_last_seen(), "4");
  EXPECT_TRUE(service_.requests().empty());
}

TEST_F(AnnouncementsTest, AFailedInsertKeepsTheEarlierRowsAndTheNextRunTakesTheRest) {
  write_last_seen("4");
  // RAISE(ABORT) undoes only the failing statement, so the row for id 5 inserted before it
  // remains.
  conn().execute_batch(
      "CREATE TRIGGER refuse_boom BEFORE INSERT ON notifications WHEN NEW.title = 'boom' "
      "BEGIN SELECT RAISE(ABORT, 'refused by the test'); END");
  serve(200, R"({"data": [{"id": 5, "level": "info", "title": "five"}, {"id": 6, "level": "info", "title": "boom"},
                          {"id": 7, "level": "info", "title": "seven"}]})");
  EXPECT_EQ(testing::error_text_of([&] { sync(); }), "refused by the test");
  EXPECT_EQ(rows(), std::vector<std::string>{"5 info five NULL"});
  // The file moves on only after every insert has succeeded. Had it been raised to 5 or 7 early, a
  // failure could make later runs skip announcements that were never stored.
  EXPECT_EQ(read_last_seen(), "4");

  conn().execute_batch("DROP TRIGGER refuse_boom");
  // The run starts from 4 again, so 5, 6 and 7 all pass the filter. 5 is already stored and isn't
  // counted, which leaves 2.
  EXPECT_EQ(sync(), 2);
  EXPECT_EQ(rows(), (std::vector<std::string>{"5 info five NULL", "6 info boom NULL", "7 info seven NULL"}));
  EXPECT_EQ(read_last_seen(), "7");
}

TEST_F(AnnouncementsTest, TheBookIsFreeWhileTheServiceIsAsked) {
  bool book_free = false;
  service_.set_handler([&](const httplib::Request&, httplib::Response& res) {
    // Another command meanwhile: it gets the lock unless the sync holds it across the request.
    auto other = std::async(std::launch::async, [&] { return get_unread_notification_count(app_); });
    // The bounded wait turns a held lock into a false result that the test can report. The future
    // returned by std::async waits for its task when destroyed, so the handler doesn't return
    // before the other command has finished.
    book_free = other.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    res.set_content(R"({"data": [{"id": 1, "level": "info", "title": "t"}]})", "application/json");
  });
  EXPECT_EQ(sync(), 1);
  EXPECT_TRUE(book_free);
}

TEST_F(AnnouncementsTest, TheCommandAnswersTheCountOrMinusOneOrTheFailure) {
  serve(200, R"({"data": [{"id": 1, "level": "info", "title": "t"}]})");
  // Going through the dispatcher shows how the outcomes reach a caller: both the count and -1 are
  // successful replies carrying a value, and only a thrown error becomes a failed reply with its
  // text.
  Reply reply = run_command_blocking(app_, "sync_remote_announcements", Json::object());
  ASSERT_TRUE(reply.ok) << reply.error;
  EXPECT_EQ(reply.value, Json(1));
  serve(503, "");
  reply = run_command_blocking(app_, "sync_remote_announcements", Json::object());
  ASSERT_TRUE(reply.ok) << reply.error;
  EXPECT_EQ(reply.value, Json(-1));
  serve(200, "not json");
  reply = run_command_blocking(app_, "sync_remote_announcements", Json::object());
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(reply.error, kInvalidAnnouncementsReplyText);
}

TEST_F(AnnouncementsTest, OnlyThisPcsOwnPageMovesTheService) {
  for (const char* key : {kAnnouncementsBaseUrlKey, kAnnouncementsTimeoutKey}) {
    EXPECT_EQ(testing::error_text_of([&] { set_setting(app_, Channel::Lan, key, "http://127.0.0.1:1"); }),
              std::string(kSettingLocalOnlyText) + key);
  }
  // The refused writes left nothing behind: the address is still the one from SetUp, and the
  // time-out is still unset.
  EXPECT_EQ(get_setting(app_, kAnnouncementsBaseUrlKey), service_.base_url());
  EXPECT_EQ(get_setting(app_, kAnnouncementsTimeoutKey), std::nullopt);
  set_setting(app_, Channel::Desktop, kAnnouncementsTimeoutKey, "5000");
  EXPECT_EQ(get_setting(app_, kAnnouncementsTimeoutKey), "5000");
}

// The reply reader on its own.

std::vector<RemoteAnnouncement> parsed(const std::string& body) { return parse_announcements_response(body); }

TEST(AnnouncementsReply, ReadsTheObjectAndArrayFormsAlike) {
  // The reader hands over what the reply says. "Warn" isn't turned into info and the negative id
  // isn't dropped, because both of those steps belong to the sync. A missing message and a null
  // one both become nullopt.
  const std::vector<RemoteAnnouncement> two = {{8, "info", "a", std::nullopt}, {-3, "Warn", "b", std::string("m")}};
  for (
      const char* body : {
          R"({"data": [{"id": "+8", "level": "info", "title": "a"}, {"id": "-3", "level": "Warn", "title": "b", "message": "m"}]})",
          R"({"data": [{"title": "a", "id": 8, "message": null, "level": "info"}, [-3, "Warn", "b", "m"]]})",
          R"([[[8, "info", "a", null], {"id": -3, "level": "Warn", "title": "b", "message": "m"}]])",
          // unknown members anywhere, even twice, and known names inside them, are passed over
          R"({"x": 1, "x": 2, "meta": {"id": 1, "id": 2, "data": [], "data": []},
               "data": [{"id": 8, "level": "info", "title": "a", "extra": [{"id": 1, "id": 2}], "extra": 0},
                        {"id": -3, "level": "Warn", "title": "b", "message": "m", "seen": {"title": 1, "title": 2}}]})",
      }) {
    EXPECT_EQ(parsed(body), two) << body;
  }
  // Both ends of the 64-bit range are accepted, the lowest as a number and as text. The refusal
  // table below holds the values one step beyond.
  EXPECT_EQ(
      parsed(
          R"({"data": [{"id": 9223372036854775807, "level": "i", "title": "t"}, {"id": "-9223372036854775808", "level": "i", "title": "t"}, {"id": -9223372036854775808, "level": "i", "title": "t"}]})"),
      (std::vector<RemoteAnnouncement>{{INT64_MAX, "i", "t", std::nullopt},
                                       {INT64_MIN, "i", "t", std::nullopt},
                                       {INT64_MIN, "i", "t", std::nullopt}}));
  EXPECT_TRUE(parsed("[]").empty());
  // One empty list is a valid reply without announcements, while two lists, "[[], []]", are
  // refused.
  EXPECT_TRUE(parsed("[[]]").empty());
  EXPECT_TRUE(parsed("{}").empty());
}

// Strictness applies to what the reader uses. A known member given twice is refused, though
// unknown ones may repeat, and the positional form needs exactly four values. An id given as text
// is an optional sign followed by ASCII digits, without blanks. An id given as a number must be
// written as an integer, so 8.0 and 1e3 are refused although their values are whole.
TEST(AnnouncementsReply, RefusesEveryOtherShape) {
  const char* const bodies[] = {
      // not one JSON value
      "",
      "   ",
      "{\"data\": []} x",
      "{}{}",
      "{\"data\": [",
      "\"data\"",
      // not the reply form
      "null",
      "5",
      "true",
      R"({"data": null})",
      R"({"data": {}})",
      R"({"data": "x"})",
      R"([{"id": 1, "level": "i", "title": "t"}])",
      "[[], []]",
      "[{}]",
      "[null]",
      R"({"data": [], "data": []})",
      // not an announcement
      R"({"data": [5]})",
      R"({"data": [null]})",
      R"({"data": ["x"]})",
      R"({"data": [[1, "i", "t"]]})",
      R"({"data": [[1, "i", "t", null, 5]]})",
      R"({"data": [{"level": "i", "title": "t"}]})",
      R"({"data": [{"id": 1, "title": "t"}]})",
      R"({"data": [{"id": 1, "level": "i"}]})",
      R"({"data": [{"id": 1, "level": 5, "title": "t"}]})",
      R"({"data": [{"id": 1, "level": "i", "title": null}]})",
      R"({"data": [{"id": 1, "level": "i", "title": "t", "message": 5}]})",
      R"({"data": [{"id": 1, "level": "i", "title": "t", "message": ["m"]}]})",
      R"({"data": [{"id": 1, "id": 2, "level": "i", "title": "t"}]})",
      R"({"data": [{"id": 1, "level": "i", "title": "t", "title": "u"}]})",
      R"({"data": [{"id": 1, "level": "i", "title": "t", "message": null, "message": "m"}]})",
      R"([[{"id": 1, "level": "i", "level": "j", "title": "t"}]])",
      // not an id
      R"({"data": [{"id": " 8", "level": "i", "title": "t"}]})",
      R"({"data": [{"id": "8 ", "level": "i", "title": "t"}]})",
      R"({"data": [{"id": "8.0", "level": "i", "title": "t"}]})",
      R"({"data": [{"id": 8.5, "level": "i", "title": "t"}]})",
      R"({"data": [{"id": 8.0, "level": "i", "title": "t"}]})",
      R"({"data": [{"id": 1e3, "level": "i", "title": "t"}]})",
      R"({"data": [{"id": 9223372036854775808, "level": "i", "title": "t"}]})",
      R"({"data": [{"id": -9223372036854775809, "level": "i", "title": "t"}]})",
      R"({"data": [{"id": "9223372036854775808", "level": "i", "title": "t"}]})",
      R"({"data": [{"id": "", "level": "i", "title": "t"}]})",
      R"({"data": [{"id": "+", "level": "i", "title": "t"}]})",
      R"({"data": [{"id": "+-8", "level": "i", "title": "t"}]})",
      R"({"data": [{"id": "0x10", "level": "i", "title": "t"}]})",
      R"({"data": [{"id": "١٢", "level": "i", "title": "t"}]})",
      R"({"data": [{"id": null, "level": "i", "title": "t"}]})",
      R"({"data": [{"id": true, "level": "i", "title": "t"}]})",
      R"({"data": [{"id": [1], "level": "i", "title": "t"}]})",
      R"({"data": [{"id": {}, "level": "i", "title": "t"}]})",
      // text that is not UTF-8
      "{\"data\": [{\"id\": 1, \"level\": \"i\", \"title\": \"\xff\"}]}",
  };
  for (const char* body : bodies) {
    // Comparing the text, not just the exception type, makes sure that each body is refused by the
    // reply reader for being invalid.
    EXPECT_EQ(testing::error_text_of([&] { parsed(body); }), kInvalidAnnouncementsReplyText) << body;
  }
}

// Outside input, mutated at random for a bounded number of rounds: every body is read or refused
// with the invalid-reply text, never anything else.
TEST(AnnouncementsReply, MutatedRepliesAreReadOrRefusedNeverAnythingElse) {
  // Both seeds are valid and between them use the object form, the array form, positional entries
  // and ids as text, so a few edits stay close to the grammar and reach deep into the reader.
  const std::string seeds[] = {
      R"({"data": [{"id": "+8", "level": "info", "title": "a", "message": null}, [-3, "warning", "b", "m"]], "x": {"id": [1]}})",
      R"([[[9, "error", "again", "x"], {"id": 10, "level": "success", "title": "new"}]])",
  };
  // The characters are chosen to hit JSON's structure: brackets, quotes, number parts, the
  // backslash and the letters of null and true, plus 0xff, which is invalid in UTF-8.
  const std::string alphabet = "{}[]\",:0123456789+-.eE \\nulltrue\xff";
  // The seed is fixed and the standard defines this generator's sequence, so a failing round comes
  // back on the next run.
  std::mt19937 random(20240501);
  for (int round = 0; round < 20000; ++round) {
    std::string body = seeds[round % 2];
    for (int edits = 1 + static_cast<int>(random() % 4); edits > 0; --edits) {
      // The position may equal the length, which lets an insertion append at the end. Erasing and
      // replacing have no character there and skip that edit, so a round may make fewer changes
      // than planned.
      const size_t at = random() % (body.size() + 1);
      switch (random() % 3) {
        case 0:
          body.insert(at, 1, alphabet[random() % alphabet.size()]);
          break;
        case 1:
          if (at < body.size()) body.erase(at, 1);
          break;
        default:
          if (at < body.size()) body[at] = alphabet[random() % alphabet.size()];
          break;
      }
    }
    // Only AppError is caught. An exception of another type escapes the test body, and gtest
    // reports it as a failure.
    try {
      parsed(body);
    } catch (const AppError& e) {
      // An ASSERT ends the test at the first wrong text instead of repeating the report for up to
      // 20000 rounds.
      ASSERT_STREQ(e.what(), kInvalidAnnouncementsReplyText) << body;
    }
  }
}

}  // namespace
}  // namespace varqesh
