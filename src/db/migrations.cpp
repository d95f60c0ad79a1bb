// Migrations of older databases: the two table rebuilds, the legacy contact tags, the line totals of
// a table that just gained them, and the one-time stock repair. Every routine runs under a savepoint,
// so an error anywhere in it rolls back all it did and the next open starts again from the same
// state. The table rebuilds need foreign keys off while the old table is dropped (with them on, the
// drop would cascade into the rows that reference it).
#include "db/migrations.h"

#include <cmath>
#include <vector>

#include "db/document_vocabulary.h"
#include "db/readers.h"
#include "db/schema.h"
#include "util/json.h"
#include "util/text.h"

namespace varqesh {

namespace {

// Brings older databases to the newer layout, deciding from the database itself what is still to
// do. The table rebuilds look at the stored CREATE text, compose their SQL from the columns that
// are really there, copy the rows into a _new table and give it the old name. The tag, line total
// and stock routines look instead for existing links, an existing column or user_version. Finished
// work changes what these tests see, so a repeated run does not redo it. Where a savepoint is
// opened, release comes last, after the steps that must stand or fall together.
std::optional<std::string> stored_table_sql(Connection& conn, const std::string& table) {
  auto sql =
      conn.query_optional("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?1", {table}, first_opt_text);
  if (!sql) return std::nullopt;
  return sql->value_or("");
}

// The search is case-sensitive and exact about spacing, so callers lower the stored SQL first and
// give a lower-case needle.
bool contains(const std::string& haystack, const char* needle) { return haystack.find(needle) != std::string::npos; }

// ---- documents ----

struct CarriedColumn {
  // Used in the new table's definition, in the INSERT list and, when the old table has such a
  // column, as the value copied.
  const char* name;
  // Placed in the CREATE text as it stands, so it carries its own SQL quotes around text defaults.
  const char* declaration;
  // An SQL expression evaluated for each old row, not a bound value, so it may read old columns:
  // without a subtotal column, a total_amount of 500 gives a subtotal of 500.
  const char* fallback;
  // The new column is NOT NULL while the old one may hold NULL: a NULL takes the fallback, or the
  // copy would fail and no later open could ever get past the rebuild.
  bool not_null = false;
};

// The columns of the rebuilt documents table after id and type, in order.
const CarriedColumn kDocumentColumns[] = {
    {"contact_id", "INTEGER", "NULL"},
    {"date", "TEXT NOT NULL", "''", true},
    {"description", "TEXT", "NULL"},
    {"invoice_number", "TEXT", "NULL"},
    {"subtotal", "INTEGER DEFAULT 0", "COALESCE(total_amount, 0)"},
    {"tax_enabled", "TEXT DEFAULT 'false'", "'false'"},
    {"tax_mode", "TEXT DEFAULT 'percent'", "'percent'"},
    {"tax_rate", "REAL DEFAULT 0", "0"},
    {"tax_value", "INTEGER DEFAULT 0", "0"},
    {"discount_enabled", "TEXT DEFAULT 'false'", "'false'"},
    {"discount_mode", "TEXT DEFAULT 'percent'", "'percent'"},
    {"discount_rate", "REAL DEFAULT 0", "0"},
    {"discount_value", "INTEGER DEFAULT 0", "0"},
    {"payable_amount", "INTEGER DEFAULT 0", "COALESCE(total_amount, 0)"},
    {"currency_label", "TEXT DEFAULT 'تومان'", "'تومان'"},
    {"currency_precision", "INTEGER DEFAULT 0", "0"},
    {"total_amount", "INTEGER DEFAULT 0", "0"},
    {"created_at", "TEXT DEFAULT CURRENT_TIMESTAMP", "CURRENT_TIMESTAMP"},
    {"adjustment_scope", "TEXT DEFAULT 'invoice'", "'invoice'"},
    {"invoice_kind", "TEXT DEFAULT 'invoice'", "'invoice'"},
    {"payment_type", "TEXT DEFAULT 'cash'", "'cash'"},
};

// ---- categories ----

const char* const kCategoryColumns = "id, name, description, parent_id, sort_order, is_active, created_at";

// The new table is created as name, while parent_id refers to parent_table. The rebuild passes the
// final table name there, so the reference points to the table itself once the rename is done.
std::string category_table_sql(const std::string& name, const std::string& parent_table) {
  return "CREATE TABLE " + name +
         " (\n"
         "  id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
         "  name TEXT NOT NULL,\n"
         "  description TEXT,\n"
         "  parent_id INTEGER REFERENCES " +
         parent_table +
         "(id),\n"
         "  sort_order INTEGER NOT NULL DEFAULT 0,\n"
         "  is_active INTEGER DEFAULT 1,\n"
         "  created_at TEXT DEFAULT CURRENT_TIMESTAMP\n"
         ")";
}

// ---- contact tags ----

const char* const kTagTablesSql = R"SQL(
CREATE TABLE IF NOT EXISTS tags (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  name TEXT UNIQUE NOT NULL,
  created_at TEXT DEFAULT CURRENT_TIMESTAMP
);
CREATE TABLE IF NOT EXISTS contact_tags (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  contact_id INTEGER NOT NULL,
  tag_id INTEGER NOT NULL,
  slot INTEGER NOT NULL CHECK(slot BETWEEN 1 AND 6),
  UNIQUE(contact_id, slot),
  UNIQUE(contact_id, tag_id),
  FOREIGN KEY (contact_id) REFERENCES contacts(id) ON DELETE CASCADE,
  FOREIGN KEY (tag_id) REFERENCES tags(id) ON DELETE CASCADE
);
CREATE INDEX IF NOT EXISTS idx_contact_tags_contact ON contact_tags(contact_id);
CREATE INDEX IF NOT EXISTS idx_contact_tags_tag ON contact_tags(tag_id);
)SQL";

// Must agree with the CHECK on slot in kTagTablesSql, because a name's place in the list plus one
// becomes its slot.
constexpr size_t kMaxTagSlots = 6;

// The names of a legacy tag list: a JSON array of strings, each trimmed, empty ones dropped, at
// most six. Anything else is no list at all.
std::vector<std::string> parse_legacy_tag_list(const std::string& text) {
  // With exceptions off, malformed text gives a discarded value, which is not an array and so
  // leaves by the next line.
  const Json parsed = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!parsed.is_array()) return {};
  std::vector<std::string> names;
  // The whole array is checked before a name is taken, so one wrong element rejects the list:
  // ["a", 3] gives no names, not "a" alone.
  for (const Json& item : parsed) {
    if (!item.is_string()) return {};
  }
  // Blanks are dropped before slots are counted: [" vip ", "", "new"] gives "vip" and "new", which
  // take slots 1 and 2, with no gap for the blank.
  for (const Json& item : parsed) {
    std::string name = trim_unicode_whitespace(item.get<std::string>());
    if (name.empty()) continue;
    if (names.size() == kMaxTagSlots) break;
    names.push_back(std::move(name));
  }
  return names;
}

// ---- stock repair ----

const char* const kProductStockSql =
    "SELECT COALESCE(SUM(CASE "
    "WHEN " VQ_DOCUMENT_TYPE
    " IN ('purchase', 'return_sale') THEN di.quantity "
    "WHEN " VQ_DOCUMENT_TYPE
    " IN ('sale', 'return_purchase') THEN -di.quantity "
    "ELSE 0 END), 0) "
    "FROM document_items di "
    "JOIN documents d ON d.id = di.document_id "
    "WHERE di.product_id = ?1 AND " VQ_CONFIRMED " AND " VQ_NOT_PROFORMA;

// Any type other than these two counts as outgoing, in step with movement_label, whose last case
// is the sale.
bool adds_to_stock(const std::string& type) { return type == kDocumentPurchase || type == kDocumentReturnSale; }

std::string movement_label(const std::string& type) {
  if (type == kDocumentPurchase) return "خرید";
  if (type == kDocumentReturnSale) return "برگشت از فروش";
  if (type == kDocumentReturnPurchase) return "برگشت از خرید";
  return "فروش";
}

}  // namespace

void migrate_documents_table(Connection& conn) {
  const auto stored = stored_table_sql(conn, "documents");
  if (!stored) return;
  const std::string lowered = ascii_lower(*stored);
  // All four conditions matter. The rebuilt table has DEFAULT 'sale' in its own CREATE text, so
  // the last one stops a second rebuild at the next open.
  const bool oldest_layout = contains(lowered, "'in'") && contains(lowered, "'out'") && contains(lowered, "check") &&
                             !contains(lowered, "'sale'");
  if (!oldest_layout) return;

  const std::vector<std::string> columns = table_column_names(conn, "documents");
  std::string create =
      "CREATE TABLE documents_new (\n  id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
      "  type TEXT NOT NULL DEFAULT 'sale'";
  std::string insert_columns = "id, type";
  // A NULL type fails the IN test and reaches the ELSE, where COALESCE makes it 'sale'; the new
  // column is NOT NULL and would refuse it otherwise.
  std::string select_list =
      "id, CASE WHEN type IN ('in', 'out') THEN 'sale' ELSE COALESCE(NULLIF(TRIM(type), ''), 'sale') END";
  for (const CarriedColumn& c : kDocumentColumns) {
    create += std::string(",\n  ") + c.name + " " + c.declaration;
    insert_columns += std::string(", ") + c.name;
    const std::string picked = pick_column_name(columns, c.name, c.fallback);
    // For date, an old column gives COALESCE(date, ''), while a missing one gives just ''.
    // Nullable columns are copied bare, so their NULLs survive.
    select_list += ", " + (c.not_null && picked == c.name ? "COALESCE(" + picked + ", " + c.fallback + ")" : picked);
  }
  create += ",\n  FOREIGN KEY (contact_id) REFERENCES contacts(id)\n)";

  // Declared before the savepoint because SQLite ignores a change of foreign key enforcement
  // inside a transaction. Destruction runs in reverse, so the savepoint has also ended before this
  // guard does.
  ForeignKeysOff fk_off(conn);
  Savepoint sp(conn, "rebuild_documents");
  // The old table is dropped only after the copy, and its name is then free for the new one. Since
  // ids are copied, the rows of other tables that refer to a document still find it. Dropping a
  // table drops its indexes too, so both are made again here.
  conn.execute_batch(create + ";\n" + "INSERT INTO documents_new (" + insert_columns + ") SELECT " + select_list +
                     " FROM documents;\n"
                     "DROP TABLE documents;\n"
                     "ALTER TABLE documents_new RENAME TO documents;\n"
                     "CREATE INDEX IF NOT EXISTS idx_documents_date ON documents(date);\n"
                     "CREATE INDEX IF NOT EXISTS idx_documents_invoice_number ON documents(invoice_number);");
  sp.release();
}

void migrate_category_table(Connection& conn, const std::string& table) {
  // The name is joined into SQL text, since identifiers cannot be bound as parameters; only these
  // two are accepted.
  if (table != "expense_categories" && table != "income_categories") {
    throw AppError("unknown category table: " + table, ErrorKind::Other);
  }
  // Foreign keys go off even when no rebuild follows, because the layout is read inside the
  // savepoint, where it would be too late to switch them.
  ForeignKeysOff fk_off(conn);
  Savepoint sp(conn, "migrate_category_table");
  const auto stored = stored_table_sql(conn, table);
  if (!stored) {
    sp.release();
    return;
  }
  if (contains(ascii_lower(*stored), "name text not null unique")) {
    const std::vector<std::string> columns = table_column_names(conn, table);
    // Values follow the order of kCategoryColumns and must be changed together with it. Only
    // sort_order gets a COALESCE around the old column, as it is the carried column here that the
    // new table declares NOT NULL besides name.
    const std::string select_list = "id, name, " + pick_column_name(columns, "description", "NULL") + ", " +
                                    pick_column_name(columns, "parent_id", "NULL") + ", COALESCE(" +
                                    pick_column_name(columns, "sort_order", "0") + ", 0), " +
                                    pick_column_name(columns, "is_active", "1") + ", " +
                                    pick_column_name(columns, "created_at", "CURRENT_TIMESTAMP");
    const std::string rebuilt = table + "_new";
    conn.execute_batch(category_table_sql(rebuilt, table) + ";\n" + "INSERT INTO " + rebuilt + " (" + kCategoryColumns +
                       ") SELECT " + select_list + " FROM " + table + ";\n" + "DROP TABLE " + table + ";\n" +
                       "ALTER TABLE " + rebuilt + " RENAME TO " + table + ";");
  } else {
    add_column_if_missing(conn, "ALTER TABLE " + table + " ADD COLUMN parent_id INTEGER");
    add_column_if_missing(conn, "ALTER TABLE " + table + " ADD COLUMN sort_order INTEGER NOT NULL DEFAULT 0");
  }
  // SQLite treats NULLs in a unique index as different, so top-level names would never clash on
  // parent_id alone. COALESCE gives them parent 0: two top-level rows named Rent share the key (0,
  // Rent) and are refused, while Rent under parent 5 is allowed. Existing duplicates make this
  // statement fail and undo the routine.
  conn.execute_batch("CREATE UNIQUE INDEX IF NOT EXISTS idx_" + table + "_name ON " + table +
                     "(COALESCE(parent_id, 0), name);\n" + "CREATE INDEX IF NOT EXISTS idx_" + table + "_parent ON " +
                     table + "(parent_id);");
  sp.release();
}

void migrate_expense_categories(Connection& conn) { migrate_category_table(conn, "expense_categories"); }
void migrate_income_categories(Connection& conn) { migrate_category_table(conn, "income_categories"); }

void migrate_contact_tags(Connection& conn) {
  Savepoint sp(conn, "migrate_contact_tags");
  conn.execute_batch(kTagTablesSql);
  for (const LegacyTagsRow& candidate : collect_contacts_with_legacy_tags(conn)) {
    const int64_t contact_id = candidate.id;
    const int64_t links = conn.query_integer("SELECT COUNT(*) FROM contact_tags WHERE contact_id = ?1", {contact_id});
    if (links > 0) continue;
    const std::vector<std::string> names = parse_legacy_tag_list(candidate.tags);
    for (size_t i = 0; i < names.size(); ++i) {
      std::optional<int64_t> tag_id;
      try {
        // Tag names are shared between contacts, so a tag inserted for one contact is found here
        // for the next. A failed lookup is treated like a missing tag, and the INSERT below is
        // then outside any catch: its failure ends the migration.
        tag_id = conn.query_optional_integer("SELECT id FROM tags WHERE name = ?1", {names[i]});
      } catch (const AppError&) {
      }
      if (!tag_id) {
        conn.execute("INSERT INTO tags (name) VALUES (?1)", {names[i]});
        tag_id = conn.last_insert_rowid();
      }
      if (*tag_id <= 0) continue;
      try {
        // OR IGNORE passes over a broken uniqueness rule: for ["a", "a"] the second link repeats
        // the same tag and slot 2 stays empty. It does not cover foreign key errors, which still
        // throw.
        conn.execute("INSERT OR IGNORE INTO contact_tags (contact_id, tag_id, slot) VALUES (?1, ?2, ?3)",
                     {contact_id, *tag_id, static_cast<int64_t>(i + 1)});
      } catch (const AppError&) {
        // A link that cannot be made leaves its slot empty; the other tags still go in.
      }
    }
  }
  sp.release();
}

// The migration skips a contact only while it has at least one link. Once the last link is removed
// the count is 0 again, and a list left in contacts.tags would be linked anew. The conditions
// leave NULL and already empty lists unwritten.
void forget_legacy_contact_tags(Connection& conn, int64_t contact_id) {
  conn.execute("UPDATE contacts SET tags = '[]' WHERE id = ?1 AND tags IS NOT NULL AND tags != '[]'", {contact_id});
}

void ensure_line_total_column(Connection& conn) {
  const std::vector<std::string> columns = table_column_names(conn, "document_items");
  // The empty fallback makes the picked name empty when the column is absent. Returning early also
  // keeps totals stored since then from being recomputed.
  if (pick_column_name(columns, "line_total", "").size() > 0) return;
  // Adding and filling must succeed together: a column left behind without its totals would make
  // the next open return early and keep the zeros.
  Savepoint sp(conn, "add_line_total");
  // A missing table fails here with the engine's "no such table" text.
  add_column_if_missing(conn, "ALTER TABLE document_items ADD COLUMN line_total INTEGER DEFAULT 0");
  // ROUND comes before CAST because CAST cuts the fraction off: 2.5 × 333 = 832.5 becomes 833, not
  // 832.
  conn.execute("UPDATE document_items SET line_total = CAST(ROUND(quantity * unit_price) AS INTEGER)");
  sp.release();
}

int64_t read_user_version(Connection& conn) { return conn.query_integer("PRAGMA user_version"); }

// Purchases and returned sales add, sales and returned purchases subtract: 10 bought, 3 sold and 1
// returned by a customer give 8. The sum over no lines is NULL, turned into 0 by the query, so a
// product without matching lines still has a row to read.
double compute_product_stock(Connection& conn, int64_t product_id) {
  return conn.query_row(kProductStockSql, {product_id}, first_real);
}

int64_t count_stock_movements_of_line(Connection& conn, int64_t document_id, int64_t product_id) {
  return conn.query_integer("SELECT COUNT(*) FROM stock_movements WHERE document_id = ?1 AND product_id = ?2",
                            {document_id, product_id});
}

void run_stock_repair_once(Connection& conn) {
  try {
    if (read_user_version(conn) >= 1) return;
  } catch (const AppError&) {
    // An unreadable version counts as "not yet repaired".
  }
  Savepoint sp(conn, "stock_repair");
  for (const ServiceProductRow& product : collect_service_products_with_document_lines(conn)) {
    const int64_t product_id = product.id;
    conn.execute("UPDATE products SET item_type = 'good' WHERE id = ?1", {product_id});
    double stock = 0;
    try {
      stock = compute_product_stock(conn, product_id);
    } catch (const AppError&) {
    }
    conn.execute("UPDATE products SET current_stock = ?1 WHERE id = ?2", {stock, product_id});

    double balance = 0;
    for (const ProductDocumentLine& line : collect_product_document_lines(conn, product_id)) {
      // The balance moves before the check for an existing movement, so skipped lines still count.
      // With a purchase of 10 already recorded and a sale of 4 not, the sale's new movement gets
      // balance_after 6.
      balance += adds_to_stock(line.document_type) ? line.quantity : -line.quantity;
      int64_t existing = 0;
      try {
        existing = count_stock_movements_of_line(conn, line.document_id, product_id);
      } catch (const AppError&) {
      }
      if (existing > 0) continue;
      const std::string reference = line.invoice_number.value_or("");
      // Only the description uses this substitute; reference_number keeps the empty text. A sale
      // in document 12 without a number is described as "فروش — سند #12".
      const std::string shown = reference.empty() ? "سند #" + std::to_string(line.document_id) : reference;
      // The quantity is stored without its sign, and movement_type tells the direction;
      // balance_after keeps its sign and may be negative.
      conn.execute(
          "INSERT INTO stock_movements (product_id, document_id, movement_date, movement_type, quantity, "
          "unit_price, balance_after, reference_number, description) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)",
          {product_id, line.document_id, line.date, line.document_type, std::fabs(line.quantity), line.unit_price,
           balance, reference, movement_label(line.document_type) + " — " + shown});
    }
  }
  // SQLite keeps user_version in the database file and rolls it back with the savepoint, so the
  // mark cannot outlive a failed repair. It is set even when no product needed repair, which
  // spares later opens the search.
  conn.execute_batch("PRAGMA user_version = 1");
  sp.release();
}

}  // namespace varqesh
