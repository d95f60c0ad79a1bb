// Default data. Persian names keep the zero-width non-joiner (U+200C, written \u200c below) where
// the spelling joins two parts of a word with a half-space; category names are matched exactly by
// the name-per-parent unique index, so they must be spelled as earlier releases stored them.
#include "db/seeds.h"

#include "db/schema.h"

namespace varqesh {

// Supplies the default rows of a database and the steps that insert them. Role and permission data
// is returned as SQL text for the caller to run, while settings, the print template, the cash
// account and the categories are written through the connection. The seed functions check what is
// already stored, so a repeated run keeps the user's rows. Seeding of settings, template and
// account drops an AppError, whereas category seeding passes insert errors on after its savepoint
// rolls back. Reseeding calls the two plain insert helpers directly, without their row counts.
const char* const kDefaultChequePrintItems =
    R"({"amount_text":{"x":100,"y":50,"label":"مبلغ به حروف","visible":true,"fontSize":14},)"
    R"("amount_digit":{"x":500,"y":50,"label":"مبلغ فارسی","visible":true,"fontSize":14},)"
    R"("amount_digit_english":{"x":500,"y":80,"label":"مبلغ انگلیسی","visible":false,"fontSize":16},)"
    R"("receiver":{"x":100,"y":100,"label":"در وجه","visible":true,"fontSize":14},)"
    R"("national_id":{"x":400,"y":100,"label":"کد ملی","visible":false,"fontSize":12},)"
    R"("date_text":{"x":300,"y":20,"label":"تاریخ به حروف","visible":true,"fontSize":12},)"
    R"("date_digit":{"x":500,"y":20,"label":"تاریخ به عدد","visible":true,"fontSize":14},)"
    R"("description":{"x":100,"y":150,"label":"بابت","visible":true,"fontSize":12},)"
    R"("sayadi_id":{"x":50,"y":250,"label":"شناسه صیادی","visible":false,"fontSize":16}})";

namespace {

// Inserts without looking for an existing row, so the caller must know the table is empty:
// seed_default_cheque_template counts first, reseed_cleared_tables relies on the clearing. The
// JSON is bound as ?1, so its quotes need no SQL escaping.
void insert_default_cheque_template(Connection& conn) {
  conn.execute(
      "INSERT INTO cheque_print_templates (name, width, height, items, is_default) "
      "VALUES ('قالب پیش‌فرض', 170, 85, ?1, 1)",
      {kDefaultChequePrintItems});
}

// Like the template insert, this adds a row on every call and lets an error reach the caller.
void insert_default_cash_account(Connection& conn) {
  conn.execute(
      "INSERT INTO financial_accounts (name, account_type, initial_balance, balance, is_default, is_active) "
      "VALUES ('صندوق', 'cash', 0, 0, 1, 1)");
}

}  // namespace

// List position matters: insert_category_tree stores it as sort_order, counted from 0 among the
// roots and again within each root. Reordering therefore affects newly inserted rows, not those
// already stored. The tree is built on the first call and later calls return the same object.
const CategoryTree& default_expense_categories() {
  static const CategoryTree tree = {
      {"ایاب و ذهاب",
       {"اسنپ / تپسی", "پیک موتوری", "آژانس", "تاکسی و اتوبوس و مترو", "بنزین و سوخت", "پارکینگ و عوارض"}},
      {"قبوض و هزینه\u200cهای ثابت",
       {"قبض آب", "قبض برق", "قبض گاز", "قبض تلفن ثابت", "شارژ اینترنت", "شارژ ساختمان", "اجاره"}},
      {"ملزومات اداری", {"لوازم\u200cالتحریر", "کاغذ و پرینت", "کارتریج و تونر", "تجهیزات و لوازم جانبی"}},
      {"پذیرایی و آبدارخانه",
       {"چای و قهوه و شکر", "میوه و شیرینی", "آب معدنی", "ظروف یکبار مصرف", "ناهار و غذای پرسنل"}},
      {"تعمیر و نگهداری", {"تعمیرات ساختمان", "تعمیر تجهیزات و لوازم", "سرویس و تعمیر خودرو", "نظافت و خدمات"}},
      {"حمل و نقل کالا", {"باربری", "پست و تیپاکس", "بسته\u200cبندی"}},
      {"تبلیغات و بازاریابی", {"چاپ و تبلیغات محیطی", "تبلیغات اینترنتی", "هدایای تبلیغاتی"}},
      {"حقوق و پرسنلی", {"حقوق و دستمزد", "اضافه\u200cکاری", "پاداش و عیدی", "بیمه"}},
      {"مالی و بانکی", {"کارمزد بانکی", "مالیات", "عوارض", "جریمه"}},
      {"سایر هزینه\u200cها", {"متفرقه"}},
  };
  return tree;
}

// Follows the same position rule: the first root gets sort_order 0 and its five children get 0 to
// 4.
const CategoryTree& default_income_categories() {
  static const CategoryTree tree = {
      {"شارژ تنخواه", {"واریز نقدی", "کارت به کارت", "واریز بانکی", "چک", "شارژ اولیه دوره"}},
      {"برگشت وجه", {"برگشت از خرید", "مرجوعی تأمین\u200cکننده", "تسویه علی\u200cالحساب"}},
      {"سایر درآمدها", {"فروش ضایعات", "متفرقه"}},
  };
  return tree;
}

// Permissions are added with INSERT ... WHERE NOT EXISTS rather than INSERT OR IGNORE: an ignored
// row still moves the AUTOINCREMENT counter, so every open would burn ids and rewrite sqlite_sequence.
// Titles are set only where they differ: an open that has nothing to change writes nothing, so a
// book on a full disk still opens.
std::string access_seed_script() {
  // Statement order matters. Roles and permissions come before the grants that select from them,
  // and retired grants are deleted before their permissions, because that DELETE finds the ids
  // through the permission rows. Role 1 receives every permission on each run. The other roles get
  // their defaults only while they hold no grant at all, so an edited set is kept but a fully
  // emptied one is filled again. IS NOT also treats a NULL title as different, which <> would not.
  return R"SQL(
INSERT OR IGNORE INTO roles (id, name, title) VALUES
  (1, 'admin', 'مدیر'),
  (2, 'sales_operator', 'تنخواه‌گردان'),
  (3, 'cashier', 'صندوقدار'),
  (4, 'warehouse_keeper', 'ثبت‌کننده هزینه'),
  (5, 'accountant', 'حسابدار'),
  (6, 'viewer', 'مشاهده‌گر');
UPDATE roles SET title = 'تنخواه‌گردان' WHERE name = 'sales_operator' AND title IS NOT 'تنخواه‌گردان';
UPDATE roles SET title = 'ثبت‌کننده هزینه' WHERE name = 'warehouse_keeper' AND title IS NOT 'ثبت‌کننده هزینه';
INSERT INTO permissions (key, title) SELECT v.column1, v.column2 FROM (VALUES
  ('customers.manage', 'مدیریت طرف‌حساب‌ها'),
  ('cashflow.manage', 'مدیریت هزینه و شارژ تنخواه'),
  ('settings.manage', 'مدیریت تنظیمات'),
  ('settings.view', 'مشاهده تنظیمات'),
  ('settings.update', 'ویرایش تنظیمات'),
  ('settings.backup.create', 'گرفتن پشتیبان'),
  ('settings.backup.restore', 'بازیابی پشتیبان'),
  ('users.manage', 'مدیریت کاربران'),
  ('accounts.manage', 'مدیریت حساب‌های بانکی و صندوق')) AS v
  WHERE NOT EXISTS (SELECT 1 FROM permissions p WHERE p.key = v.column1);
UPDATE permissions SET title = 'مدیریت طرف‌حساب‌ها' WHERE key = 'customers.manage' AND title IS NOT 'مدیریت طرف‌حساب‌ها';
UPDATE permissions SET title = 'مدیریت هزینه و شارژ تنخواه' WHERE key = 'cashflow.manage' AND title IS NOT 'مدیریت هزینه و شارژ تنخواه';
DELETE FROM role_permissions WHERE permission_id IN (SELECT id FROM permissions WHERE key IN (
  'products.view', 'products.manage', 'invoices.view', 'invoices.create', 'invoices.edit', 'invoices.delete',
  'installments.manage', 'cheques.manage', 'reports.view', 'discounts.manage'));
DELETE FROM permissions WHERE key IN (
  'products.view', 'products.manage', 'invoices.view', 'invoices.create', 'invoices.edit', 'invoices.delete',
  'installments.manage', 'cheques.manage', 'reports.view', 'discounts.manage');
INSERT OR IGNORE INTO role_permissions (role_id, permission_id) SELECT 1, id FROM permissions;
INSERT OR IGNORE INTO role_permissions (role_id, permission_id)
  SELECT r.id, p.id FROM roles r JOIN permissions p
  ON p.key IN ('cashflow.manage', 'customers.manage', 'accounts.manage')
  WHERE r.name = 'sales_operator' AND NOT EXISTS (SELECT 1 FROM role_permissions g WHERE g.role_id = r.id);
INSERT OR IGNORE INTO role_permissions (role_id, permission_id)
  SELECT r.id, p.id FROM roles r JOIN permissions p
  ON p.key IN ('cashflow.manage', 'accounts.manage')
  WHERE r.name = 'cashier' AND NOT EXISTS (SELECT 1 FROM role_permissions g WHERE g.role_id = r.id);
INSERT OR IGNORE INTO role_permissions (role_id, permission_id)
  SELECT r.id, p.id FROM roles r JOIN permissions p
  ON p.key IN ('cashflow.manage')
  WHERE r.name = 'warehouse_keeper' AND NOT EXISTS (SELECT 1 FROM role_permissions g WHERE g.role_id = r.id);
INSERT OR IGNORE INTO role_permissions (role_id, permission_id)
  SELECT r.id, p.id FROM roles r JOIN permissions p
  ON p.key IN ('customers.manage', 'cashflow.manage', 'accounts.manage')
  WHERE r.name = 'accountant' AND NOT EXISTS (SELECT 1 FROM role_permissions g WHERE g.role_id = r.id);
INSERT OR IGNORE INTO role_permissions (role_id, permission_id)
  SELECT r.id, p.id FROM roles r JOIN permissions p
  ON p.key IN ('settings.view')
  WHERE r.name = 'viewer' AND NOT EXISTS (SELECT 1 FROM role_permissions g WHERE g.role_id = r.id);
)SQL";
}

std::string accounts_permission_script() {
  // Unlike the full access script, this grants the permission to the accountant and cashier roles
  // even when they already hold other grants. The permission row must be inserted first, since
  // both grants look up its id by key.
  return R"SQL(
INSERT INTO permissions (key, title) SELECT 'accounts.manage', 'مدیریت حساب‌های بانکی و صندوق'
  WHERE NOT EXISTS (SELECT 1 FROM permissions WHERE key = 'accounts.manage');
INSERT OR IGNORE INTO role_permissions (role_id, permission_id)
  SELECT 1, id FROM permissions WHERE key = 'accounts.manage';
INSERT OR IGNORE INTO role_permissions (role_id, permission_id)
  SELECT r.id, p.id FROM roles r JOIN permissions p ON p.key = 'accounts.manage'
  WHERE r.name IN ('accountant', 'cashier');
)SQL";
}

int64_t insert_setting_if_missing(Connection& conn, const std::string& key, const std::string& value) {
  // OR IGNORE leaves a row with a conflicting key untouched, so a value the user has entered is
  // not overwritten by the default.
  return conn.execute("INSERT OR IGNORE INTO settings (key, value) VALUES (?1, ?2)", {key, value});
}

int64_t count_cheque_print_templates(Connection& conn) {
  // Counts every template, default or not, so one user-made template is enough to stop the
  // seeding.
  return conn.query_integer("SELECT COUNT(*) FROM cheque_print_templates");
}

int64_t count_financial_accounts(Connection& conn) {
  // Inactive accounts count too, so a book whose accounts are all switched off gets no new cash
  // account.
  return conn.query_integer("SELECT COUNT(*) FROM financial_accounts");
}

void seed_seller_settings(Connection& conn) {
  for (const char* key :
       {"seller_economic_number", "seller_province", "seller_city", "seller_address_detail", "seller_postal_code"}) {
    // The try sits inside the loop so that a failure on one key does not keep the remaining keys
    // from being added.
    try {
      insert_setting_if_missing(conn, key, "");
    } catch (const AppError&) {
    }
  }
}

void seed_default_cheque_template(Connection& conn) {
  // A count that throws leaves 0 here, so the insert is still attempted; if the table is missing,
  // that insert fails as well and its error is dropped.
  int64_t count = 0;
  try {
    count = count_cheque_print_templates(conn);
  } catch (const AppError&) {
  }
  if (count != 0) return;
  try {
    insert_default_cheque_template(conn);
  } catch (const AppError&) {
  }
}

// Works as the template seeding does: any existing account stops it, a failed count is treated as
// 0, and an AppError from either statement does not reach the caller.
void seed_default_cash_account(Connection& conn) {
  int64_t count = 0;
  try {
    count = count_financial_accounts(conn);
  } catch (const AppError&) {
  }
  if (count != 0) return;
  try {
    insert_default_cash_account(conn);
  } catch (const AppError&) {
  }
}

void insert_category_tree(Connection& conn, const std::string& table, const CategoryTree& tree) {
  // A table name cannot be bound as a parameter and is joined into the SQL text below, so anything
  // but the two exact names is refused before any statement is built.
  if (table != "expense_categories" && table != "income_categories") {
    throw AppError("unknown category table: " + table, ErrorKind::Other);
  }
  const std::string insert = "INSERT OR IGNORE INTO " + table + " (name, parent_id, sort_order, is_active) ";
  const std::string find_root = "SELECT id FROM " + table + " WHERE parent_id IS NULL AND name = ?1";
  for (size_t p = 0; p < tree.size(); ++p) {
    const CategoryRoot& root = tree[p];
    conn.execute(insert + "VALUES (?1, NULL, ?2, 1)", {root.name, static_cast<int64_t>(p)});
    // The id is looked up by name because OR IGNORE may have skipped the insert, in which case the
    // last inserted row id would belong to another row. Children then attach to the root already
    // stored.
    const int64_t root_id = conn.query_integer(find_root, {root.name});
    for (size_t c = 0; c < root.children.size(); ++c) {
      // For example, the sixth child of the first expense root is stored with that root's id and
      // sort_order 5.
      conn.execute(insert + "VALUES (?1, ?2, ?3, 1)", {root.children[c], root_id, static_cast<int64_t>(c)});
    }
  }
}

void seed_default_categories(Connection& conn) {
  // Stays false when the settings row is missing, its value is NULL or the read fails; the full
  // seeding then runs and OR IGNORE skips conflicting rows.
  bool seeded = false;
  try {
    const auto flag =
        conn.query_row("SELECT value FROM settings WHERE key = 'default_categories_seeded'", {}, first_opt_text);
    // The comparison is exact, so a stored "TRUE" or "1" counts as not seeded.
    seeded = flag && *flag == "true";
  } catch (const AppError&) {
  }
  // Covers both trees and the flag: if any statement below throws, the destructor rolls all of
  // them back, so the flag is never stored beside a half-filled tree.
  Savepoint sp(conn, "seed_default_categories");
  // On the first seeding the trees are merged into whatever the tables already hold.
  if (!seeded) {
    insert_category_tree(conn, "expense_categories", default_expense_categories());
    insert_category_tree(conn, "income_categories", default_income_categories());
  } else {
    // After the first seeding a tree is restored only when its table is completely empty, so a
    // default category the user deleted stays deleted while other rows remain. The two tables are
    // tested separately.
    if (table_is_empty(conn, "expense_categories")) {
      insert_category_tree(conn, "expense_categories", default_expense_categories());
    }
    if (table_is_empty(conn, "income_categories")) {
      insert_category_tree(conn, "income_categories", default_income_categories());
    }
  }
  // The WHERE selects no row when the flag is already 'true', so a repeated open does not rewrite
  // it. OR REPLACE handles a key stored with another value.
  conn.execute(
      "INSERT OR REPLACE INTO settings (key, value) SELECT 'default_categories_seeded', 'true' "
      "WHERE NOT EXISTS (SELECT 1 FROM settings WHERE key = 'default_categories_seeded' AND value IS 'true')");
  // Must come last, because leaving the function without it undoes the seeding.
  sp.release();
}

// Expects the template and account tables to have been emptied, and passes errors on instead of
// dropping them. Categories need no special case: an empty table gets its full tree whether or not
// the seeded flag survived the clearing.
void reseed_cleared_tables(Connection& conn) {
  insert_default_cheque_template(conn);
  insert_default_cash_account(conn);
  seed_default_categories(conn);
}

}  // namespace varqesh
