// The table owners held by SQLite: under the test programs' switch every connection to the book
// refuses a write that the running command's area may not make (db/owner_check.h), however the
// statement's text was built and wherever it was written, on the desktop, on a worker and over the
// LAN; the opening sequence, the engine's own and temporary tables and triggers follow their rules.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "app/app.h"
#include "areas/contacts/contact_inputs.h"
#include "db/open.h"
#include "db/owner_check.h"
#include "dispatch/command.h"
#include "dispatch/dispatcher.h"
#include "dispatch/registry.h"
#include "server/lan_dispatch.h"
#include "support/temp_home.h"

namespace varqesh {
namespace {

constexpr const char* kOwnerProbe = "probe_owner_write";

using OwnerWrite = std::function<void(Connection&)>;

// A fresh book with one probe command, declared as `area`'s, whose body makes `write` under the
// book's lock; taken out again when the test ends. Every refusal the test provoked is taken out of
// the record as well, once the test has looked at it.
class OwnerCheckTest : public testing::BookTest {
 protected:
  void SetUp() override {
    BookTest::SetUp();
    ASSERT_TRUE(owner_check_on()) << "the test programs switch the check on for themselves";
    clear_refused_writes();
  }
  void TearDown() override {
    CommandTable::global().remove(kOwnerProbe);
    clear_refused_writes();
  }

  void declare_probe(const char* area, OwnerWrite write) {
    CommandTable::global().remove(kOwnerProbe);
    CommandEntry entry = async_command(kOwnerProbe, [write](AppHandle& app) {
                           auto db = app.lock_db();
                           write(db.conn());
                         }).lan_open();
    entry.area = area;
    CommandTable::global().add(std::move(entry));
  }

  // The probe's answer on this thread, as the desktop runs it: empty for success, else its error.
  std::string run_probe(const char* area, OwnerWrite write) {
    declare_probe(area, std::move(write));
    const Reply r = run_command_blocking(app_, kOwnerProbe, Json::object());
    return r.ok ? "" : r.error;
  }
};

struct OwnerWriteCase {
  const char* name;
  const char* area;
  OwnerWrite write;
  const char* refused_table;  // null: the write is allowed
};

TEST_F(OwnerCheckTest, EachWriteIsAllowedOnlyToTheOwnerOrAGrantHoweverItsTextIsBuilt) {
  const std::vector<OwnerWriteCase> cases = {
      {"a literal update of another area's table", "crm",
       [](Connection& c) { c.execute("UPDATE contacts SET name = name WHERE id = -1"); }, "contacts"},
      {"an update built from another area's field list", "crm",
       [](Connection& c) { c.execute(ContactInput::fields().update_sql("contacts", {}, "id = :id"), NamedParams{}); },
       "contacts"},
      {"a delete of a computed table name", "cashflow",
       [](Connection& c) { c.execute("DELETE FROM " + std::string("account") + "_transfers WHERE id = -1"); },
       "account_transfers"},
      {"a column the schema's foreign keys do not clear", "contacts",
       [](Connection& c) { c.execute("UPDATE crm_tasks SET title = title WHERE contact_id = -1"); }, "crm_tasks"},
      {"a delete of rows the schema only clears", "contacts",
       [](Connection& c) { c.execute("DELETE FROM crm_tasks WHERE contact_id = -1"); }, "crm_tasks"},
      {"the column the schema's foreign key clears, cleared by hand", "contacts",
       [](Connection& c) { c.execute("UPDATE crm_tasks SET contact_id = NULL WHERE contact_id = -1"); }, "crm_tasks"},
      {"the owner's delete with the schema's foreign-key actions", "contacts",
       [](Connection& c) { c.execute("DELETE FROM contacts WHERE id = -1"); }, nullptr},
      {"an insert of another area's table", "accounts",
       [](Connection& c) { c.execute("INSERT INTO expenses (amount) SELECT 1 WHERE 0"); }, "expenses"},
      {"a batch statement after an allowed one", "crm",
       [](Connection& c) { c.execute_batch("DELETE FROM crm_tasks WHERE id = -1; DELETE FROM tags WHERE id = -1"); },
       "tags"},
      {"the area's own table", "crm",
       [](Connection& c) { c.execute("UPDATE crm_tasks SET title = title WHERE id = -1"); }, nullptr},
      {"a table of a written grant", "contact_ledger",
       [](Connection& c) { c.execute("UPDATE expenses SET payment_status = payment_status WHERE id = -1"); }, nullptr},
      {"every table, by the grant of every table", "maintenance",
       [](Connection& c) { c.execute("DELETE FROM contacts WHERE id = -1"); }, nullptr},
      {"a temporary table and the engine's own tables", "crm",
       [](Connection& c) {
         c.execute_batch("CREATE TEMP TABLE probe_scratch (id INTEGER PRIMARY KEY AUTOINCREMENT, v TEXT)");
         c.execute("INSERT INTO probe_scratch (v) VALUES ('x')");
         c.execute_batch("DROP TABLE probe_scratch");
       },
       nullptr},
  };
  for (const OwnerWriteCase& c : cases) {
    SCOPED_TRACE(c.name);
    clear_refused_writes();
    const std::string error = run_probe(c.area, c.write);
    if (c.refused_table == nullptr) {
      EXPECT_EQ(error, "");
      EXPECT_EQ(refused_writes(), std::vector<std::string>{});
      continue;
    }
    const std::string text = refused_write_text(c.refused_table, kOwnerProbe, c.area);
    EXPECT_EQ(error, text);
    EXPECT_EQ(refused_writes(), std::vector<std::string>{text});
  }
  // Outside any command the same statements are the db layer's.
  EXPECT_NO_THROW(conn().execute("UPDATE contacts SET name = name WHERE id = -1"));
  EXPECT_EQ(refused_writes().size(), 0u) << "outside a command nothing is refused";
}

TEST_F(OwnerCheckTest, ARefusalSwallowedByItsCallerIsStillRecorded) {
  const std::string error = run_probe("crm", [](Connection& c) {
    try {
      c.execute("DELETE FROM contacts WHERE id = -1");
    } catch (const AppError&) {
    }
  });
  EXPECT_EQ(error, "");
  EXPECT_EQ(refused_writes(), std::vector<std::string>{refused_write_text("contacts", kOwnerProbe, "crm")});
}

TEST_F(OwnerCheckTest, TheAreaFollowsTheCommandOntoItsWorkerAndOverTheLan) {
  const OwnerWrite write = [](Connection& c) { c.execute("DELETE FROM contacts WHERE id = -1"); };
  const std::string text = refused_write_text("contacts", kOwnerProbe, "crm");
  declare_probe("crm", write);

  std::promise<Reply> answered;
  dispatch_command(app_, kOwnerProbe, Json::object(), [&answered](Reply r) { answered.set_value(std::move(r)); });
  std::future<Reply> worker = answered.get_future();
  ASSERT_EQ(worker.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_EQ(worker.get().error, text);

  EXPECT_EQ(lan_dispatch(app_, kOwnerProbe, Json::object()).error, text);
  EXPECT_EQ(run_declared_command(app_, kOwnerProbe, Json::object(), "missing").error, text);
  EXPECT_EQ(refused_writes(), (std::vector<std::string>{text, text, text}));
}

TEST_F(OwnerCheckTest, AKeptStatementIsCheckedAgainForAnotherArea) {
  const OwnerWrite write = [](Connection& c) { c.execute("UPDATE financial_accounts SET name = name WHERE id = -1"); };
  EXPECT_EQ(run_probe("accounts", write), "");
  EXPECT_EQ(run_probe("crm", write), refused_write_text("financial_accounts", kOwnerProbe, "crm"));
  EXPECT_EQ(run_probe("accounts", write), "");
}

TEST_F(OwnerCheckTest, TheOpeningSequenceRunByACommandWritesAsTheDbLayer) {
  EXPECT_EQ(run_probe("backup", [](Connection& c) { migrate_database(c); }), "");
  EXPECT_EQ(refused_writes(), std::vector<std::string>{});
}

TEST_F(OwnerCheckTest, ATriggersWritesCountAsTheOwnerOfItsTable) {
  conn().execute_batch(
      "CREATE TRIGGER probe_task_interactions AFTER UPDATE OF title ON crm_tasks "
      "BEGIN DELETE FROM crm_interactions WHERE id = -1; END;"
      "CREATE TRIGGER probe_task_notifications AFTER UPDATE OF description ON crm_tasks "
      "BEGIN DELETE FROM notifications WHERE id = -1; END");
  // crm owns crm_interactions: its trigger may write it, under any command that may write crm_tasks.
  EXPECT_EQ(run_probe("crm", [](Connection& c) { c.execute("UPDATE crm_tasks SET title = title WHERE id = -1"); }), "");
  // notifications is not crm's: refused even under the grant of every table.
  EXPECT_EQ(run_probe("maintenance",
                      [](Connection& c) { c.execute("UPDATE crm_tasks SET description = description WHERE id = -1"); }),
            refused_write_text("notifications", kOwnerProbe, "maintenance"));
}

TEST(CommandAreas, EveryRegisteredCommandNamesTheAreaThatDeclaresIt) {
  const std::filesystem::path areas = std::filesystem::path(VARQESH_SOURCE_DIR) / "areas";
  for (const CommandEntry* entry : CommandTable::global().all()) {
    ASSERT_NE(entry->area, nullptr) << entry->name;
    EXPECT_TRUE(std::filesystem::is_directory(areas / entry->area)) << entry->name << ": " << entry->area;
  }
}

}  // namespace
}  // namespace varqesh
