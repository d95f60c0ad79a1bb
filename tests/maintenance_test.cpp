// Sample data and clearing all data: the sample set's figures and its refusal on a book that holds
// records; a cleared book compared with a new one table by table (id counters included); which files
// of the attachments folder go and which stay; and injected failures that must leave every row and
// every file as it was, with foreign keys on.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "areas/accounts/accounts.h"
#include "areas/attachments/attachments.h"
#include "areas/auth/current_user.h"
#include "areas/maintenance/maintenance.h"
#include "db/location.h"
#include "db/open.h"
#include "db/schema.h"
#include "dispatch/dispatcher.h"
#include "schema_test_util.h"
#include "support/ledger_invariant.h"
#include "util/clock.h"

namespace varqesh {
namespace {

namespace fs = std::filesystem;
using testing::error_text_of;
using testing::scalar;
using testing::without_zwnj;
using testing::write_text_file;

// The rows of one table as text, sorted, leaving out the columns filled with the time of the insert.
std::string table_rows(Connection& conn, const std::string& table) {
  // Each column goes through quote(), which keeps NULL, the text 'NULL' and numbers apart. It also
  // stops one NULL from turning the whole || chain into NULL. A row (1, NULL, 'x') becomes
  // "1|NULL|'x'".
  std::string select;
  for (const auto& [column, time_default] :
       conn.query_rows("SELECT name, COALESCE(dflt_value, '') LIKE '%CURRENT_TIMESTAMP%' FROM pragma_table_info(?1)",
                       {table}, [](const Row& r) { return std::make_pair(r.text(0), r.flag(1)); })) {
    // Two books filled at different moments would differ in these columns even when everything
    // else is equal.
    if (time_default) continue;
    select += (select.empty() ? "" : " || '|' || ") + std::string("quote(\"") + column + "\")";
  }
  std::vector<std::string> rows =
      conn.query_rows("SELECT " + select + " FROM " + table, {}, [](const Row& r) { return r.text(0); });
  // Sorting makes the text independent of the order in which the engine returns the rows, since
  // the query has no ORDER BY.
  std::sort(rows.begin(), rows.end());
  std::string out = table + ":\n";
  for (const std::string& row : rows) out += "  " + row + "\n";
  return out;
}

// Every table of the book and sqlite_sequence: what a cleared book must share with a new one.
std::string book_contents(Connection& conn) {
  // sqlite_sequence holds the highest id given out for each AUTOINCREMENT table. A counter that
  // was not reset therefore shows up as a difference even when the table itself is empty.
  std::string out = table_rows(conn, "sqlite_sequence");
  for (const std::string& table : known_tables()) out += table_rows(conn, table);
  return out;
}

// Each file under `dir` (sub-folders included; a link as "-> target") with its content.
std::map<std::string, std::string> folder_contents(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    const std::string name = fs::relative(e.path(), dir).string();
    // Links must be tested first: is_regular_file() follows a link, so a link to a file would
    // otherwise be listed with its target's content and look like a real copy.
    if (e.is_symlink()) {
      files[name] = "-> " + fs::read_symlink(e.path()).string();
    } else if (e.is_regular_file()) {
      files[name] = testing::read_text_file(e.path());
    } else {
      files[name] = "<folder>";
    }
  }
  return files;
}

// Fixture for the commands that create sample data and clear the book. Tests call the commands by
// name through run(), then look at the result through conn() and in the attachments folder. Its
// book starts without contacts, expenses, incomes or imprest periods, because any of these would
// make the sample set refuse.
class MaintenanceTest : public testing::LedgerBookTest {
 protected:
  void SetUp() override {
    LedgerBookTest::SetUp();
    // The local user is not tied to app_, so it is reset both here and in TearDown. A user set by
    // one test would otherwise end up in the created_by of records made by the next.
    set_local_user(std::nullopt);
    dir_ = attachments_dir(app_);
    sources_ = home_.root() / "user files";
  }
  void TearDown() override {
    set_local_user(std::nullopt);
    LedgerBookTest::TearDown();
  }

  // The command's answer as JSON text, or "error: " and its text without U+200C.
  std::string run(const std::string& name) {
    // The command goes through the dispatcher with an empty argument object. A command that
    // answers nothing yields the text "null", while a failure yields "error: " and the message, so
    // one string comparison covers both outcomes.
    const Reply r = run_command_blocking(app_, name, Json::object());
    return r.ok ? r.value.dump() : "error: " + without_zwnj(r.error);
  }
  std::string db_path() const { return resolve_database_path().string(); }
  std::string new_book_contents() {
    // The expected contents come from a real new book in a folder of its own, so they follow the
    // schema and its seeds and need no update here when those change.
    auto fresh = open_database((home_.root() / "new" / "varqesh.db").string());
    return book_contents(*fresh);
  }
  Attachment attach(const std::string& name, int64_t owner) {
    // The source file lies outside the attachments folder, which lets tests check that clearing
    // removes the copy and leaves the user's original. The owner id need not belong to an existing
    // expense.
    write_text_file(sources_ / name, "content of " + name);
    return add_attachment(app_, "expense", owner, (sources_ / name).string(), std::nullopt);
  }
  int64_t count(const std::string& sql) { return conn().query_integer(sql); }
  // The foreign_keys setting belongs to a connection and is not stored in the file, so it has to
  // be read on the connection the commands use.
  int64_t foreign_keys_on() { return count("PRAGMA foreign_keys"); }

  fs::path dir_;
  fs::path sources_;
};

// Built in the form run() returns, so the two can be compared directly.
const std::string kRefusal = "error: " + without_zwnj(kSampleDataRefusedText);
// The answer of every sample set: fixed figures, keys in this order.
const std::string kSampleAnswer = R"({"contacts":3,"expenses":4,"incomes":1,"reminders":2})";

// ---- Sample data --------------------------------------------------------------------------------

TEST_F(MaintenanceTest, SampleDataOnANewBookAnswersItsFiguresAndIsRefusedTheSecondTime) {
  EXPECT_EQ(run("create_sample_data"), kSampleAnswer);

  // The figures hang together: the expenses 3200000 + 1550000 + 3800000 + 1200000 make 9750000,
  // and the income of 50000000 less that sum leaves the bank balance of 40250000. The ledger
  // amounts in id order show the income posted first and each expense as a negative entry.
  // Changing one sample amount means changing every figure that depends on it.
  const std::pair<const char*, const char*> figures[] = {
      {"SELECT COUNT(*) FROM contacts", "3"},
      {"SELECT COUNT(*) FROM expenses", "4"},
      {"SELECT COUNT(*) FROM incomes", "1"},
      {"SELECT COUNT(*) FROM imprest_periods", "1"},
      {"SELECT COUNT(*) FROM calendar_reminders WHERE event_type = 'financial'", "2"},
      {"SELECT COUNT(*) FROM financial_accounts", "2"},  // the cash box stays beside the sample account
      {"SELECT balance || '/' || initial_balance FROM financial_accounts WHERE account_type = 'bank'", "40250000/0"},
      {"SELECT SUM(total_amount) FROM expenses", "9750000"},
      {"SELECT group_concat(amount, ',') FROM (SELECT amount FROM account_ledger_entries ORDER BY id)",
       "50000000,-3200000,-1550000,-3800000,-1200000"},
      {"SELECT COUNT(*) FROM account_ledger_entries e JOIN financial_accounts a ON a.id = e.account_id "
       "WHERE a.account_type = 'bank'",
       "5"},
      {"SELECT COUNT(*) FROM tags", "2"},
      {"SELECT c.name || '/' || ct.slot FROM contact_tags ct JOIN contacts c ON c.id = ct.contact_id", "علی رضایی/1"},
      {"SELECT holder_name || '/' || status || '/' || opening_amount || '/' || cap_amount FROM imprest_periods",
       "علی رضایی/open/50000000/75000000"},
      {"SELECT COUNT(*) FROM expenses e JOIN imprest_periods p ON p.id = e.imprest_period_id "
       "JOIN financial_accounts a ON a.id = e.account_id AND a.id = p.account_id",
       "4"},
      {"SELECT COUNT(*) FROM expenses WHERE created_by IS NULL", "4"},
      {"SELECT COUNT(*) FROM incomes WHERE created_by IS NULL", "1"},
      // Each record's day is stored beside its date.
      {"SELECT COUNT(*) FROM expenses WHERE expense_day = record_day(expense_date)", "4"},
      {"SELECT COUNT(*) FROM incomes WHERE income_day = record_day(income_date)", "1"},
      {"SELECT COUNT(*) FROM expense_categories", "52"},
      {"SELECT COUNT(*) FROM income_categories", "14"},
  };
  for (const auto& [sql, value] : figures) EXPECT_EQ(scalar(conn(), sql), value) << sql;
  EXPECT_TRUE(testing::cashflow_postings_follow_records(conn()));
  EXPECT_EQ(foreign_keys_on(), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM pragma_foreign_key_check"), 0);

  // A refusal must not only answer with the text but also write nothing, so the whole book is
  // compared before and after.
  const std::string before = testing::dump_database(db_path());
  EXPECT_EQ(run("create_sample_data"), kRefusal);
  EXPECT_EQ(testing::dump_database(db_path()), before);
}

TEST_F(MaintenanceTest, SampleDatesCountFromTodaysLocalDate) {
  ASSERT_EQ(run("create_sample_data"), kSampleAnswer);
  const std::string today = local_today();
  // Builds the expected list in the order given. A negative number means days ahead, so -2 and -7
  // are reminders two and seven days from today.
  const auto days = [&](std::initializer_list<int> list) {
    std::string out;
    for (int n : list) out += (out.empty() ? "" : ",") + date_days_ago(today, n);
    return out;
  };
  EXPECT_EQ(
      scalar(conn(), "SELECT group_concat(expense_date, ',') FROM (SELECT expense_date FROM expenses ORDER BY id)"),
      days({10, 7, 4, 1}));
  // The period and the income both start 14 days back, before the oldest expense at 10 days, so no
  // expense falls before the period opened or the money came in.
  EXPECT_EQ(
      scalar(conn(), "SELECT (SELECT start_date FROM imprest_periods) || ',' || (SELECT income_date FROM incomes)"),
      days({14, 14}));
  EXPECT_EQ(scalar(conn(),
                   "SELECT group_concat(event_date, ',') FROM (SELECT event_date FROM calendar_reminders "
                   "ORDER BY id)"),
            days({-2, -7}));
  // The posting of each expense must carry the expense's own date and not the day the sample set
  // was created.
  EXPECT_EQ(count("SELECT COUNT(*) FROM account_ledger_entries e JOIN expenses x ON x.id = e.source_id "
                  "AND e.source_type = 'expense' WHERE e.entry_date = x.expense_date"),
            4);
}

TEST(SampleDates, DaysAreCountedAcrossMonthsYearsAndLeapDays) {
  // Ten days before 10 March is 29 February in 2024, a leap year, but 28 February in 2023.
  // Fourteen days before 5 January 2025 lands in the previous year, and -7 from 30 December 2024
  // goes forward into the next.
  const std::tuple<const char*, int, const char*> cases[] = {
      {"2024-03-10", 10, "2024-02-29"}, {"2023-03-10", 10, "2023-02-28"}, {"2025-01-05", 14, "2024-12-22"},
      {"2024-12-30", -7, "2025-01-06"}, {"2024-06-15", 0, "2024-06-15"},
  };
  for (const auto& [base, days, expected] : cases) EXPECT_EQ(date_days_ago(base, days), expected) << base << days;
  // The base date must have the exact YYYY-MM-DD shape and exist in the calendar: 30 February has
  // the right shape but no such day, "2024-1-5" lacks its zeros, and "2024-01-05x" has a character
  // left over.
  for (const char* bad : {"", "2024-02-30", "2024-1-5", "2024-01-05x", "today"}) {
    EXPECT_THROW(date_days_ago(bad, 1), AppError) << bad;
  }
}

TEST_F(MaintenanceTest, SampleDataIsRefusedWhileTheBookHoldsAnyRecord) {
  // One row in any of these four tables is enough for a refusal, so each is tried alone.
  const char* records[] = {
      "INSERT INTO contacts (name) VALUES ('x')",
      "INSERT INTO expenses (expense_date, category_id) VALUES ('2024-01-01', 1)",
      "INSERT INTO incomes (income_date, category_id) VALUES ('2024-01-01', 1)",
      "INSERT INTO imprest_periods (title, start_date) VALUES ('x', '2024-01-01')",
  };
  for (const char* record : records) {
    conn().execute(record);
    const std::string before = testing::dump_database(db_path());
    EXPECT_EQ(run("create_sample_data"), kRefusal) << record;
    EXPECT_EQ(testing::dump_database(db_path()), before) << record;
    // All four tables are emptied again, so the next round's refusal can only come from its own
    // record.
    conn().execute_batch(
        "DELETE FROM contacts; DELETE FROM expenses; DELETE FROM incomes; DELETE FROM imprest_periods;");
  }
}

TEST_F(MaintenanceTest, CategoriesTagsAndAccountsDoNotCountAndSampleNamesAreReused) {
  // Spelled without the half-space: the sample set finds them all the same.
  conn().execute_batch(
      "INSERT INTO tags (name) VALUES ('تأمینکننده');"
      "INSERT INTO expense_categories (name, parent_id, sort_order) VALUES ('هزینههای نمونه', NULL, 3);"
      "INSERT INTO income_categories (name, parent_id, sort_order) VALUES ('شارژ نمونه', NULL, 4);");
  // Ids are taken before the command runs. MAX(id) picks the category just inserted, since new ids
  // come after the seeded ones.
  const int64_t tag = count("SELECT id FROM tags");
  const int64_t expense_category = count("SELECT MAX(id) FROM expense_categories");
  const int64_t income_category = count("SELECT MAX(id) FROM income_categories");
  const int64_t other_account = add_account_row("حساب دیگر");

  ASSERT_EQ(run("create_sample_data"), kSampleAnswer);
  // Two tags in all, one of them the row from before: the sample set reused one and added only the
  // other.
  EXPECT_EQ(count("SELECT COUNT(*) FROM tags"), 2);
  EXPECT_EQ(count("SELECT COUNT(*) FROM tags WHERE id = " + std::to_string(tag)), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM expenses WHERE category_id = " + std::to_string(expense_category)), 4);
  EXPECT_EQ(count("SELECT COUNT(*) FROM incomes WHERE category_id = " + std::to_string(income_category)), 1);
  EXPECT_EQ(sample_income_category_id(conn()), income_category);
  // A reused category keeps its own sort order of 3; the sample set does not move it to the place
  // a newly made one gets.
  EXPECT_EQ(count("SELECT sort_order FROM expense_categories WHERE id = " + std::to_string(expense_category)), 3);
  // The sample money goes through the sample set's own bank account, so accounts that were there
  // before stay at zero.
  EXPECT_EQ(balance_of(other_account), 0);
  EXPECT_EQ(balance_of(cash_box_id()), 0);
}

TEST_F(MaintenanceTest, ANewSampleCategoryGoesToTheEndOfTheTopLevel) {
  ASSERT_EQ(run("create_sample_data"), kSampleAnswer);
  // The category is found through a sample expense and not by name, so the lookup does not depend
  // on how the half-space is spelled. It is stripped from the result before the comparison.
  EXPECT_EQ(without_zwnj(scalar(conn(),
                                "SELECT name || '/' || sort_order || '/' || description || '/' || is_active "
                                "FROM expense_categories WHERE id = (SELECT category_id FROM expenses LIMIT 1)")),
            "هزینههای نمونه/900/سرفصل دادههای آزمایشی/1");
  EXPECT_EQ(without_zwnj(scalar(conn(),
                                "SELECT name || '/' || sort_order FROM income_categories WHERE id = "
                                "(SELECT category_id FROM incomes)")),
            "شارژ نمونه/900");
}

TEST_F(MaintenanceTest, SampleRecordsCarryTheCurrentUser) {
  conn().execute("INSERT INTO users (username, password_hash) VALUES ('sara', 'x')");
  const int64_t user = conn().last_insert_rowid();
  // With no local user the sample records have a NULL created_by; here each expense and income
  // must carry this id instead.
  set_local_user(user);
  ASSERT_EQ(run("create_sample_data"), kSampleAnswer);
  const std::string id = std::to_string(user);
  EXPECT_EQ(count("SELECT COUNT(*) FROM expenses WHERE created_by = " + id), 4);
  EXPECT_EQ(count("SELECT COUNT(*) FROM incomes WHERE created_by = " + id), 1);
}

TEST_F(MaintenanceTest, ASampleSetThatFailsPartWayWritesNothing) {
  // The first statement after the account, one in the middle, and the very last one.
  const char* faults[] = {
      "CREATE TEMP TRIGGER refuse BEFORE INSERT ON contacts BEGIN SELECT RAISE(ABORT, 'refused'); END;",
      "CREATE TEMP TRIGGER refuse BEFORE INSERT ON account_ledger_entries WHEN NEW.amount < 0 "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END;",
      "CREATE TEMP TRIGGER refuse AFTER INSERT ON calendar_reminders WHEN (SELECT COUNT(*) FROM calendar_reminders) = 2 "
      "BEGIN SELECT RAISE(ROLLBACK, 'refused'); END;",
  };
  for (const char* fault : faults) {
    conn().execute_batch(fault);
    const std::string before = testing::dump_database(db_path());
    EXPECT_EQ(run("create_sample_data"), "error: refused") << fault;
    EXPECT_EQ(testing::dump_database(db_path()), before) << fault;
    EXPECT_EQ(foreign_keys_on(), 1);
    // Each fault uses the same trigger name, so this one must go before the next can be created.
    conn().execute_batch("DROP TRIGGER refuse;");
  }
  // A leftover contact, expense, income or period would make this run refuse, so its success also
  // shows that the failed attempts left none, and that the connection still works.
  EXPECT_EQ(run("create_sample_data"), kSampleAnswer);
}

// ---- Clearing all data --------------------------------------------------------------------------

TEST(ClearedTables, EveryTableOfTheBookIsEitherClearedOrKept) {
  // Sorted lists are compared, duplicates included, so a table missing from both lists fails and
  // so does one named in both. A table added to the schema has to be put in one of them.
  std::vector<std::string> both = cleared_tables();
  both.insert(both.end(), kept_tables().begin(), kept_tables().end());
  std::vector<std::string> known = known_tables();
  std::sort(both.begin(), both.end());
  std::sort(known.begin(), known.end());
  EXPECT_EQ(both, known);
  // The union stays the same when a table moves from one list to the other; the fixed count is
  // what notices such a move.
  EXPECT_EQ(cleared_tables().size(), 38u);
}

// One row in every cleared table, each column that needs a value given one of its type.
void fill_every_cleared_table(Connection& conn) {
  conn.execute_batch("PRAGMA foreign_keys = OFF");
  for (const std::string& table : cleared_tables()) {
    std::string columns, values;
    // Only columns that are NOT NULL, have no default and are not part of the primary key need a
    // value. A table needing a TEXT and an INTEGER gets ('x', 1); one with no such column takes
    // DEFAULT VALUES.
    for (const auto& [name, type] : conn.query_rows(
             "SELECT name, upper(type) FROM pragma_table_info(?1) WHERE \"notnull\" AND dflt_value IS NULL AND NOT pk",
             {table}, [](const Row& r) { return std::make_pair(r.text(0), r.text(1)); })) {
      columns += (columns.empty() ? "" : ", ") + name;
      values += (values.empty() ? "" : ", ") + std::string(type.find("INT") != std::string::npos ? "1"
                                                           : type == "REAL"                      ? "1.5"
                                                                                                 : "'x'");
    }
    // A table the sample set has filled already may refuse the row as a duplicate; it holds one anyway.
    conn.execute(columns.empty() ? "INSERT OR IGNORE INTO " + table + " DEFAULT VALUES"
                                 : "INSERT OR IGNORE INTO " + table + " (" + columns + ") VALUES (" + values + ")");
  }
  conn.execute_batch("PRAGMA foreign_keys = ON");
}

TEST_F(MaintenanceTest, AClearedBookEqualsANewOneWithItsIdsStartingAgain) {
  ASSERT_EQ(run("create_sample_data"), kSampleAnswer);
  attach("receipt.pdf", 1);
  fill_every_cleared_table(conn());
  for (const std::string& table : cleared_tables()) {
    ASSERT_GT(count("SELECT COUNT(*) FROM " + table), 0) << table;
  }
  const std::string new_book = new_book_contents();
  // Makes sure the used book really differs from a new one; otherwise the equality after clearing
  // would prove nothing.
  ASSERT_NE(book_contents(conn()), new_book);

  EXPECT_EQ(run("clear_all_data"), "null");
  EXPECT_EQ(book_contents(conn()), new_book);
  EXPECT_EQ(foreign_keys_on(), 1);

  // Clearing a book that is already clear changes nothing.
  EXPECT_EQ(run("clear_all_data"), "null");
  EXPECT_EQ(book_contents(conn()), new_book);

  // New rows number from 1 again, beside the cash box that is account 1.
  ASSERT_EQ(run("create_sample_data"), kSampleAnswer);
  // The seeded expense categories take ids 1 to 51, so the sample category gets 52. A counter left
  // over from before the clear would give higher numbers.
  const std::pair<const char*, const char*> ids[] = {
      {"SELECT group_concat(id, ',') FROM (SELECT id FROM financial_accounts ORDER BY id)", "1,2"},
      {"SELECT group_concat(id, ',') FROM (SELECT id FROM contacts ORDER BY id)", "1,2,3"},
      {"SELECT group_concat(id, ',') FROM (SELECT id FROM expenses ORDER BY id)", "1,2,3,4"},
      {"SELECT id FROM incomes", "1"},
      {"SELECT id FROM imprest_periods", "1"},
      {"SELECT group_concat(id, ',') FROM (SELECT id FROM calendar_reminders ORDER BY id)", "1,2"},
      {"SELECT group_concat(id, ',') FROM (SELECT id FROM tags ORDER BY id)", "1,2"},
      {"SELECT MAX(id) FROM expense_categories", "52"},
  };
  for (const auto& [sql, value] : ids) EXPECT_EQ(scalar(conn(), sql), value) << sql;
}

TEST_F(MaintenanceTest, ClearingKeepsUsersRolesCodesSmsSettingsAndSettings) {
  conn().execute_batch(
      "INSERT INTO users (username, password_hash) VALUES ('sara', 'x');"
      "INSERT INTO user_roles (user_id, role_id) VALUES (1, 5);"
      "DELETE FROM role_permissions WHERE role_id = 6;"
      "INSERT INTO admin_recovery_codes (user_id, code_hash) VALUES (1, 'h');"
      "INSERT INTO sms_settings (key, value) VALUES ('api_key', 'k');"
      "INSERT OR REPLACE INTO settings (key, value) VALUES ('auto_backup_path', '/backups');");
  // Gives the clear something to remove while the snapshot below covers only the kept tables.
  ASSERT_EQ(run("create_sample_data"), kSampleAnswer);
  const auto kept = [&] {
    std::string out;
    for (const std::string& table : kept_tables()) out += table_rows(conn(), table);
    return out;
  };
  const std::string before = kept();
  EXPECT_EQ(run("clear_all_data"), "null");
  EXPECT_EQ(kept(), before);
  // The seeds of roles and grants do not run again: the grants taken from a role stay taken.
  EXPECT_EQ(count("SELECT COUNT(*) FROM role_permissions WHERE role_id = 6"), 0);
  // Clearing does delete from settings, as the fault on that table in a later test relies on, so a
  // user's own setting is also checked by name.
  EXPECT_EQ(scalar(conn(), "SELECT value FROM settings WHERE key = 'auto_backup_path'"), "/backups");
}

TEST_F(MaintenanceTest, ClearingRemovesOnlyTheProgramsCopiesFromTheFolder) {
  // A file in the folder goes for one of two reasons: a row of attachments names it, or its name
  // has the form the program gives its copies, a lowercase UUID with at most one extension.
  // Everything else in the folder stays.
  const Attachment first = attach("receipt.pdf", 1);
  const Attachment second = attach("invoice", 2);
  // A copy an older release named by hand, a copy no row names any more, and a row that would reach
  // outside the folder.
  write_text_file(dir_ / "old receipt.pdf", "old");
  conn().execute(
      "INSERT INTO attachments (entity_type, entity_id, file_name, stored_name) "
      "VALUES ('expense', 3, 'old receipt.pdf', 'old receipt.pdf')");
  // No row refers to this file, so only the form of its name marks it as the program's copy.
  const std::string stray = "0b7e9c52-3c2d-4f8e-9a41-6d2f1e7c8b90.png";
  write_text_file(dir_ / stray, "stray");
  write_text_file(home_.root() / "outside.txt", "outside");
  conn().execute(
      "INSERT INTO attachments (entity_type, entity_id, file_name, stored_name) "
      "VALUES ('expense', 4, 'o', '../outside.txt')");
  // The user's own things.
  write_text_file(dir_ / "my notes.txt", "mine");
  write_text_file(dir_ / "0B7E9C52-3C2D-4F8E-9A41-6D2F1E7C8B90.png", "capitals are not ours");
  write_text_file(dir_ / "0b7e9c52-3c2d-4f8e-9a41-6d2f1e7c8b90.tar.gz", "two extensions are not ours");
  // The name has the right form but the file lies one level down. Clearing does not go into
  // sub-folders, so both file and folder stay.
  write_text_file(dir_ / "kept" / "1c6f1f0e-2f4b-4c3a-8d5e-7a9b0c1d2e3f.pdf", "inside a sub-folder");
  write_text_file(sources_ / "linked.txt", "linked");
  // The link's name has the program's form, so the link itself is removed. Its target in the
  // user's folder must survive, which is checked below.
  fs::create_symlink(sources_ / "linked.txt", dir_ / "2d7a2a1f-3a5c-4d4b-9e6f-8b0c1d2e3f40.txt");

  EXPECT_EQ(run("clear_all_data"), "null");
  const std::map<std::string, std::string> expected = {
      {"my notes.txt", "mine"},
      {"0B7E9C52-3C2D-4F8E-9A41-6D2F1E7C8B90.png", "capitals are not ours"},
      {"0b7e9c52-3c2d-4f8e-9a41-6d2f1e7c8b90.tar.gz", "two extensions are not ours"},
      {"kept", "<folder>"},
      {"kept/1c6f1f0e-2f4b-4c3a-8d5e-7a9b0c1d2e3f.pdf", "inside a sub-folder"},
  };
  // The whole folder is compared, so an extra survivor fails as surely as a missing file.
  EXPECT_EQ(folder_contents(dir_), expected);
  EXPECT_FALSE(fs::exists(dir_ / first.stored_name));
  EXPECT_FALSE(fs::exists(dir_ / second.stored_name));
  EXPECT_EQ(testing::read_text_file(home_.root() / "outside.txt"), "outside");
  EXPECT_EQ(testing::read_text_file(sources_ / "linked.txt"), "linked");
  EXPECT_EQ(testing::read_text_file(sources_ / "receipt.pdf"), "content of receipt.pdf");
  EXPECT_EQ(count("SELECT COUNT(*) FROM attachments"), 0);
}

TEST_F(MaintenanceTest, AClearThatFailsLeavesEveryRowAndFileWithForeignKeysOn) {
  // Failures while emptying (first, middle and last tables, and the flag) and while reseeding, in
  // each of the engine's ways of refusing a statement.
  const char* faults[] = {
      "CREATE TEMP TRIGGER refuse BEFORE DELETE ON contact_tags BEGIN SELECT RAISE(ABORT, 'refused'); END;",
      "CREATE TEMP TRIGGER refuse BEFORE DELETE ON attachments BEGIN SELECT RAISE(FAIL, 'refused'); END;",
      "CREATE TEMP TRIGGER refuse BEFORE DELETE ON expenses BEGIN SELECT RAISE(ROLLBACK, 'refused'); END;",
      "CREATE TEMP TRIGGER refuse BEFORE DELETE ON financial_accounts BEGIN SELECT RAISE(ABORT, 'refused'); END;",
      "CREATE TEMP TRIGGER refuse BEFORE DELETE ON settings BEGIN SELECT RAISE(ABORT, 'refused'); END;",
      "CREATE TEMP TRIGGER refuse BEFORE INSERT ON cheque_print_templates BEGIN SELECT RAISE(ABORT, 'refused'); END;",
      "CREATE TEMP TRIGGER refuse BEFORE INSERT ON financial_accounts BEGIN SELECT RAISE(ABORT, 'refused'); END;",
      "CREATE TEMP TRIGGER refuse AFTER INSERT ON income_categories WHEN NEW.parent_id IS NOT NULL "
      "BEGIN SELECT RAISE(ROLLBACK, 'refused'); END;",
  };
  ASSERT_EQ(run("create_sample_data"), kSampleAnswer);
  attach("receipt.pdf", 1);
  attach("photo.jpg", 2);
  write_text_file(dir_ / "0b7e9c52-3c2d-4f8e-9a41-6d2f1e7c8b90", "stray");
  const auto files = folder_contents(dir_);
  // Two attached copies and the stray: without files that a successful clear would remove, the
  // comparison in the loop would pass for nothing.
  ASSERT_EQ(files.size(), 3u);
  for (const char* fault : faults) {
    conn().execute_batch(fault);
    const std::string before = testing::dump_database(db_path());
    EXPECT_EQ(run("clear_all_data"), "error: refused") << fault;
    EXPECT_EQ(testing::dump_database(db_path()), before) << fault;
    // A removed file cannot be rolled back as rows can. Since even the faults during reseeding
    // must leave all three files, removal has to wait until the database work has succeeded.
    EXPECT_EQ(folder_contents(dir_), files) << fault;
    EXPECT_EQ(foreign_keys_on(), 1) << fault;
    conn().execute_batch("DROP TRIGGER refuse;");
  }
  // Succeeds on the same connection after eight failures, so none of them left a transaction open,
  // and now the files do go.
  EXPECT_EQ(run("clear_all_data"), "null");
  EXPECT_TRUE(folder_contents(dir_).empty());
}

TEST_F(MaintenanceTest, AnAttachmentsEntryThatIsNoFolderIsLeftAloneWhileTheTablesAreCleared) {
  ASSERT_EQ(run("create_sample_data"), kSampleAnswer);
  fs::remove_all(dir_);
  // With a plain file in the folder's place, there is nothing to go through. The command still
  // succeeds and neither reports an error nor deletes the file.
  write_text_file(dir_, "a file where the folder should be");
  EXPECT_EQ(run("clear_all_data"), "null");
  EXPECT_EQ(count("SELECT COUNT(*) FROM expenses"), 0);
  EXPECT_EQ(testing::read_text_file(dir_), "a file where the folder should be");
}

}  // namespace
}  // namespace varqesh
