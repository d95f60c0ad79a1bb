// Calendar reminders over a real book, through the commands as the page sends them: the defaults of
// a sparse record, an update that resets what it leaves out, toggling, the date-range listing and
// its order, and ids that name no reminder.
#include <gtest/gtest.h>

#include <string>

#include "dispatch/dispatcher.h"
#include "schema_test_util.h"
#include "support/strict_inputs.h"
#include "support/temp_home.h"

using namespace varqesh;
using varqesh::testing::BookTest;
using varqesh::testing::scalar;

namespace {

// Written in the same form as CURRENT_TIMESTAMP, so comparing it with a real stamp as text also
// compares the times.
constexpr const char* kOldTime = "2000-01-01 00:00:00";

// Each helper goes through the commands except age() and now(), which use the connection directly:
// the first writes times that the tests need in place beforehand, the second reads the database's
// clock.
class RemindersTest : public BookTest {
 protected:
  // Returns the reply whether or not the command succeeded, so tests of refusals use this one and
  // the others use run().
  Reply call(const std::string& command, const Json& args) { return run_command_blocking(app_, command, args); }
  Json run(const std::string& command, const Json& args) {
    const Reply r = call(command, args);
    // A failed expectation does not stop the test; the message carries the command and its error,
    // and the value is still handed back.
    EXPECT_TRUE(r.ok) << command << ": " << r.error;
    return r.value;
  }
  int64_t add(const Json& reminder) { return run("add_calendar_reminder", {{"reminder", reminder}}).get<int64_t>(); }
  Json list(const std::string& start, const std::string& end) {
    return run("get_calendar_reminders", {{"startDate", start}, {"endDate", end}});
  }
  std::string ids(const std::string& start, const std::string& end) {
    std::string out;
    // The separator is chosen before the id is appended, so the first id gets none: reminders 3
    // and 6 give "3 6". The order is the one the command returned.
    for (const Json& r : list(start, end)) out += (out.empty() ? "" : " ") + std::to_string(r["id"].get<int64_t>());
    return out;
  }
  // Puts both times of a reminder far in the past, so that a later stamp is seen without waiting.
  void age(int64_t id) {
    // ?1 is used for both columns, so one bound time fills created_at and updated_at, and the id
    // is ?2.
    conn().execute("UPDATE calendar_reminders SET created_at = ?1, updated_at = ?1 WHERE id = ?2", {kOldTime, id});
  }
  std::string now() { return scalar(conn(), "SELECT CURRENT_TIMESTAMP"); }
  Json only(int64_t id) {
    // The bounds are compared as text: "" sorts before any date and "~" after digits and ASCII
    // letters, so even an event_date such as "not a date" falls inside.
    for (const Json& r : list("", "~")) {
      if (r["id"] == id) return r;
    }
    return nullptr;
  }
};

}  // namespace

TEST_F(RemindersTest, ASparseRecordTakesTheDefaults) {
  const int64_t id = add({{"event_date", "2024-03-10"}, {"title", "تمدید بیمه"}});
  const Json listed = only(id);
  // The whole object is compared, so an extra or missing key in the listing fails the test as well
  // as a wrong value.
  const Json expected_without_times = {{"id", id},
                                       {"event_date", "2024-03-10"},
                                       {"title", "تمدید بیمه"},
                                       {"description", nullptr},
                                       {"event_type", "reminder"},
                                       {"color", "#1677ff"},
                                       {"is_completed", false}};
  // The two times differ from run to run, so they are taken out of the comparison and only checked
  // to be strings.
  Json without_times = listed;
  without_times.erase("created_at");
  without_times.erase("updated_at");
  EXPECT_EQ(without_times, expected_without_times);
  EXPECT_TRUE(listed["created_at"].is_string() && listed["updated_at"].is_string());
  // quote() turns a NULL into the text NULL; without it the concatenation itself would be NULL.
  // There is no WHERE because the table holds just one row here.
  EXPECT_EQ(scalar(conn(), "SELECT quote(description) || is_completed FROM calendar_reminders"), "NULL0");

  // Null is none; an empty text is kept; nothing is trimmed or checked.
  const int64_t other = add({{"event_date", "not a date"},
                             {"title", ""},
                             {"description", " d "},
                             {"event_type", ""},
                             {"color", nullptr},
                             {"is_completed", nullptr}});
  // The null color becomes #1677ff and the null is_completed becomes 0, while the empty title and
  // event_type leave nothing between their bars.
  EXPECT_EQ(scalar(conn(),
                   "SELECT event_date || '|' || title || '|' || description || '|' || event_type || '|' || "
                   "color || '|' || is_completed FROM calendar_reminders WHERE id = " +
                       std::to_string(other)),
            "not a date|| d ||#1677ff|0");
}

TEST_F(RemindersTest, AFaultyRecordIsRefusedAndStoresNothing) {
  // The update and toggle cases name id 1, the reminder added below, so they have a real row to
  // damage if a refusal came too late.
  const struct {
    const char* command;
    Json args;
    const char* error;
  } cases[] = {
      {"add_calendar_reminder",
       {{"reminder", {{"event_date", "2024-03-10"}}}},
       "invalid args `reminder` for command `add_calendar_reminder`: missing field `title`"},
      {"add_calendar_reminder",
       {{"reminder", {{"event_date", "d"}, {"title", "t"}, {"is_completed", 1}}}},
       "invalid args `reminder` for command `add_calendar_reminder`: invalid type: integer `1`, expected a boolean"},
      {"update_calendar_reminder",
       {{"id", 1}, {"reminder", Json::object()}},
       "invalid args `reminder` for command `update_calendar_reminder`: missing field `event_date`"},
      {"toggle_calendar_reminder",
       {{"id", 1}},
       "invalid args `isCompleted` for command `toggle_calendar_reminder`: command toggle_calendar_reminder missing "
       "required key isCompleted"},
      {"get_calendar_reminders",
       {{"endDate", "2024-03-31"}},
       "invalid args `startDate` for command `get_calendar_reminders`: command get_calendar_reminders missing "
       "required key startDate"},
  };
  // The color is not the default, so an update that fell back to defaults would show in the
  // comparison.
  add({{"event_date", "2024-03-10"}, {"title", "t"}, {"color", "#000000"}});
  // Folds the table into one string, here "1t#000000", so an added, removed or altered row changes
  // it.
  const std::string before = scalar(conn(), "SELECT group_concat(id || title || color) FROM calendar_reminders");
  for (const auto& c : cases) {
    const Reply r = call(c.command, c.args);
    EXPECT_FALSE(r.ok) << c.command;
    EXPECT_EQ(r.error, c.error);
  }
  EXPECT_EQ(scalar(conn(), "SELECT group_concat(id || title || color) FROM calendar_reminders"), before);
}

TEST_F(RemindersTest, AnUpdateRewritesEveryFieldAndStampsOnlyUpdatedAt) {
  // Every optional field starts away from its default, including is_completed, so each reset by
  // the sparse update below is visible.
  const int64_t id = add({{"event_date", "2024-03-10"},
                          {"title", "t"},
                          {"description", "d"},
                          {"event_type", "meeting"},
                          {"color", "#ff0000"},
                          {"is_completed", true}});
  age(id);
  const std::string before = now();
  // A listed reminder sent back with other keys, as the program reads it (the tests' own reading
  // refuses the keys it does not know): the row's id comes from the command's own id.
  {
    // The switch lives only to the end of this block, around the one command that sends unknown
    // keys.
    const varqesh::testing::UnknownKeysSwitch shipped_reading(false);
    run("update_calendar_reminder",
        {{"id", id}, {"reminder", {{"id", 999}, {"event_date", "2024-03-11"}, {"title", "t2"}, {"created_at", "x"}}}});
  }
  const Json r = only(id);
  EXPECT_EQ(r["event_date"], "2024-03-11");
  EXPECT_EQ(r["title"], "t2");
  EXPECT_TRUE(r["description"].is_null());
  EXPECT_EQ(r["event_type"], "reminder");
  EXPECT_EQ(r["color"], "#1677ff");
  EXPECT_EQ(r["is_completed"], false);
  EXPECT_EQ(r["created_at"], kOldTime);
  // Equality is allowed on both sides because the stamps count whole seconds, and the update can
  // fall in the same second as either reading of the clock.
  EXPECT_GE(r["updated_at"].get<std::string>(), before);
  EXPECT_LE(r["updated_at"].get<std::string>(), now());
}

TEST_F(RemindersTest, ToggleSetsTheFlagAndStampsUpdatedAt) {
  const int64_t id = add({{"event_date", "2024-03-10"}, {"title", "t"}});
  run("toggle_calendar_reminder", {{"id", id}, {"isCompleted", true}});
  EXPECT_EQ(only(id)["is_completed"], true);
  // Ages the row after the first toggle, wiping the stamp that toggle left, so a recent updated_at
  // can come only from the second one.
  age(id);
  const std::string before = now();
  run("toggle_calendar_reminder", {{"id", id}, {"isCompleted", false}});
  const Json r = only(id);
  EXPECT_EQ(r["is_completed"], false);
  EXPECT_EQ(r["created_at"], kOldTime);
  EXPECT_GE(r["updated_at"].get<std::string>(), before);
}

TEST_F(RemindersTest, AnIdThatNamesNoReminderSucceedsAndChangesNothing) {
  add({{"event_date", "2024-03-10"}, {"title", "t"}});
  // The snapshot holds the complete records, times included, and run() separately expects each of
  // the three commands to report success.
  const Json before = list("", "~");
  run("update_calendar_reminder", {{"id", 999}, {"reminder", {{"event_date", "2024-03-10"}, {"title", "x"}}}});
  run("toggle_calendar_reminder", {{"id", 999}, {"isCompleted", true}});
  run("delete_calendar_reminder", {{"id", 999}});
  EXPECT_EQ(list("", "~"), before);
}

TEST_F(RemindersTest, TheRangeIncludesBothEndsAndListsByDayThenNewestFirst) {
  // Ids are handed out from 1 in the order of these calls, which the numbers beside them and the
  // expected strings rely on. Adding or moving a call shifts them.
  const auto on = [&](const char* date) { return add({{"event_date", date}, {"title", date}}); };
  on("2024-02-29");        // 1: the day before
  on("2024-03-31");        // 2: the last day
  on("2024-03-01");        // 3: the first day
  on("2024-03-15");        // 4
  on("2024-03-15");        // 5
  on("2024-03-15");        // 6
  on("2024-04-01");        // 7: the day after
  on("2024-03-31 08:00");  // 8: a time after the last day
  // Day order puts 3 first and 2 last; the three reminders of 15 March come between them with the
  // highest id first. Reminder 8 is left out because "2024-03-31 08:00" sorts as text after the
  // end "2024-03-31".
  EXPECT_EQ(ids("2024-03-01", "2024-03-31"), "3 6 5 4 2");
  // A start after the end is not an error and is not swapped: the command succeeds with an empty
  // list.
  EXPECT_EQ(ids("2024-03-31", "2024-03-01"), "");
  run("delete_calendar_reminder", {{"id", 5}});
  // With the same day at both ends the range still holds that day, and the deleted 5 disappears
  // without disturbing the order of its neighbours.
  EXPECT_EQ(ids("2024-03-15", "2024-03-15"), "6 4");
}
