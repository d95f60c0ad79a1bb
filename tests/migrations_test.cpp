// Migrations of older files: the documents rebuild, the category rebuild, the legacy contact tags,
// the one-time stock repair, and a fault in the middle of each leaving the file as it was.
#include <gtest/gtest.h>

#include "db/migrations.h"
#include "schema_test_util.h"

namespace varqesh::testing {
namespace {

using Figures = std::vector<std::pair<std::string, std::string>>;

void expect_figures(Connection& conn, const Figures& figures) {
  // Values are compared as text, so a REAL column reads "2.0" and an integer "2". EXPECT lets the
  // remaining figures be checked after one fails.
  for (const auto& [sql, value] : figures) EXPECT_EQ(scalar(conn, sql), value) << sql;
}

TEST_F(SchemaTest, OldDocumentsTableIsRebuiltKeepingIdsAndLines) {
  // The old layout is written straight to the file, and the migration then runs as part of opening
  // it. That is the path a user's old book takes.
  run_sql(db_path(), schema_fixture("old_documents.sql"));
  auto conn = open_database(db_path());
  expect_figures(
      *conn,
      {
          {"SELECT group_concat(id || ':' || type || ':' || document_type, ',') FROM documents",
           "3:sale:sale,7:sale:sale"},
          {"SELECT invoice_kind || '/' || payment_type || '/' || adjustment_scope FROM documents WHERE id = 3",
           "invoice/cash/invoice"},
          {"SELECT description || '/' || total_amount || '/' || created_at || '/' || contact_id FROM documents WHERE id = 3",
           "first/1500/2023-05-01 10:00:00/1"},
          {"SELECT instr(lower(sql), 'check') FROM sqlite_master WHERE name = 'documents'", "0"},
          // The line survives the drop of its old table (no cascade) and got its total.
          {"SELECT document_id || ':' || line_total FROM document_items", "3:1500"},
          {"SELECT COUNT(*) FROM pragma_foreign_key_check", "0"},
          {"SELECT seq FROM sqlite_sequence WHERE name = 'documents'", "7"},
          {"SELECT COUNT(*) FROM sqlite_master WHERE name IN ('idx_documents_date', 'idx_documents_invoice_number')",
           "2"},
          {"PRAGMA user_version", "1"},
      });
  // Giving only a date shows that the other columns of the rebuilt table have defaults or allow
  // NULL. The id must be 8, following the carried-over counter of 7.
  conn->execute("INSERT INTO documents (date) VALUES ('2024-01-01')");
  EXPECT_EQ(conn->last_insert_rowid(), 8);
}

TEST_F(SchemaTest, OldDocumentWithoutDateIsRebuiltWithAnEmptyDate) {
  // The old table lets date be NULL; the rebuilt one does not. Such a row must not block every open.
  run_sql(db_path(), schema_fixture("old_documents.sql"));
  run_sql(db_path(), "INSERT INTO documents (id, type, date) VALUES (9, 'out', NULL)");
  auto conn = open_database(db_path());
  // quote() tells an empty date from a missing one: the converted row reads 9:'' where a NULL left
  // in place would read 9:NULL.
  expect_figures(
      *conn,
      {
          {"SELECT group_concat(id || ':' || quote(date), ',') FROM (SELECT id, date FROM documents ORDER BY id)",
           "3:'2023-05-01',7:'2023-06-01',9:''"},
          {"SELECT instr(lower(sql), 'check') FROM sqlite_master WHERE name = 'documents'", "0"},
      });
}

TEST_F(SchemaTest, DocumentsRebuildRunsOnlyOnTheOldCheck) {
  // The decision is made from the table's CREATE text. Upper or lower case, a blank before the
  // bracket and blanks between the values make no difference; a table without the check is left
  // alone.
  const std::pair<const char*, bool> cases[] = {
      {"CREATE TABLE documents (id INTEGER PRIMARY KEY, type TEXT CHECK(type IN ('in', 'out')), date TEXT, "
       "total_amount INTEGER)",
       true},
      {"CREATE TABLE documents (id INTEGER PRIMARY KEY, type TEXT Check (type IN ('in','out')), date TEXT, "
       "total_amount INTEGER)",
       true},
      // 'sale' anywhere in the text, here in a default, means the table is already past that layout.
      {"CREATE TABLE documents (id INTEGER PRIMARY KEY, type TEXT DEFAULT 'sale' CHECK(type IN ('in', 'out', 'sale')),"
       " date TEXT, total_amount INTEGER)",
       false},
      {"CREATE TABLE documents (id INTEGER PRIMARY KEY, type TEXT, date TEXT, total_amount INTEGER)", false},
  };
  for (const auto& [create, rebuilt] : cases) {
    // A raw connection to an empty in-memory database keeps the other steps of opening a book out
    // of the result, so a changed table can only come from the function under test.
    auto conn = raw_connection(":memory:");
    conn->execute_batch(create);
    migrate_documents_table(*conn);
    // Only the rebuilt table has the carried columns the old one lacked.
    EXPECT_EQ(scalar(*conn, "SELECT COUNT(*) FROM pragma_table_info('documents') WHERE name = 'payment_type'"),
              rebuilt ? "1" : "0")
        << create;
  }
  auto conn = raw_connection(":memory:");
  migrate_documents_table(*conn);  // no documents table: nothing to do
  EXPECT_EQ(scalar(*conn, "SELECT COUNT(*) FROM sqlite_master"), "0");
}

TEST_F(SchemaTest, GloballyUniqueCategoryTableIsRebuiltToNamesPerParent) {
  run_sql(db_path(), schema_fixture("old_categories.sql"));
  auto conn = open_database(db_path());
  // The category ids 5 and 9 survive, so the expense pointing at 5 still finds its category. The
  // count of 53 is the two old rows plus the 51 of the default tree.
  expect_figures(
      *conn, {
                 {"SELECT name || '/' || description || '/' || is_active || '/' || created_at || '/' || "
                  "COALESCE(parent_id, 'NULL') || '/' || sort_order FROM expense_categories WHERE id = 5",
                  "Fuel/car/0/2022-01-01 00:00:00/NULL/0"},
                 {"SELECT name || '/' || created_at FROM expense_categories WHERE id = 9", "Rent/2022-02-02 00:00:00"},
                 {"SELECT instr(lower(sql), 'unique') FROM sqlite_master WHERE name = 'expense_categories'", "0"},
                 {"SELECT category_id FROM expenses WHERE id = 1", "5"},
                 {"SELECT COUNT(*) FROM pragma_foreign_key_check", "0"},
                 {"SELECT COUNT(*) FROM expense_categories", "53"},  // the two old rows and the default tree
             });
  // A name may now repeat under a different parent, so 'Fuel' under 9 stands beside the top-level
  // 'Fuel'. The second top-level one must still be refused: a plain UNIQUE over name and parent_id
  // would let it in, because SQLite treats NULL parents as distinct.
  conn->execute("INSERT INTO expense_categories (name, parent_id) VALUES ('Fuel', 9)");
  EXPECT_THROW(conn->execute("INSERT INTO expense_categories (name) VALUES ('Fuel')"), AppError);
  EXPECT_THROW(conn->execute("INSERT INTO expense_categories (name, parent_id) VALUES ('Fuel', 9)"), AppError);
}

TEST_F(SchemaTest, CategoryRebuildNeedsTheExactOldText) {
  struct Case {
    const char* name_column;
    bool rebuilt;
  };
  // Case is ignored when the CREATE text is matched, but word order and spacing are not: UNIQUE
  // before NOT NULL, or a second blank after TEXT, means no rebuild.
  const Case cases[] = {
      {"name TEXT NOT NULL UNIQUE", true},
      {"Name Text Not Null Unique", true},
      {"name TEXT UNIQUE NOT NULL", false},
      {"name TEXT  NOT NULL UNIQUE", false},
  };
  for (const Case& c : cases) {
    auto conn = raw_connection(":memory:");
    conn->execute_batch(std::string("CREATE TABLE income_categories (id INTEGER PRIMARY KEY AUTOINCREMENT, ") +
                        c.name_column +
                        ", sort_order INTEGER, created_at TEXT);"
                        "INSERT INTO income_categories (id, name, sort_order) VALUES (4, 'Top-up', NULL);");
    migrate_category_table(*conn, "income_categories");
    const auto cols = conn->query_rows("SELECT name FROM pragma_table_info('income_categories')", {},
                                       [](const Row& r) { return r.text(0); });
    // The table starts with four columns. Without a rebuild it gains one and has five; the rebuilt
    // layout has seven.
    EXPECT_EQ(cols.size(), c.rebuilt ? 7u : 5u) << c.name_column;
    // A NULL sort order becomes 0 in the rebuild and stays as it was otherwise.
    EXPECT_EQ(scalar(*conn, "SELECT COALESCE(sort_order, 'NULL') || '/' || name FROM income_categories"),
              c.rebuilt ? "0/Top-up" : "NULL/Top-up")
        << c.name_column;
    // Both indexes are expected whether or not the table was rebuilt.
    EXPECT_EQ(scalar(*conn,
                     "SELECT COUNT(*) FROM sqlite_master WHERE name IN "
                     "('idx_income_categories_name', 'idx_income_categories_parent')"),
              "2");
  }
  auto conn = raw_connection(":memory:");
  migrate_category_table(*conn, "expense_categories");  // missing table: nothing, not even indexes
  EXPECT_EQ(scalar(*conn, "SELECT COUNT(*) FROM sqlite_master"), "0");
  // The table is missing here as well, yet this call throws where the one above did nothing. A
  // name that is not a category table is refused whether or not the table exists.
  EXPECT_THROW(migrate_category_table(*conn, "expenses"), AppError);
}

// "slot:name" of every link of contact `id`, in slot order.
std::string links_of(Connection& conn, int id) {
  // group_concat over no rows gives NULL; COALESCE turns it into "" so that a contact without
  // links can be compared like the others.
  return scalar(conn,
                "SELECT COALESCE(group_concat(slot || ':' || name, ','), '') FROM (SELECT ct.slot, t.name "
                "FROM contact_tags ct JOIN tags t ON t.id = ct.tag_id WHERE ct.contact_id = " +
                    std::to_string(id) + " ORDER BY ct.slot)");
}

TEST_F(SchemaTest, LegacyTagListsMoveIntoSlots) {
  struct Case {
    const char* json;
    const char* links;
  };
  // Names are trimmed and blank ones dropped, and only the first six are kept. A repeated name
  // still uses up its place, so "z" in x,y,x,z lands in slot 4 and slot 3 stays empty. Text that
  // is not a JSON array made up of strings gives no links at all: in ["a", 3] even "a" is lost.
  const Case cases[] = {
      {R"(["Gold", "  Silver\t", ""])", "1:Gold,2:Silver"},
      {R"(["a","b","c","d","e","f","g","h","i"])", "1:a,2:b,3:c,4:d,5:e,6:f"},
      {R"(["x","y","x","z"])", "1:x,2:y,4:z"},
      {R"(["VIP","vip"])", "1:VIP,2:vip"},
      {"[1, 2]", ""},
      {R"({"a": "b"})", ""},
      {"Gold", ""},
      {R"(["a"] trailing)", ""},
      {R"(["a", 3])", ""},
  };
  // The first open creates the current tables. The lists are added afterwards, so it is the second
  // open that has to move them.
  open_database(db_path());
  {
    auto raw = raw_connection(db_path());
    int id = 1;
    for (const Case& c : cases) {
      // Ids run from 1 in the order of the cases, and the checks below count in the same way to
      // match each contact to its case.
      raw->execute("INSERT INTO contacts (id, name, tags) VALUES (?1, 'c', ?2)", {id++, c.json});
    }
    // A contact that already has a link keeps exactly that link.
    raw->execute_batch(
        "INSERT INTO contacts (id, name, tags) VALUES (100, 'linked', '[\"Other\"]');"
        "INSERT INTO tags (id, name) VALUES (50, 'Kept');"
        "INSERT INTO contact_tags (contact_id, tag_id, slot) VALUES (100, 50, 3);");
  }
  auto conn = open_database(db_path());
  int id = 1;
  for (const Case& c : cases) EXPECT_EQ(links_of(*conn, id++), c.links) << c.json;
  EXPECT_EQ(links_of(*conn, 100), "3:Kept");
  // For a contact that already has a link, the legacy list is not used at all, so not even an
  // unused tag is created from it.
  EXPECT_EQ(scalar(*conn, "SELECT COUNT(*) FROM tags WHERE name = 'Other'"), "0");
}

TEST_F(SchemaTest, RemovedTagsStayRemovedOnceTheContactsCodeForgetsTheLegacyList) {
  open_database(db_path());
  run_sql(db_path(), "INSERT INTO contacts (id, name, tags) VALUES (1, 'c', '[\"Gold\"]')");
  {
    auto conn = open_database(db_path());
    ASSERT_EQ(links_of(*conn, 1), "1:Gold");
    // What setting an empty tag list does: the links go, and the legacy list with them.
    conn->execute("DELETE FROM contact_tags WHERE contact_id = 1");
    // Without this call the contact would have a filled legacy list and no links, exactly like one
    // not migrated yet, and the next open would bring "Gold" back.
    forget_legacy_contact_tags(*conn, 1);
  }
  // Opening once more gives the migration its chance to run again; the tag must stay away and the
  // list must read as an empty array.
  auto conn = open_database(db_path());
  EXPECT_EQ(links_of(*conn, 1), "");
  EXPECT_EQ(scalar(*conn, "SELECT tags FROM contacts WHERE id = 1"), "[]");
}

TEST_F(SchemaTest, StockRepairGivesServiceProductsTheirStockAndMovements) {
  open_database(db_path());
  run_sql(db_path(), schema_fixture("stock_repair.sql"));
  auto conn = open_database(db_path());
  // Product 1 moves from service to good with stock 2.0: the sale of 3 takes it to -3.0 and the
  // purchase of 5 brings it to 2.0, so a balance below zero along the way is accepted. The
  // description ends with the document's reference number, or with its id when there is none.
  // Product 3 keeps its stock of 7.0.
  expect_figures(
      *conn,
      {
          {"SELECT item_type || '/' || current_stock FROM products WHERE id = 1", "good/2.0"},
          {"SELECT item_type FROM products WHERE id = 2", "service"},
          {"SELECT current_stock FROM products WHERE id = 3", "7.0"},
          {"SELECT group_concat(document_id || '|' || movement_date || '|' || movement_type || '|' || quantity || '|' || "
           "unit_price || '|' || balance_after || '|' || reference_number || '|' || description, ';') "
           "FROM (SELECT * FROM stock_movements ORDER BY id)",
           "1|2024-01-01|sale|3.0|200|-3.0|1024|فروش — 1024;2|2024-01-02|purchase|5.0|150|2.0||خرید — سند #2"},
          {"PRAGMA user_version", "1"},
      });
}

TEST_F(SchemaTest, StockRepairRunsOnlyWhileUserVersionIsBelowOne) {
  open_database(db_path());
  run_sql(db_path(), schema_fixture("stock_repair.sql") + "PRAGMA user_version = 1;");
  auto conn = open_database(db_path());
  expect_figures(*conn, {{"SELECT item_type FROM products WHERE id = 1", "service"},
                         {"SELECT COUNT(*) FROM stock_movements", "0"}});
}

TEST_F(SchemaTest, StockRepairSignsLinesAndSkipsPairsThatHaveMovements) {
  open_database(db_path());
  // Opening a new book leaves the version at 1, so it is set back to 0 here to let the repair run
  // again. Document 1 comes with a movement, while document 2 has two lines for the same product
  // and none.
  run_sql(db_path(), R"SQL(
    INSERT INTO products (id, code, name, item_type) VALUES (1, 'S1', 'S', 'service');
    INSERT INTO documents (id, date, document_type) VALUES (1, 'd1', 'return_purchase'), (2, 'd2', 'return_sale');
    INSERT INTO document_items (document_id, product_id, quantity, unit_price) VALUES
      (1, 1, -2, 10), (2, 1, 4, 10), (2, 1, 1, 10);
    INSERT INTO stock_movements (product_id, document_id, movement_date, movement_type, quantity)
      VALUES (1, 1, 'd1', 'manual', 2);
    PRAGMA user_version = 0;
  )SQL");
  auto conn = open_database(db_path());
  // The running stock goes 2, 6, 7 over the three lines. The movement for document 2 is written at
  // its first line, hence quantity 4.0 and balance 6.0, while the product ends at 7.0.
  expect_figures(*conn,
                 {
                     // return_purchase of -2 adds 2; the return_sale lines add 4 and 1.
                     {"SELECT current_stock FROM products WHERE id = 1", "7.0"},
                     // Document 1 had a movement already; document 2 gets one, for its first line, after both count.
                     {"SELECT group_concat(document_id || '|' || movement_type || '|' || quantity || '|' || "
                      "COALESCE(balance_after, 'NULL'), ';') FROM (SELECT * FROM stock_movements ORDER BY id)",
                      "1|manual|2.0|NULL;2|return_sale|4.0|6.0"},
                 });
}

// One migration to interrupt: the starting layout, the SQL that makes a late step fail, and a part
// of the message expected from it.
struct InjectedFault {
  const char* name;
  // Null when fault_sql brings its own rows.
  const char* fixture;  // laid out on an empty file, or on a current book when `on_book`
  bool on_book;
  const char* fault_sql;
  // Searched for inside the message, so the text the engine puts around it does not matter.
  const char* error_part;
};

TEST_F(SchemaTest, FaultInTheMiddleOfEachMigrationLeavesTheFileAsItWas) {
  // Each fault strikes after the migration has already changed something, since a failure at the
  // first step would not show whether earlier work is undone. For the contact tags, contact 1's
  // "Gold" can go in before contact 2's "Boom" is refused.
  const InjectedFault cases[] = {
      // A view on the old table blocks the rename after the copy and the drop.
      {"documents rebuild", "old_documents.sql", false, "CREATE VIEW doc_view AS SELECT id FROM documents;",
       "error in view doc_view"},
      {"category rebuild", "old_categories.sql", false, "CREATE VIEW cat_view AS SELECT id FROM expense_categories;",
       "error in view cat_view"},
      // The second movement is refused after the products were changed and the first movement written.
      {"stock repair", "stock_repair.sql", true,
       "CREATE TRIGGER no_purchase BEFORE INSERT ON stock_movements WHEN NEW.movement_type = 'purchase' "
       "BEGIN SELECT RAISE(ABORT, 'injected fault'); END;",
       "injected fault"},
      {"contact tags", nullptr, true,
       "INSERT INTO contacts (id, name, tags) VALUES (1, 'a', '[\"Gold\"]'), (2, 'b', '[\"Boom\"]');"
       "CREATE TRIGGER no_boom BEFORE INSERT ON tags WHEN NEW.name = 'Boom' "
       "BEGIN SELECT RAISE(ABORT, 'injected fault'); END;",
       "injected fault"},
  };
  for (const InjectedFault& c : cases) {
    SCOPED_TRACE(c.name);
    TempHome home;
    const std::string path = (home.root() / "book.db").string();
    if (c.on_book) {
      open_database(path);
      // The open above has set the version to 1, and at that value the stock repair would be
      // skipped and its fault never reached.
      run_sql(path, "PRAGMA user_version = 0;");
    }
    // The fixture goes in before the fault, so the trigger or view cannot interfere with laying
    // out the starting data.
    if (c.fixture) run_sql(path, schema_fixture(c.fixture));
    run_sql(path, c.fault_sql);
    const std::string before = dump_database(path);
    try {
      open_database(path);
      // Records the failure without leaving the test, so the file is still compared and the
      // remaining cases still run.
      ADD_FAILURE() << "opened";
    } catch (const AppError& e) {
      EXPECT_NE(std::string(e.what()).find(c.error_part), std::string::npos) << e.what();
    }
    // SQLite can roll back table changes as well as rows, so the renames, drops and copies must
    // all be undone, together with any tables the failed open had added.
    EXPECT_EQ(dump_database(path), before);
  }
}

}  // namespace
}  // namespace varqesh::testing
