// CRM interactions and tasks over a real book, through the commands as the page sends them: what is
// trimmed and what is kept, the life of a next-contact reminder, the order of the task list, the
// marking of overdue tasks against a fixed day, the contact's deletion, the author of a row, and
// that no CRM command reaches a LAN client.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "areas/auth/current_user.h"
#include "dispatch/dispatcher.h"
#include "schema_test_util.h"
#include "server/lan_dispatch.h"
#include "support/temp_home.h"
#include "util/clock.h"

using namespace varqesh;
using varqesh::testing::BookTest;
using varqesh::testing::scalar;

namespace {

// Sends commands by name with JSON arguments through run_command_blocking, so a test sees the same
// replies as the page. The usual path is to add a row, keep the id that comes back, then read the
// row again from a listing, because no command here fetches a single row. The tests turn to conn()
// and plain SQL only for what the commands don't offer, such as counting rows or setting
// created_at. The signed-in user is set outside the fixture, so it is cleared around each test.
class CrmTest : public BookTest {
 protected:
  void SetUp() override {
    BookTest::SetUp();
    // created_by is taken from this user, so one left over from another test would break the
    // checks that expect null.
    set_local_user(std::nullopt);
  }
  void TearDown() override { set_local_user(std::nullopt); }

  // Gives back the whole reply, failed or not, for the tests that expect a refusal. The other
  // helpers go through run, which counts a refusal as a test failure.
  Reply call(const std::string& command, const Json& args = Json::object()) {
    return run_command_blocking(app_, command, args);
  }
  // Records a failure with EXPECT because ASSERT needs a function that returns void. The test
  // therefore goes on after a failed command, with whatever value the reply holds.
  Json run(const std::string& command, const Json& args = Json::object()) {
    const Reply r = call(command, args);
    EXPECT_TRUE(r.ok) << command << ": " << r.error;
    return r.value;
  }
  int64_t contact(const std::string& name) {
    return run("add_contact", {{"contact", {{"name", name}}}}).get<int64_t>();
  }
  int64_t add_interaction(const Json& interaction) {
    return run("add_crm_interaction", {{"interaction", interaction}}).get<int64_t>();
  }
  int64_t add_task(const Json& task) { return run("add_crm_task", {{"task", task}}).get<int64_t>(); }
  Json interactions(int64_t contact_id) { return run("get_crm_interactions", {{"contactId", contact_id}}); }
  // Searches the contact's listing and answers JSON null when the id is not in it, so the row must
  // belong to the contact that is passed.
  Json interaction(int64_t contact_id, int64_t id) {
    for (const Json& i : interactions(contact_id)) {
      if (i["id"] == id) return i;
    }
    return nullptr;
  }
  // Searches the list of all tasks, as tasks need not have a contact, and answers null when the id
  // is not there.
  Json task(int64_t id) {
    for (const Json& t : run("get_crm_tasks")) {
      if (t["id"] == id) return t;
    }
    return nullptr;
  }
  // The ids of a listing, in its order.
  static std::vector<int64_t> ids(const Json& list) {
    std::vector<int64_t> out;
    for (const Json& row : list) out.push_back(row["id"].get<int64_t>());
    return out;
  }
  // Covers every contact, so a test that counts reminders must account for all the rows it has
  // added.
  std::vector<int64_t> reminder_ids() { return ids(run("get_crm_interaction_reminders")); }
};

}  // namespace

TEST_F(CrmTest, AnInteractionIsStoredTrimmedWithItsNullsKept) {
  const int64_t c = contact("رضا");
  const struct {
    const char* what;
    Json input;
    Json expected;  // title, body, next_contact_date, reminder_enabled, interaction_type as listed
  } cases[] = {
      {"all given",
       {{"interaction_type", " call "},
        {"title", "  پیگیری  "},
        {"body", "\tمتن\n"},
        {"next_contact_date", " 2025-01-05 "},
        {"reminder_enabled", true}},
       {"پیگیری", "متن", "2025-01-05", true, "call"}},
      {"left out", {{"interaction_type", "note"}}, {nullptr, nullptr, nullptr, false, "note"}},
      {"nulls",
       {{"interaction_type", "sms"},
        {"title", nullptr},
        {"body", nullptr},
        {"next_contact_date", nullptr},
        {"reminder_enabled", nullptr}},
       {nullptr, nullptr, nullptr, false, "sms"}},
      {"blanks: texts kept empty, the date dropped, the flag kept",
       {{"interaction_type", "  "},
        {"title", " \u00a0 "},
        {"body", ""},
        {"next_contact_date", "   "},
        {"reminder_enabled", true}},
       {"", "", nullptr, true, ""}},
      {"any type is taken",
       {{"interaction_type", "visit"}, {"reminder_enabled", false}},
       {nullptr, nullptr, nullptr, false, "visit"}},
  };
  for (const auto& tc : cases) {
    Json input = tc.input;
    // The contact is the same for every case, so it is added here and the table holds only the
    // fields that vary.
    input["contact_id"] = c;
    const Json got = interaction(c, add_interaction(input));
    // Five plain values in braces make a JSON array, so one comparison covers all the fields, and
    // null, "" and false stay distinct in it.
    const Json listed = {got["title"], got["body"], got["next_contact_date"], got["reminder_enabled"],
                         got["interaction_type"]};
    EXPECT_EQ(listed, tc.expected) << tc.what;
    EXPECT_EQ(got["contact_name"], "رضا") << tc.what;
    EXPECT_EQ(got["created_by"], nullptr) << tc.what;
  }
  // The flag stands in the row even where the blank date keeps it off the reminders.
  EXPECT_EQ(scalar(conn(), "SELECT COUNT(*) FROM crm_interactions WHERE reminder_enabled = 1"), "2");
  // Two of the five cases set the flag, "all given" and "blanks", but only the first keeps a date:
  // two flagged rows, one reminder.
  EXPECT_EQ(reminder_ids().size(), 1u);
}

TEST_F(CrmTest, AReminderLivesFromItsSavingUntilItIsDismissedEditedOffOrDeleted) {
  const int64_t c = contact("a");
  // Also the base of every update below, since an update carries the whole interaction and not
  // just the changed fields.
  const Json with_reminder = {
      {"contact_id", c}, {"interaction_type", "call"}, {"next_contact_date", "2025-02-01"}, {"reminder_enabled", true}};
  const int64_t id = add_interaction(with_reminder);
  EXPECT_EQ(reminder_ids(), std::vector<int64_t>{id});

  // Dismissal turns the flag off and keeps the date.
  EXPECT_EQ(run("dismiss_crm_interaction_reminder", {{"id", id}}), nullptr);
  EXPECT_TRUE(reminder_ids().empty());
  EXPECT_EQ(interaction(c, id)["next_contact_date"], "2025-02-01");
  EXPECT_EQ(interaction(c, id)["reminder_enabled"], false);

  // An update that sets the flag again brings it back; one without the flag or the date ends it.
  const struct {
    const char* what;
    Json changes;
    bool active;
  } steps[] = {
      {"flag set again", {}, true}, {"flag left out", {{"reminder_enabled", nullptr}}, false},
      {"flag on again", {}, true},  {"date blanked", {{"next_contact_date", " "}}, false},
      {"date back", {}, true},      {"date removed", {{"next_contact_date", nullptr}}, false},
  };
  // The steps run in order on one row, and each "on" step follows an "off" one, so both directions
  // are seen.
  for (const auto& step : steps) {
    // Starts from the full input and not from the stored row, so a step with no changes sends both
    // date and flag again and brings the reminder back.
    Json input = with_reminder;
    for (const auto& [key, value] : step.changes.items()) input[key] = value;
    EXPECT_EQ(run("update_crm_interaction", {{"id", id}, {"interaction", input}}), nullptr) << step.what;
    EXPECT_EQ(reminder_ids().size(), step.active ? 1u : 0u) << step.what;
  }

  // The last step left the reminder off. It is switched on again here, or the empty list after the
  // deletion would prove nothing.
  run("update_crm_interaction", {{"id", id}, {"interaction", with_reminder}});
  EXPECT_EQ(run("delete_crm_interaction", {{"id", id}}), nullptr);
  EXPECT_TRUE(reminder_ids().empty());
  EXPECT_EQ(interactions(c), Json::array());
}

// The rows are added out of date order: by insertion the list would be 0, 1, 2, 4, but by date it
// is 1 (2024-12-30), 2 (2025-01-01), 0 (2025-01-05), 4 (2999-12-31). Row 3 has the earliest date
// of all, so it would come first if the flag were ignored.
TEST_F(CrmTest, RemindersOfAllContactsComeEarliestDateFirst) {
  const int64_t a = contact("a");
  const int64_t b = contact("b");
  const struct {
    int64_t contact;
    const char* date;
    bool on;
  } rows[] = {{a, "2025-01-05", true},
              {b, "2024-12-30", true},
              {a, "2025-01-01", true},
              {b, "2020-01-01", false},
              {a, "2999-12-31", true}};
  std::vector<int64_t> added;
  for (const auto& r : rows) {
    added.push_back(add_interaction({{"contact_id", r.contact},
                                     {"interaction_type", "note"},
                                     {"next_contact_date", r.date},
                                     {"reminder_enabled", r.on}}));
  }
  // Past and future dates alike; the one without the flag is left out.
  EXPECT_EQ(reminder_ids(), (std::vector<int64_t>{added[1], added[2], added[0], added[4]}));
  const Json first = run("get_crm_interaction_reminders")[0];
  EXPECT_EQ(first["contact_name"], "b");
}

TEST_F(CrmTest, InteractionsAreListedPerContactNewestFirst) {
  const int64_t a = contact("a");
  const int64_t b = contact("b");
  const int64_t older = add_interaction({{"contact_id", a}, {"interaction_type", "note"}});
  const int64_t newer = add_interaction({{"contact_id", a}, {"interaction_type", "call"}});
  // A row of the other contact, which must not show up in the listing of a.
  add_interaction({{"contact_id", b}, {"interaction_type", "note"}});
  // Both rows are made moments apart, so their times are set by hand. The newer one has the
  // earlier hour, 09:00 against 10:00, so the day has to decide.
  conn().execute("UPDATE crm_interactions SET created_at = '2024-01-01 10:00:00' WHERE id = ?1", {older});
  conn().execute("UPDATE crm_interactions SET created_at = '2024-01-02 09:00:00' WHERE id = ?1", {newer});
  EXPECT_EQ(ids(interactions(a)), (std::vector<int64_t>{newer, older}));
  EXPECT_EQ(interactions(a)[0]["created_at"], "2024-01-02 09:00:00");
  // A contact that does not exist gives an empty list, not an error.
  EXPECT_EQ(interactions(999), Json::array());
}

TEST_F(CrmTest, IdsThatNameNothingChangeNothing) {
  const int64_t c = contact("a");
  const int64_t i = add_interaction({{"contact_id", c},
                                     {"interaction_type", "note"},
                                     {"title", "t"},
                                     {"next_contact_date", "2025-01-01"},
                                     {"reminder_enabled", true}});
  const int64_t t = add_task({{"title", "t"}});
  // A fingerprint of both tables, here "t1" followed by "tpending". The titles have to be set: in
  // SQL, joining a null title gives null, and group_concat skips nulls, so such a row would drop
  // out of the comparison.
  const std::string before = scalar(conn(), "SELECT group_concat(title || reminder_enabled) FROM crm_interactions") +
                             scalar(conn(), "SELECT group_concat(title || status) FROM crm_tasks");
  // Larger than either id, so it names no row in either table.
  const int64_t missing = i + t + 100;
  // Valid input for a contact that exists, so the id is the only thing wrong with the update.
  const Json other_interaction = {{"contact_id", c}, {"interaction_type", "x"}};
  for (const auto& [command, args] : std::vector<std::pair<std::string, Json>>{
           {"update_crm_interaction", {{"id", missing}, {"interaction", other_interaction}}},
           {"delete_crm_interaction", {{"id", missing}}},
           {"dismiss_crm_interaction_reminder", {{"id", missing}}},
           {"update_crm_task", {{"id", missing}, {"task", {{"title", "x"}}}}},
           {"delete_crm_task", {{"id", missing}}}}) {
    // An id that names nothing is answered with success and null, just as a real change is.
    EXPECT_EQ(run(command, args), nullptr) << command;
  }
  EXPECT_EQ(scalar(conn(), "SELECT group_concat(title || reminder_enabled) FROM crm_interactions") +
                scalar(conn(), "SELECT group_concat(title || status) FROM crm_tasks"),
            before);
}

// The refusals come from two stages: a missing field or wrong type is found while the arguments
// are read, while contact 404 is well formed and is stopped by the database's foreign key.
TEST_F(CrmTest, RefusedArgumentsAndMissingContactsStoreNothing) {
  const struct {
    const char* command;
    Json args;
    std::string error_part;
  } cases[] = {
      {"add_crm_interaction", {{"interaction", {{"interaction_type", "note"}}}}, "missing field `contact_id`"},
      {"add_crm_interaction", {{"interaction", {{"contact_id", 1}}}}, "missing field `interaction_type`"},
      {"add_crm_interaction", {{"interaction", "note"}}, "struct CrmInteractionInput"},
      {"add_crm_interaction",
       {{"interaction", {{"contact_id", "1"}, {"interaction_type", "note"}}}},
       "invalid type: string \"1\", expected i64"},
      {"add_crm_interaction", Json::object(), "interaction"},
      {"add_crm_interaction",
       {{"interaction", {{"contact_id", 404}, {"interaction_type", "note"}}}},
       "FOREIGN KEY constraint failed"},
      {"add_crm_task", {{"task", {{"description", "d"}}}}, "missing field `title`"},
      {"add_crm_task", {{"task", 5}}, "struct CrmTaskInput"},
      {"add_crm_task", {{"task", {{"title", "t"}, {"contact_id", 404}}}}, "FOREIGN KEY constraint failed"},
      {"get_crm_interactions", Json::object(), "contactId"},
      {"update_crm_task", {{"task", {{"title", "t"}}}}, "id"},
  };
  for (const auto& tc : cases) {
    const Reply r = call(tc.command, tc.args);
    EXPECT_FALSE(r.ok) << tc.command << " " << tc.args.dump();
    // Looks for a part of the message only, so the wording around it may change.
    EXPECT_NE(r.error.find(tc.error_part), std::string::npos) << r.error;
  }
  // Checked once after all the cases, so a row stored by any one of them makes the sum nonzero.
  EXPECT_EQ(scalar(conn(), "SELECT (SELECT COUNT(*) FROM crm_interactions) + (SELECT COUNT(*) FROM crm_tasks)"), "0");
}

TEST_F(CrmTest, TheAuthorIsTheUserSignedInWhenTheRowWasMadeAndStays) {
  const int64_t c = contact("a");
  set_local_user(7);
  const int64_t i = add_interaction({{"contact_id", c}, {"interaction_type", "note"}});
  const int64_t t = add_task({{"title", "t"}});
  // Signed out before the updates: if an update wrote the current user, created_by would turn from
  // 7 to null.
  set_local_user(std::nullopt);
  run("update_crm_interaction", {{"id", i}, {"interaction", {{"contact_id", c}, {"interaction_type", "call"}}}});
  run("update_crm_task", {{"id", t}, {"task", {{"title", "u"}}}});
  EXPECT_EQ(interaction(c, i)["created_by"], 7);
  EXPECT_EQ(task(t)["created_by"], 7);
  EXPECT_EQ(task(add_task({{"title", "v"}}))["created_by"], nullptr);
}

// The two tables react differently: an interaction goes with its contact, while a task stays and
// loses its contact_id, and with it the contact_name. The interaction of the second contact shows
// that the deletion reaches no further.
TEST_F(CrmTest, DeletingAContactTakesItsInteractionsAndFreesItsTasks) {
  const int64_t c = contact("a");
  const int64_t kept = contact("b");
  add_interaction({{"contact_id", c},
                   {"interaction_type", "note"},
                   {"next_contact_date", "2025-01-01"},
                   {"reminder_enabled", true}});
  const int64_t other = add_interaction({{"contact_id", kept}, {"interaction_type", "note"}});
  const int64_t t = add_task({{"title", "t"}, {"contact_id", c}});
  EXPECT_EQ(task(t)["contact_name"], "a");
  // Stops the test on failure, since everything below depends on the contact being gone.
  ASSERT_EQ(run("delete_contact", {{"id", c}}), nullptr);
  EXPECT_EQ(interactions(c), Json::array());
  EXPECT_TRUE(reminder_ids().empty());
  EXPECT_EQ(ids(interactions(kept)), std::vector<int64_t>{other});
  EXPECT_EQ(task(t)["contact_id"], nullptr);
  EXPECT_EQ(task(t)["contact_name"], nullptr);
}

// Title and description are trimmed, but due_date and status are stored exactly as sent, so " Done
// " keeps its blanks. Only a null or absent status becomes "pending"; an empty one stays "".
TEST_F(CrmTest, ATaskKeepsItsDateAndStatusAsGivenAndTrimsItsTexts) {
  const struct {
    const char* what;
    Json input;
    Json expected;  // title, description, due_date, status as listed
  } cases[] = {
      {"title only", {{"title", " تماس "}}, {"تماس", nullptr, nullptr, "pending"}},
      {"nulls",
       {{"title", "t"}, {"description", nullptr}, {"due_date", nullptr}, {"status", nullptr}},
       {"t", nullptr, nullptr, "pending"}},
      {"blanks", {{"title", "   "}, {"description", "  "}, {"due_date", ""}, {"status", ""}}, {"", "", "", ""}},
      {"date and status untouched",
       {{"title", "t"}, {"description", " d "}, {"due_date", " 2025-01-01 "}, {"status", " Done "}},
       {"t", "d", " 2025-01-01 ", " Done "}},
  };
  for (const auto& tc : cases) {
    const Json got = task(add_task(tc.input));
    // The extra parentheses are needed because the macro would otherwise split its arguments at
    // the commas inside the braces.
    EXPECT_EQ((Json{got["title"], got["description"], got["due_date"], got["status"]}), tc.expected) << tc.what;
  }
}

// Only the title is sent, yet the contact and due date become null and "done" returns to
// "pending". A caller must send the whole task to keep its other fields.
TEST_F(CrmTest, AnUpdateWritesEveryFieldSoALeftOutStatusIsPendingAgain) {
  const int64_t c = contact("a");
  const int64_t t = add_task({{"title", "t"}, {"contact_id", c}, {"due_date", "2025-01-01"}, {"status", "done"}});
  run("update_crm_task", {{"id", t}, {"task", {{"title", "u"}}}});
  const Json got = task(t);
  EXPECT_EQ((Json{got["title"], got["contact_id"], got["due_date"], got["status"]}),
            (Json{"u", nullptr, nullptr, "pending"}));
}

// The ranks are pending, overdue, done, then any other status, and within a rank no date comes
// before "" and "" before real dates. Pending gives 4, 8, 5, 1; overdue 3; done 9, 0. The rest
// share one rank whatever their text, so "someday" without a date, "" of 1999 and "Pending" of
// 2000 follow as 2, 7, 6.
TEST_F(CrmTest, TasksAreListedByStatusRankThenDueDate) {
  const struct {
    const char* status;  // nullptr: left out
    std::optional<std::string> due;
  } rows[] = {
      {"done", "2025-01-01"},     // 0
      {"pending", "2025-03-01"},  // 1
      {"someday", std::nullopt},  // 2
      {"overdue", "2025-02-01"},  // 3
      {nullptr, std::nullopt},    // 4: pending, undated
      {"pending", "2025-01-15"},  // 5
      {"Pending", "2000-01-01"},  // 6: not "pending"
      {"", "1999-01-01"},         // 7
      {"pending", ""},            // 8: the empty date sorts after no date
      {"done", std::nullopt},     // 9
  };
  std::vector<int64_t> id;
  for (const auto& r : rows) {
    Json input = {{"title", "t"}};
    if (r.status) input["status"] = r.status;
    if (r.due) input["due_date"] = *r.due;
    id.push_back(add_task(input));
  }
  EXPECT_EQ(ids(run("get_crm_tasks")),
            (std::vector<int64_t>{id[4], id[8], id[5], id[1], id[3], id[9], id[0], id[2], id[7], id[6]}));
}

// Only an exact "pending" with a due date strictly before today turns overdue: on 2025-03-10,
// 03-09 does and 03-10 does not. An empty date sorts before any day and so counts as past, while
// no date never does. The last cases cross a year's end and a leap day.
TEST_F(CrmTest, OverdueMarkingComparesTheDueDateWithToday) {
  const struct {
    const char* today;
    const char* status;
    std::optional<std::string> due;
    const char* after;
  } cases[] = {
      {"2025-03-10", "pending", "2025-03-09", "overdue"}, {"2025-03-10", "pending", "2025-03-10", "pending"},
      {"2025-03-10", "pending", "2025-03-11", "pending"}, {"2025-03-10", "pending", std::nullopt, "pending"},
      {"2025-03-10", "pending", "", "overdue"},           {"2025-03-10", "done", "2025-01-01", "done"},
      {"2025-03-10", "Pending", "2025-01-01", "Pending"}, {"2025-03-10", "", "2025-01-01", ""},
      {"2025-03-10", "overdue", "2025-12-01", "overdue"}, {"2025-01-01", "pending", "2024-12-31", "overdue"},
      {"2025-01-01", "pending", "2025-01-01", "pending"}, {"2024-03-01", "pending", "2024-02-29", "overdue"},
  };
  for (const auto& tc : cases) {
    // Leaves the case's own task as the only one, which the size check on the list relies on.
    conn().execute("DELETE FROM crm_tasks");
    Json input = {{"title", "t"}, {"status", tc.status}};
    if (tc.due) input["due_date"] = *tc.due;
    const int64_t id = add_task(input);
    FixedToday today(tc.today);
    // Runs before the stored status is read, since this command is the one expected to do the
    // marking.
    const Json open = run("get_overdue_crm_tasks");
    const std::string stored = task(id)["status"].get<std::string>();
    EXPECT_EQ(stored, tc.after) << tc.today << " " << tc.status << " " << tc.due.value_or("(none)");
    // The listed status must equal the stored one, so the reply has to show the marking already
    // done and not the status from before it.
    const bool listed = open.size() == 1 && open[0]["id"] == id && open[0]["status"] == stored;
    EXPECT_EQ(listed, stored == "pending" || stored == "overdue") << tc.today << " " << tc.status;
  }
}

// The done task is the earliest due of all but stays out, because the list holds only pending and
// overdue tasks.
TEST_F(CrmTest, TheOverdueListHoldsTheOpenTasksUndatedFirst) {
  const int64_t late = add_task({{"title", "a"}, {"due_date", "2025-03-09"}});
  const int64_t due_today = add_task({{"title", "b"}, {"due_date", "2025-03-10"}});
  const int64_t undated = add_task({{"title", "c"}});
  add_task({{"title", "d"}, {"due_date", "2025-01-01"}, {"status", "done"}});
  {
    FixedToday today("2025-03-10");
    const Json open = run("get_overdue_crm_tasks");
    EXPECT_EQ(ids(open), (std::vector<int64_t>{undated, late, due_today}));
    // The late task is already "overdue" in the very reply that marks it, while the one due today
    // is still pending.
    EXPECT_EQ((Json{open[0]["status"], open[1]["status"], open[2]["status"]}), (Json{"pending", "overdue", "pending"}));
  }
  // Nothing turns an overdue task back by itself, even on a day before its due date.
  FixedToday earlier("2025-01-01");
  run("get_overdue_crm_tasks");
  EXPECT_EQ(task(late)["status"], "overdue");
  EXPECT_EQ(task(due_today)["status"], "pending");
}

// Uses a bare AppHandle with no book installed, so the refusal must come from the command's name
// alone. The names are listed by hand, so a new CRM command is covered only once it is added here.
TEST(CrmLan, NoCrmCommandIsServedToLanClients) {
  varqesh::testing::TempHome home;
  AppHandle app;
  for (const char* name :
       {"get_crm_interactions", "add_crm_interaction", "update_crm_interaction", "delete_crm_interaction",
        "get_crm_interaction_reminders", "dismiss_crm_interaction_reminder", "get_crm_tasks", "add_crm_task",
        "update_crm_task", "delete_crm_task", "get_overdue_crm_tasks"}) {
    const Reply r = lan_dispatch(app, name, Json::object());
    EXPECT_FALSE(r.ok) << name;
    // A failed reply alone would prove little, as many of these commands would also fail on empty
    // arguments. The exact text shows that the name itself was turned down.
    EXPECT_EQ(r.error, unknown_command_text(name)) << name;
  }
}
