// Default data: what a new book holds, what every later open brings back (and what it must not),
// and the category seed as clearing all data uses it.
#include <gtest/gtest.h>

#include "db/seeds.h"
#include "schema_test_util.h"
#include "support/texts.h"
#include "util/json.h"

namespace varqesh::testing {
namespace {

// The path lies in a fresh private folder, so the open has to create the book and seed it. Each
// query folds its result into one value, because scalar reads just the first column of the first
// row. Lists go through group_concat over a subquery that sorts them first.
TEST_F(SchemaTest, NewBookHoldsTheDefaultRows) {
  auto conn = open_database(db_path());
  // Expected figures are text, since scalar returns text. The grant counts fit together: the
  // administrator has 9, and the listed roles add 3 for accountant, 2 for cashier, 3 for
  // sales_operator, 1 for viewer and 1 for warehouse_keeper, giving 19. SUM(parent_id IS NULL)
  // counts roots, so 51/10 means 10 roots and 41 children. On an empty table that SUM is NULL,
  // which turns the whole concatenation into "NULL" instead of "0/0".
  const std::pair<const char*, const char*> figures[] = {
      {"SELECT COUNT(*) FROM settings", "31"},
      {"SELECT value FROM settings WHERE key = 'default_categories_seeded'", "true"},
      {"SELECT value FROM settings WHERE key = 'font_family'", "Vazirmatn FD"},
      {"SELECT value FROM settings WHERE key = 'currency_preset'", "toman"},
      {"SELECT value FROM settings WHERE key = 'invoice_account_summary_mode'", "none"},
      {"SELECT COUNT(*) FROM settings WHERE value = ''", "17"},
      {"SELECT group_concat(id || ':' || name, ',') FROM (SELECT id, name FROM roles ORDER BY id)",
       "1:admin,2:sales_operator,3:cashier,4:warehouse_keeper,5:accountant,6:viewer"},
      {"SELECT COUNT(*) FROM permissions", "9"},
      {"SELECT COUNT(*) FROM role_permissions WHERE role_id = 1", "9"},
      {"SELECT COUNT(*) FROM role_permissions", "19"},
      {"SELECT group_concat(k, ',') FROM (SELECT r.name || '=' || p.key AS k FROM role_permissions g "
       "JOIN roles r ON r.id = g.role_id JOIN permissions p ON p.id = g.permission_id WHERE r.id > 1 ORDER BY k)",
       "accountant=accounts.manage,accountant=cashflow.manage,accountant=customers.manage,"
       "cashier=accounts.manage,cashier=cashflow.manage,sales_operator=accounts.manage,"
       "sales_operator=cashflow.manage,sales_operator=customers.manage,viewer=settings.view,"
       "warehouse_keeper=cashflow.manage"},
      {"SELECT id || '|' || name || '|' || account_type || '|' || initial_balance || '|' || balance || '|' || "
       "is_default || '|' || is_active FROM financial_accounts",
       "1|صندوق|cash|0|0|1|1"},
      {"SELECT COUNT(*) || '/' || SUM(parent_id IS NULL) FROM expense_categories", "51/10"},
      {"SELECT COUNT(*) || '/' || SUM(parent_id IS NULL) FROM income_categories", "13/3"},
      {"SELECT group_concat(sort_order, ',') FROM (SELECT sort_order FROM expense_categories "
       "WHERE parent_id IS NULL ORDER BY id)",
       "0,1,2,3,4,5,6,7,8,9"},
      {"SELECT group_concat(c.sort_order, ',') FROM expense_categories c JOIN expense_categories r "
       "ON r.id = c.parent_id WHERE r.sort_order = 0 AND r.parent_id IS NULL",
       "0,1,2,3,4,5"},
      {"SELECT COUNT(*) FROM expense_categories WHERE is_active != 1 OR description IS NOT NULL", "0"},
      {"SELECT COUNT(*) FROM users", "0"},
  };
  // EXPECT lets the remaining figures run after a mismatch, and the streamed query tells which one
  // failed. A missing row shows up as "<no row>", so it cannot pass for an empty value.
  for (const auto& [sql, value] : figures) EXPECT_EQ(scalar(*conn, sql), value) << sql;

  // These texts are kept apart from the figures because they are compared without zero-width
  // non-joiners. The literals here are written without them, so just the stored side is stripped.
  const std::pair<const char*, const char*> titles[] = {
      {"SELECT title FROM roles WHERE name = 'sales_operator'", "تنخواهگردان"},
      {"SELECT title FROM roles WHERE name = 'warehouse_keeper'", "ثبتکننده هزینه"},
      {"SELECT title FROM roles WHERE name = 'viewer'", "مشاهدهگر"},
      {"SELECT title FROM permissions WHERE key = 'customers.manage'", "مدیریت طرفحسابها"},
      {"SELECT title FROM permissions WHERE key = 'accounts.manage'", "مدیریت حسابهای بانکی و صندوق"},
      {"SELECT name FROM cheque_print_templates", "قالب پیشفرض"},
      {"SELECT group_concat(name, '|') FROM (SELECT name FROM income_categories WHERE parent_id IS NULL ORDER BY id)",
       "شارژ تنخواه|برگشت وجه|سایر درآمدها"},
      {"SELECT name FROM expense_categories WHERE parent_id IS NULL AND sort_order = 1", "قبوض و هزینههای ثابت"},
  };
  for (const auto& [sql, text] : titles) EXPECT_EQ(without_zwnj(scalar(*conn, sql)), text) << sql;
}

// The layout is one JSON text in a single column. It is checked first as bytes, then as a parse
// and dump round trip, and last member by member, so a reordering fails even where each value is
// right.
TEST_F(SchemaTest, DefaultChequeLayoutKeepsItsMemberOrder) {
  auto conn = open_database(db_path());
  // The sizes are joined as SQL text, where a REAL would appear as 170.0. The figure therefore
  // also shows that both are held as integers.
  EXPECT_EQ(scalar(*conn, "SELECT width || 'x' || height || '/' || is_default FROM cheque_print_templates"),
            "170x85/1");
  const std::string items = scalar(*conn, "SELECT items FROM cheque_print_templates");
  EXPECT_EQ(items.size(), 809u);

  struct Item {
    const char* key;
    int x, y;
    const char* label;
    bool visible;
    int font_size;
  };
  // The sequence of these rows matters as much as their values, because the loop below pairs them
  // with the parsed members by position and not by key.
  const Item expected[] = {
      {"amount_text", 100, 50, "مبلغ به حروف", true, 14},
      {"amount_digit", 500, 50, "مبلغ فارسی", true, 14},
      {"amount_digit_english", 500, 80, "مبلغ انگلیسی", false, 16},
      {"receiver", 100, 100, "در وجه", true, 14},
      {"national_id", 400, 100, "کد ملی", false, 12},
      {"date_text", 300, 20, "تاریخ به حروف", true, 12},
      {"date_digit", 500, 20, "تاریخ به عدد", true, 14},
      {"description", 100, 150, "بابت", true, 12},
      {"sayadi_id", 50, 250, "شناسه صیادی", false, 16},
  };
  const Json parsed = Json::parse(items);
  // The compact, order-keeping form of the parsed text is the stored text itself.
  EXPECT_EQ(parsed.dump(), items);
  // This has to be an ASSERT: the loop indexes expected with i, and a layout with more than nine
  // entries would read past the end of the array.
  ASSERT_EQ(parsed.size(), std::size(expected));
  size_t i = 0;
  for (const auto& [key, item] : parsed.items()) {
    const Item& want = expected[i++];
    EXPECT_EQ(key, want.key);
    // The member names are collected and compared as a list. Looking each one up by name would
    // accept a different order or an additional member.
    std::vector<std::string> members;
    for (const auto& m : item.items()) members.push_back(m.key());
    EXPECT_EQ(members, (std::vector<std::string>{"x", "y", "label", "visible", "fontSize"})) << key;
    EXPECT_EQ(item["x"], want.x) << key;
    EXPECT_EQ(item["y"], want.y) << key;
    EXPECT_EQ(item["label"], want.label) << key;
    EXPECT_EQ(item["visible"], want.visible) << key;
    EXPECT_EQ(item["fontSize"], want.font_size) << key;
  }
}

// One scenario for an existing book. The change may hold several statements, since it runs as a
// batch, while the check must yield a single value for scalar to read.
struct ReopenRule {
  const char* name;
  const char* change_sql;  // run between two opens
  const char* check_sql;
  const char* expected;
};

// Each rule takes a book through open, change and open again, then reads one value. The pairs of
// similar rules mark the limits: what the second open restores, and what it must leave as the user
// had it.
TEST_F(SchemaTest, ReopenRulesBringBackWhatIsMissingAndOnlyThat) {
  // The category counts start from 51 expenses and 13 incomes. One deletion with the flag set
  // leaves 50. A rename without the flag keeps the renamed row and adds the default, giving 52.
  // The emptied tree returns to 51 beside 13 + 1 = 14 incomes. For grants, the accountant drops
  // from 3 to 2 and returns to 3, although the role is not empty, while sales_operator drops from
  // 3 to 2 and stays there. So accounts.manage is restored to the accountant by a rule of its own,
  // not by a general top-up.
  const ReopenRule rules[] = {
      {"a deleted default category stays deleted while the flag is set",
       "DELETE FROM expense_categories WHERE name = 'آژانس'", "SELECT COUNT(*) FROM expense_categories", "50"},
      {"an emptied expense tree comes back, incomes untouched",
       "DELETE FROM expense_categories; INSERT INTO income_categories (name) VALUES ('Mine');",
       "SELECT (SELECT COUNT(*) FROM expense_categories) || '/' || (SELECT COUNT(*) FROM income_categories)", "51/14"},
      {"a flag other than exactly true adds the missing defaults without duplicates",
       "DELETE FROM expense_categories WHERE name = 'آژانس';"
       "UPDATE settings SET value = 'TRUE' WHERE key = 'default_categories_seeded';",
       "SELECT COUNT(*) || '/' || (SELECT value FROM settings WHERE key = 'default_categories_seeded') "
       "FROM expense_categories",
       "51/true"},
      {"a renamed default category gets a new row under the default name",
       "UPDATE expense_categories SET name = 'Taxi' WHERE name = 'آژانس';"
       "DELETE FROM settings WHERE key = 'default_categories_seeded';",
       "SELECT COUNT(*) FROM expense_categories", "52"},
      {"a root the user made first becomes the parent of the default children",
       "DELETE FROM expense_categories; DELETE FROM settings WHERE key = 'default_categories_seeded';"
       "INSERT INTO expense_categories (id, name, sort_order) VALUES (500, 'ایاب و ذهاب', 7);",
       "SELECT COUNT(*) || '/' || (SELECT sort_order FROM expense_categories WHERE id = 500) "
       "FROM expense_categories WHERE parent_id = 500",
       "6/7"},
      {"the cash account comes back when no account is left", "DELETE FROM financial_accounts",
       "SELECT group_concat(name || ':' || account_type || ':' || is_default, ',') FROM financial_accounts",
       "صندوق:cash:1"},
      {"a book with any account gets no cash account",
       "DELETE FROM financial_accounts; INSERT INTO financial_accounts (name) VALUES ('Bank');",
       "SELECT group_concat(name, ',') FROM financial_accounts", "Bank"},
      {"the cheque layout comes back when none is left", "DELETE FROM cheque_print_templates",
       "SELECT COUNT(*) FROM cheque_print_templates WHERE is_default = 1", "1"},
      {"changed role and permission titles are put back",
       "UPDATE roles SET title = 'x' WHERE name IN ('sales_operator', 'cashier');"
       "UPDATE permissions SET title = 'y' WHERE key IN ('cashflow.manage', 'users.manage');",
       "SELECT group_concat(title, '|') FROM (SELECT 1 AS k, id, title FROM roles WHERE name IN ('sales_operator', "
       "'cashier') UNION ALL SELECT 2, id, title FROM permissions WHERE key IN ('cashflow.manage', 'users.manage') "
       "ORDER BY k, id)",
       // Only the two roles and two permissions named for it are reset; the others keep the user's title.
       "تنخواهگردان|x|مدیریت هزینه و شارژ تنخواه|y"},
      {"grants taken from the administrator and accounts.manage from the accountant come back",
       "DELETE FROM role_permissions WHERE role_id = 1 AND permission_id IN (1, 2);"
       "DELETE FROM role_permissions WHERE role_id = 5 AND permission_id = "
       "(SELECT id FROM permissions WHERE key = 'accounts.manage');",
       "SELECT (SELECT COUNT(*) FROM role_permissions WHERE role_id = 1) || '/' || "
       "(SELECT COUNT(*) FROM role_permissions WHERE role_id = 5)",
       "9/3"},
      {"a role left with no grant gets its defaults back", "DELETE FROM role_permissions WHERE role_id = 6",
       "SELECT p.key FROM role_permissions g JOIN permissions p ON p.id = g.permission_id WHERE g.role_id = 6",
       "settings.view"},
      {"a role with some grants is not topped up",
       "DELETE FROM role_permissions WHERE role_id = 2 AND permission_id = "
       "(SELECT id FROM permissions WHERE key = 'customers.manage')",
       "SELECT COUNT(*) FROM role_permissions WHERE role_id = 2", "2"},
      {"retired permissions go with their grants",
       "INSERT INTO permissions (id, key, title) VALUES (90, 'invoices.view', 't');"
       "INSERT INTO role_permissions (role_id, permission_id) VALUES (3, 90);",
       "SELECT (SELECT COUNT(*) FROM permissions WHERE id = 90) || '/' || "
       "(SELECT COUNT(*) FROM role_permissions WHERE permission_id = 90)",
       "0/0"},
      {"a user's setting keeps its value", "UPDATE settings SET value = 'dark' WHERE key = 'theme'",
       "SELECT value FROM settings WHERE key = 'theme'", "dark"},
  };
  for (const ReopenRule& rule : rules) {
    SCOPED_TRACE(rule.name);
    // A new folder for each rule keeps one rule's change out of the next, so the rows can be
    // reordered or extended freely.
    TempHome home;
    const std::string path = (home.root() / "book.db").string();
    // The first open creates and seeds the book. Its result is not kept, so the temporary is gone
    // before run_sql opens the same file.
    open_database(path);
    // This goes through a raw connection, which skips the opening sequence. Otherwise the seeds
    // could repair the change before the open under test.
    run_sql(path, rule.change_sql);
    auto conn = open_database(path);
    // Both sides are stripped because some expected texts are Persian. Plain figures such as
    // "51/14" pass through unchanged.
    EXPECT_EQ(without_zwnj(scalar(*conn, rule.check_sql)), without_zwnj(rule.expected));
  }
}

// Here the seed is called directly on an open connection, as opposed to the reopening used above.
TEST_F(SchemaTest, CategorySeedRefillsClearedTablesAndFailsWhole) {
  auto conn = open_database(db_path());
  // Removing the flag together with both trees means that a "true" read afterwards can come from
  // nowhere but the call being tested.
  conn->execute_batch(
      "DELETE FROM expense_categories; DELETE FROM income_categories;"
      "DELETE FROM settings WHERE key = 'default_categories_seeded';");
  seed_default_categories(*conn);
  EXPECT_EQ(scalar(*conn,
                   "SELECT (SELECT COUNT(*) FROM expense_categories) || '/' || "
                   "(SELECT COUNT(*) FROM income_categories) || '/' || "
                   "(SELECT value FROM settings WHERE key = 'default_categories_seeded')"),
            "51/13/true");

  // When the income tree cannot be written, neither the expense tree nor the flag is left behind.
  conn->execute_batch(
      "DELETE FROM expense_categories; DELETE FROM settings WHERE key = 'default_categories_seeded';"
      "DROP TABLE income_categories;");
  // The expense table is empty and still present when the call starts, while the income table is
  // gone. The failure therefore comes from the income part, and any expense rows found afterwards
  // would be leftovers of a half-finished seed.
  EXPECT_THROW(seed_default_categories(*conn), AppError);
  // Reading on the same connection is the stricter check: it would see even uncommitted rows, so
  // zero means that the work was undone and not merely left pending.
  EXPECT_EQ(scalar(*conn, "SELECT COUNT(*) FROM expense_categories"), "0");
  EXPECT_EQ(scalar(*conn, "SELECT COUNT(*) FROM settings WHERE key = 'default_categories_seeded'"), "0");
}

// The return value is the number of rows added. A key that is present counts as present even when
// its value is empty: seller_city answers 0 and keeps its empty text, while new_key answers 1.
TEST_F(SchemaTest, SettingIsInsertedOnlyWhenMissing) {
  auto conn = open_database(db_path());
  EXPECT_EQ(insert_setting_if_missing(*conn, "seller_city", "Shiraz"), 0);
  EXPECT_EQ(insert_setting_if_missing(*conn, "new_key", "v"), 1);
  EXPECT_EQ(scalar(*conn, "SELECT value FROM settings WHERE key = 'seller_city'"), "");
}

}  // namespace
}  // namespace varqesh::testing
