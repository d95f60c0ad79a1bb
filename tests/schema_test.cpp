// The opening sequence and the database format: a new book against the golden description, the
// connection settings, reopening, older layouts gaining their columns, failing opens that change
// nothing, the shared helpers, and the fill statements.
#include <gtest/gtest.h>
#include <sys/vfs.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "db/open.h"
#include "db/schema.h"
#include "dispatch/dispatcher.h"
#include "main/setup.h"
#include "schema_test_util.h"

namespace varqesh::testing {
namespace {

struct Golden {
  std::map<std::string, std::vector<std::string>> tables;       // column names in order
  std::map<std::string, std::vector<std::string>> definitions;  // column declarations, then table constraints
  std::map<std::string, std::string> indexes;                   // name -> table
  std::map<std::string, std::string> index_sql;                 // name -> CREATE text
};

std::string single_blanks(const std::string& s) {
  std::string out;
  for (char c : s) {
    const bool blank = c == ' ' || c == '\n' || c == '\t' || c == '\r';
    if (blank) {
      if (!out.empty() && out.back() != ' ') out += ' ';
    } else {
      out += c;
    }
  }
  if (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

std::string first_word(const std::string& s) { return s.substr(0, s.find_first_of(" (")); }

bool is_table_constraint(const std::string& definition) {
  const std::string w = ascii_lower(first_word(definition));
  return w == "primary" || w == "foreign" || w == "unique" || w == "check" || w == "constraint";
}

// The pieces between the outer parentheses of a stored CREATE TABLE text, split at the commas that
// stand outside quotes and inner parentheses. Added columns are stored after the table constraints,
// so the columns are put first (in column order), then the constraints.
std::vector<std::string> table_definitions(const std::string& sql) {
  const std::string body = sql.substr(sql.find('(') + 1, sql.rfind(')') - sql.find('(') - 1);
  std::vector<std::string> columns, constraints;
  std::string piece;
  int depth = 0;
  bool quoted = false;
  auto flush = [&] {
    const std::string d = single_blanks(piece);
    (is_table_constraint(d) ? constraints : columns).push_back(d);
    piece.clear();
  };
  for (char c : body) {
    if (c == '\'') quoted = !quoted;
    if (!quoted && c == '(') ++depth;
    if (!quoted && c == ')') --depth;
    if (!quoted && depth == 0 && c == ',') {
      flush();
      continue;
    }
    piece += c;
  }
  flush();
  columns.insert(columns.end(), constraints.begin(), constraints.end());
  return columns;
}

void add_index(Golden& g, const std::string& sql) {
  const std::string text = single_blanks(sql);
  std::istringstream words(text);
  std::string word, name, table;
  while (words >> word && word != "INDEX") {
  }
  words >> name >> word >> table;  // name ON table(columns)
  g.index_sql[name] = text;
  g.indexes[name] = table.substr(0, table.find('('));
}

Golden read_golden() {
  Golden g;
  std::istringstream in(schema_fixture("golden.txt"));
  std::string line, table;
  while (std::getline(in, line)) {
    if (line.rfind("table ", 0) == 0) {
      table = line.substr(6);
      g.tables[table];
    } else if (line.rfind("  ", 0) == 0) {
      const std::string d = single_blanks(line);
      g.definitions[table].push_back(d);
      if (!is_table_constraint(d)) g.tables[table].push_back(first_word(d));
    } else if (line.rfind("index ", 0) == 0) {
      add_index(g, line.substr(6));
    }
  }
  return g;
}

std::vector<std::string> columns_of(Connection& conn, const std::string& table) {
  return conn.query_rows("SELECT name FROM pragma_table_info(?1)", {table}, [](const Row& r) { return r.text(0); });
}

Golden read_book(Connection& conn) {
  Golden g;
  for (const auto& [name, sql] :
       conn.query_rows("SELECT name, sql FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'", {},
                       [](const Row& r) { return std::make_pair(r.text(0), r.text(1)); })) {
    g.tables[name] = columns_of(conn, name);
    g.definitions[name] = table_definitions(sql);
  }
  for (const std::string& sql :
       conn.query_rows("SELECT sql FROM sqlite_master WHERE type = 'index' AND name NOT LIKE 'sqlite_%'", {},
                       [](const Row& r) { return r.text(0); })) {
    add_index(g, sql);
  }
  return g;
}

TEST_F(SchemaTest, NewBookHasExactlyTheGoldenTablesColumnsAndIndexes) {
  auto conn = open_database(db_path());
  const Golden expected = read_golden();
  const Golden actual = read_book(*conn);
  ASSERT_EQ(expected.tables.size(), 47u);
  EXPECT_EQ(actual.tables, expected.tables);
  for (const auto& [table, definitions] : expected.definitions) {
    EXPECT_EQ(actual.definitions.count(table) ? actual.definitions.at(table) : std::vector<std::string>{}, definitions)
        << table;
  }
  EXPECT_EQ(actual.indexes, expected.indexes);
  for (const auto& [name, sql] : expected.index_sql) {
    EXPECT_EQ(actual.index_sql.count(name) ? actual.index_sql.at(name) : "<missing>", sql) << name;
  }
}

TEST_F(SchemaTest, ConnectionSettingsHold) {
  auto conn = open_database(db_path());
  const std::pair<const char*, const char*> cases[] = {
      {"PRAGMA journal_mode", "wal"},        {"PRAGMA foreign_keys", "1"}, {"PRAGMA synchronous", "2"},
      {"PRAGMA busy_timeout", "5000"},       {"PRAGMA temp_store", "2"},   {"PRAGMA cache_size", "-20000"},
      {"PRAGMA wal_autocheckpoint", "1000"}, {"PRAGMA user_version", "1"},
  };
  for (const auto& [sql, value] : cases) EXPECT_EQ(scalar(*conn, sql), value) << sql;
  // The book is read through a map of SQLite's largest size where it lies on a disk of this
  // computer, and through read() elsewhere.
  struct statfs where {};
  ASSERT_EQ(statfs(db_path().c_str(), &where), 0);
  EXPECT_EQ(scalar(*conn, "PRAGMA mmap_size"),
            maps_book_on_file_system(static_cast<long>(where.f_type)) ? "2147418112" : "0");
  // Foreign keys act on the returned connection: a line naming no document is refused.
  EXPECT_THROW(conn->execute("INSERT INTO document_items (document_id, product_id, quantity) VALUES (99, 99, 1)"),
               AppError);
}

// A book is read through a map only on the file systems of a computer's own disks: a read fault
// under the map ends the program, so a share or a stick that can go away is read through read().
TEST(BookMap, OnlyOnTheComputersOwnDisks) {
  const std::pair<long, bool> cases[] = {
      {0xEF53, true},       // ext2/3/4
      {0x9123683E, true},   // Btrfs
      {0x58465342, true},   // XFS
      {0x01021994, true},   // tmpfs
      {0x6969, false},      // NFS
      {0xFF534D42, false},  // CIFS
      {0xFE534D42, false},  // SMB2
      {0x65735546, false},  // FUSE (NTFS-3G, exFAT, sshfs)
      {0x4D44, false},      // FAT
      {0x2011BAB0, false},  // exFAT
      {0x7366746E, false},  // NTFS
      {0x794C7630, false},  // overlayfs
      {0, false},
  };
  for (const auto& [type, maps] : cases) EXPECT_EQ(maps_book_on_file_system(type), maps) << std::hex << type;
}

TEST_F(SchemaTest, MissingFoldersAreCreated) {
  const std::string path = (home_.root() / "a" / "b" / "book.db").string();
  open_database(path);
  EXPECT_TRUE(std::filesystem::exists(path));
}

TEST_F(SchemaTest, FolderThatCannotBeMadeGivesInvalidPath) {
  write_text_file(home_.root() / "plain", "x");
  const std::string folder = (home_.root() / "plain" / "sub").string();
  try {
    open_database(folder + "/book.db");
    FAIL() << "opened";
  } catch (const AppError& e) {
    EXPECT_EQ(std::string(e.what()), "Invalid path: " + folder);
  }
}

TEST_F(SchemaTest, UnusablePathsAreRefusedBeforeAnythingIsOpened) {
  const std::string base = home_.root().string();
  const std::pair<std::string, std::string> cases[] = {
      {base + std::string("/bo\0ok.db", 8),
       "nul byte found in provided data at position: " + std::to_string(base.size() + 3)},
      {base + "/\xff.db", "Invalid path: " + base + "/\xff.db"},
  };
  for (const auto& [path, error] : cases) {
    try {
      open_database(path);
      ADD_FAILURE() << "opened";
    } catch (const AppError& e) {
      EXPECT_EQ(std::string(e.what()), error);
    }
  }
  EXPECT_TRUE(std::filesystem::is_empty(home_.root()));
}

TEST_F(SchemaTest, ReopeningChangesNoSchemaTextAndNoRow) {
  open_database(db_path());
  const std::string first = dump_database(db_path());
  open_database(db_path());
  EXPECT_EQ(dump_database(db_path()), first);
}

TEST_F(SchemaTest, OldLayoutGainsEveryColumnAndKeepsItsRows) {
  run_sql(db_path(), schema_fixture("old_layout.sql"));
  auto conn = open_database(db_path());
  const Golden expected = read_golden();
  for (const char* table : {"products", "contacts", "documents", "document_items", "installment_sales", "notifications",
                            "expense_categories", "cheques_issued", "contact_payment_consumptions"}) {
    const auto cols = columns_of(*conn, table);
    const auto& want = expected.tables.at(table);
    EXPECT_EQ(std::set<std::string>(cols.begin(), cols.end()), std::set<std::string>(want.begin(), want.end()))
        << table;
  }
  EXPECT_EQ(columns_of(*conn, "notifications").back(), "remote_id");
  EXPECT_EQ(read_book(*conn).index_sql, expected.index_sql);

  const std::pair<const char*, const char*> figures[] = {
      // The new line_total of an existing line is its real total, not the column default 0.
      {"SELECT line_total FROM document_items WHERE id = 1", "253"},
      {"SELECT profit_method FROM installment_sales WHERE id = 1", "simple"},
      {"SELECT address_detail || '/' || phone_fax || '/' || type FROM contacts WHERE id = 1", "Tehran/0912/customer"},
      {"SELECT item_type FROM products WHERE id = 1", "good"},
      {"SELECT document_type || '/' || status || '/' || invoice_kind FROM documents WHERE id = 1",
       "sale/confirmed/invoice"},
      {"SELECT COALESCE(sayadi_number, 'none') FROM cheques_issued WHERE id = 1", "none"},
      {"SELECT title FROM notifications WHERE id = 1", "hello"},
  };
  for (const auto& [sql, value] : figures) EXPECT_EQ(scalar(*conn, sql), value) << sql;
}

struct FailingOpen {
  const char* name;
  const char* fixture_sql;
  const char* error;
};

TEST_F(SchemaTest, FailingStepEndsTheOpenWithTheEngineTextAndChangesNothing) {
  const FailingOpen cases[] = {
      // An index holds the name, so the notifications table is never made and the add-column fails.
      {"missing table", "DROP TABLE notifications; CREATE TABLE misc (x); CREATE INDEX notifications ON misc(x);",
       "no such table: notifications"},
      {"view in place of a table", "DROP TABLE notifications; CREATE VIEW notifications AS SELECT 1 AS id;",
       "Cannot add a column to a view"},
  };
  for (const FailingOpen& c : cases) {
    SCOPED_TRACE(c.name);
    TempHome home;
    const std::string path = (home.root() / "book.db").string();
    run_sql(path, schema_fixture("old_layout.sql"));
    run_sql(path, c.fixture_sql);
    const std::string before = dump_database(path);
    try {
      open_database(path);
      ADD_FAILURE() << "opened";
    } catch (const AppError& e) {
      EXPECT_EQ(std::string(e.what()), c.error);
    }
    EXPECT_EQ(dump_database(path), before);
  }
}

TEST_F(SchemaTest, FailedOpenOfANewFileLeavesNoTablesAndTheNextOpenSucceeds) {
  run_sql(db_path(), "CREATE TABLE misc (x); CREATE INDEX notifications ON misc(x);");
  EXPECT_THROW(open_database(db_path()), AppError);
  auto raw = raw_connection(db_path());
  EXPECT_EQ(scalar(*raw, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table'"), "1");
  raw->execute_batch("DROP INDEX notifications");
  raw.reset();
  auto conn = open_database(db_path());
  EXPECT_EQ(scalar(*conn, "SELECT COUNT(*) FROM roles"), "6");
}

TEST_F(SchemaTest, AddColumnToleratesOnlyADuplicateColumn) {
  auto conn = raw_connection(db_path());
  conn->execute_batch("CREATE TABLE contacts (id INTEGER PRIMARY KEY, name TEXT)");
  add_column_if_missing(*conn, "ALTER TABLE contacts ADD COLUMN city TEXT");
  add_column_if_missing(*conn, "ALTER TABLE contacts ADD COLUMN CITY TEXT");
  EXPECT_EQ(table_column_names(*conn, "contacts"), (std::vector<std::string>{"id", "name", "city"}));
  try {
    add_column_if_missing(*conn, "ALTER TABLE tags ADD COLUMN note TEXT");
    FAIL() << "added";
  } catch (const AppError& e) {
    EXPECT_EQ(std::string(e.what()), "no such table: tags");
  }
}

TEST_F(SchemaTest, ColumnAndEmptinessHelpers) {
  auto conn = raw_connection(db_path());
  conn->execute_batch("CREATE TABLE tags (Id INTEGER PRIMARY KEY, name TEXT)");
  EXPECT_TRUE(table_column_names(*conn, "contacts").empty());
  EXPECT_TRUE(table_is_empty(*conn, "tags"));
  conn->execute("INSERT INTO tags (name) VALUES ('x')");
  EXPECT_FALSE(table_is_empty(*conn, "tags"));
  try {
    table_is_empty(*conn, "contacts");
    FAIL() << "counted a missing table";
  } catch (const AppError& e) {
    EXPECT_EQ(std::string(e.what()), "no such table: contacts");
  }
  // Only the tables of the format ever reach the SQL text.
  EXPECT_THROW(table_is_empty(*conn, "tags; DROP TABLE tags"), AppError);
  EXPECT_THROW(table_column_names(*conn, "tags)"), AppError);
  EXPECT_EQ(scalar(*conn, "SELECT COUNT(*) FROM tags"), "1");

  const std::vector<std::string> cols = table_column_names(*conn, "tags");
  EXPECT_EQ(pick_column_name(cols, "id", "NULL"), "id");  // stored as "Id": the caller's spelling
  EXPECT_EQ(pick_column_name(cols, "NAME", "NULL"), "NAME");
  EXPECT_EQ(pick_column_name(cols, "slot", "0"), "0");
  EXPECT_EQ(pick_column_name({}, "id", "CURRENT_TIMESTAMP"), "CURRENT_TIMESTAMP");
}

TEST_F(SchemaTest, FillStatementsGiveTheExpectedFigures) {
  open_database(db_path());
  run_sql(db_path(), schema_fixture("fills.sql"));
  auto conn = open_database(db_path());
  const std::pair<const char*, const char*> figures[] = {
      {"SELECT payment_type || '/' || invoice_kind || '/' || document_type || '/' || status FROM documents WHERE id = 1",
       "cash/invoice/purchase/confirmed"},
      // Partial: 300 of the completed payments count, the pending 200 does not.
      {"SELECT paid_amount || '/' || remaining_amount FROM documents WHERE id = 1", "300/700"},
      {"SELECT paid_amount || '/' || remaining_amount FROM documents WHERE id = 2", "500/0"},
      // A blank status counts as unpaid; paying more than is owed leaves nothing, never less.
      {"SELECT type || '/' || paid_amount || '/' || remaining_amount FROM documents WHERE id = 3", "sale/1000/0"},
      {"SELECT paid_amount || '/' || remaining_amount FROM documents WHERE id = 4", "0/600"},
      {"SELECT line_total FROM document_items WHERE id = 1", "253"},
      {"SELECT line_total FROM document_items WHERE id = 2", "0"},  // a zero total is kept
      {"SELECT line_total FROM document_items WHERE id = 3", "77"},
      {"SELECT item_type FROM products WHERE id = 11", "good"},
      {"SELECT suggested_sale_price FROM product_cost_layers WHERE id = 1", "4000"},
      {"SELECT suggested_sale_price FROM product_cost_layers WHERE id = 2", "5"},
      {"SELECT type || '/' || address_detail || '/' || phone_fax FROM contacts WHERE id = 11", "customer/Tehran/0912"},
      {"SELECT type || '/' || address_detail || '/' || phone_fax FROM contacts WHERE id = 12", "supplier/Kept/2"},
      {"SELECT value FROM settings WHERE key = 'seller_address_detail'", "Main st"},
      {"SELECT group_concat(id || '=' || expense_day, ' ') FROM (SELECT * FROM expenses ORDER BY id)",
       "1=2024-07-30 2=2025-03-21 3=2025-03-21 4= 5=2024-01-01"},
      {"SELECT income_day FROM incomes WHERE id = 1", "2025-03-20"},
  };
  for (const auto& [sql, value] : figures) EXPECT_EQ(scalar(*conn, sql), value) << sql;
}

// A book from before the records kept their day: the day column is added, every record's day
// filled from its date, and the index made.
TEST_F(SchemaTest, RecordsOfABookWithoutTheirDayGetIt) {
  open_database(db_path());
  run_sql(db_path(), schema_fixture("fills.sql"));
  run_sql(db_path(),
          "DROP INDEX idx_expenses_day; ALTER TABLE expenses DROP COLUMN expense_day;"
          "DROP INDEX idx_incomes_day; ALTER TABLE incomes DROP COLUMN income_day;");
  auto conn = open_database(db_path());
  const std::pair<const char*, const char*> figures[] = {
      {"SELECT group_concat(id || '=' || expense_day, ' ') FROM (SELECT * FROM expenses ORDER BY id)",
       "1=2024-07-30 2=2025-03-21 3=2025-03-21 4= 5=2024-01-01"},
      {"SELECT income_day FROM incomes WHERE id = 1", "2025-03-20"},
      {"SELECT COUNT(*) FROM sqlite_master WHERE name IN ('idx_expenses_day', 'idx_incomes_day')", "2"},
  };
  for (const auto& [sql, value] : figures) EXPECT_EQ(scalar(*conn, sql), value) << sql;
}

TEST_F(SchemaTest, SellerAddressIsCopiedOnlyIntoABlankDetail) {
  const std::pair<const char*, const char*> cases[] = {
      {"UPDATE settings SET value = 'Kept' WHERE key = 'seller_address_detail';"
       "UPDATE settings SET value = 'Main st' WHERE key = 'seller_address';",
       "Kept"},
      {"UPDATE settings SET value = '  ' WHERE key = 'seller_address';", ""},
  };
  for (const auto& [sql, detail] : cases) {
    TempHome home;
    const std::string path = (home.root() / "book.db").string();
    open_database(path);
    run_sql(path, sql);
    auto conn = open_database(path);
    EXPECT_EQ(scalar(*conn, "SELECT value FROM settings WHERE key = 'seller_address_detail'"), detail) << sql;
  }
}

// A book from before the records kept their day, 3,000 expenses, with 16 bytes of 0xFF over two of
// the expense table's leaf pages: the day fill meets the damage when it writes. The program still
// starts on it, without the fill, so that the book's health, backup and restore can be reached; the
// fill, undone whole, is tried again at the next start.
TEST_F(SchemaTest, DamagedPagesUnderTheDayFillOfAnOlderBookDoNotStopTheStart) {
  const std::string book = (home_.app_dir() / "varqesh.db").string();
  std::filesystem::create_directories(home_.app_dir());
  open_database(book);
  run_sql(book,
          "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
          "INSERT INTO expenses (expense_number, expense_date, category_id, amount, total_amount, description) "
          "SELECT printf('EXP-%06d', i), printf('1403/%02d/%02d', i % 12 + 1, i % 28 + 1), 1, i * 1000, i * 1000, "
          "'expense ' || i FROM n;"
          "DROP INDEX idx_expenses_day; ALTER TABLE expenses DROP COLUMN expense_day;");
  std::vector<int64_t> leaves;
  int64_t page_size = 0;
  {
    auto raw = raw_connection(book);
    raw->execute_batch("PRAGMA wal_checkpoint(TRUNCATE)");
    page_size = raw->query_integer("PRAGMA page_size");
    leaves = raw->query_rows("SELECT pageno FROM dbstat WHERE name = 'expenses' AND pagetype = 'leaf' ORDER BY pageno",
                             {}, [](const Row& r) { return r.integer(0); });
  }
  ASSERT_GE(leaves.size(), 40u);
  {
    std::fstream file(book, std::ios::in | std::ios::out | std::ios::binary);
    const std::string damage(16, '\xff');
    for (const int64_t page : {leaves[10], leaves[30]}) {
      file.seekp((page - 1) * page_size + page_size / 2);
      file.write(damage.data(), static_cast<std::streamsize>(damage.size()));
    }
  }
  const auto no_server = [](AppHandle&, uint16_t) {};
  for (int start = 1; start <= 2; ++start) {
    SCOPED_TRACE(start);
    AppHandle app;
    ASSERT_NO_THROW(setup_app(app, no_server));
    {
      auto guard = app.lock_db();
      EXPECT_EQ(
          scalar(guard.conn(), "SELECT group_concat(COALESCE(expense_day, '-')) FROM expenses WHERE id IN (1, 3000)"),
          "-,-");
      EXPECT_EQ(scalar(guard.conn(), "SELECT COUNT(*) FROM sqlite_master WHERE name = 'idx_expenses_day'"), "0");
    }
    const Reply health = run_command_blocking(app, "get_database_health", Json::object());
    ASSERT_TRUE(health.ok) << health.error;
    EXPECT_EQ(health.value["integrityOk"], false);
    EXPECT_EQ(health.value["integrityErrors"], Json::parse(R"(["database disk image is malformed"])"));
    const Reply backup =
        run_command_blocking(app, "backup_database", Json{{"targetPath", (home_.root() / "damaged.zip").string()}});
    EXPECT_TRUE(backup.ok) << backup.error;
  }
  // A sound backup taken elsewhere puts a sound book in its place.
  const std::string sound = (home_.root() / "sound.zip").string();
  {
    TempHome elsewhere;
    AppHandle app;
    setup_app(app, no_server);
    ASSERT_TRUE(run_command_blocking(app, "backup_database", Json{{"targetPath", sound}}).ok);
  }
  AppHandle app;
  setup_app(app, no_server);
  const Reply restore = run_command_blocking(app, "restore_database", Json{{"sourcePath", sound}});
  ASSERT_TRUE(restore.ok) << restore.error;
  EXPECT_EQ(run_command_blocking(app, "get_database_health", Json::object()).value["integrityOk"], true);
}

}  // namespace
}  // namespace varqesh::testing
